// SPDX-License-Identifier: MIT
#include "Services/DevelopmentUpdateProvider.h"
#include "Services/LaunchAtLoginState.h"
#include "Services/UpdateProviding.h"
#include "Utilities/BundleInfo.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QTest>
#include <QVariantMap>

#include <optional>

// Runs table-driven checks on small service types: how a login item status becomes a
// launch-at-login state, how that state turns into text and back, when two update check results
// are equal, what the development provider answers, and how strings are read from bundle info. A
// `_data` slot fills a table of typed columns, and Qt Test then calls the slot without the suffix
// once per row, where QFETCH takes the cells out by name and type. Both halves must therefore
// agree on column names and types. The metatype declarations let the project's own types travel
// through those cells as QVariant.
Q_DECLARE_METATYPE(LaunchAtLoginState)
Q_DECLARE_METATYPE(LoginItemStatus)
Q_DECLARE_METATYPE(std::optional<LaunchAtLoginState>)
Q_DECLARE_METATYPE(UpdateCheckResult)

char *toString(const UpdateCheckResult &result)
{
    // QCOMPARE prints this text when two results differ and then frees it, so it has to be a fresh
    // heap string, which QTest::toString returns. The payload is inserted last, so a percent
    // sequence inside it is not replaced in turn.
    return QTest::toString(
        QStringLiteral("UpdateCheckResult(kind %1, \"%2\")").arg(int(result.kind())).arg(result.payload()));
}

// Qt Test finds the tests as private slots and pairs them with their tables by name alone.
// Renaming one half of a pair leaves the test without rows, and QFETCH then has nothing to fetch.
class TestServiceStates final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapLoginItemStatus_data();
    void mapLoginItemStatus();
    void launchAtLoginStateTexts_data();
    void launchAtLoginStateTexts();
    void launchAtLoginStateFromRawValue_data();
    void launchAtLoginStateFromRawValue();

    void developmentProviderAnswersDisabledAtOnce();
    void updateCheckResultEquality_data();
    void updateCheckResultEquality();

    void bundleInfoStringValue_data();
    void bundleInfoStringValue();
    void bundleInfoCurrentHoldsStrings();
};

void TestServiceStates::mapLoginItemStatus_data()
{
    QTest::addColumn<LoginItemStatus>("status");
    QTest::addColumn<LaunchAtLoginState>("expected");

    // Not registered and not found are kept apart: the first reads as disabled, the second as
    // unavailable.
    QTest::newRow("not registered") << LoginItemStatus::notRegistered << LaunchAtLoginState::disabled;
    QTest::newRow("enabled") << LoginItemStatus::enabled << LaunchAtLoginState::enabled;
    QTest::newRow("requires approval") << LoginItemStatus::requiresApproval << LaunchAtLoginState::requiresApproval;
    QTest::newRow("not found") << LoginItemStatus::notFound << LaunchAtLoginState::unavailable;
    // The casts make statuses outside the named ones. Whether positive (7, 4) or negative (-1),
    // such a number has to map to unavailable.
    QTest::newRow("unknown 7") << LoginItemStatus(7) << LaunchAtLoginState::unavailable;
    QTest::newRow("unknown 4") << LoginItemStatus(4) << LaunchAtLoginState::unavailable;
    QTest::newRow("unknown -1") << LoginItemStatus(-1) << LaunchAtLoginState::unavailable;
}

void TestServiceStates::mapLoginItemStatus()
{
    QFETCH(LoginItemStatus, status);
    QFETCH(LaunchAtLoginState, expected);

    QCOMPARE(map(status), expected);
}

void TestServiceStates::launchAtLoginStateTexts_data()
{
    QTest::addColumn<LaunchAtLoginState>("state");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("display");

    QTest::newRow("enabled") << LaunchAtLoginState::enabled << QStringLiteral("enabled") << QStringLiteral("Enabled");
    QTest::newRow("disabled") << LaunchAtLoginState::disabled << QStringLiteral("disabled")
                              << QStringLiteral("Disabled");
    // The only state whose two texts differ by more than the first letter's case: the display name
    // also gains a blank.
    QTest::newRow("requiresApproval") << LaunchAtLoginState::requiresApproval << QStringLiteral("requiresApproval")
                                      << QStringLiteral("Requires Approval");
    QTest::newRow("unavailable") << LaunchAtLoginState::unavailable << QStringLiteral("unavailable")
                                 << QStringLiteral("Unavailable");
    // No row of mapLoginItemStatus_data produces this state, so here only its texts are covered.
    QTest::newRow("failed") << LaunchAtLoginState::failed << QStringLiteral("failed") << QStringLiteral("Failed");
}

void TestServiceStates::launchAtLoginStateTexts()
{
    QFETCH(LaunchAtLoginState, state);
    QFETCH(QString, raw);
    QFETCH(QString, display);

    QCOMPARE(rawValue(state), raw);
    QCOMPARE(displayName(state), display);
    // Closes the round trip from state to raw text and back. Wrapping the state in an optional
    // gives both sides the same type, since a text may also name no state.
    QCOMPARE(fromRawValue<LaunchAtLoginState>(raw), std::optional(state));
}

void TestServiceStates::launchAtLoginStateFromRawValue_data()
{
    QTest::addColumn<QString>("raw");
    // An optional column lets a row expect no state at all, written as State().
    QTest::addColumn<std::optional<LaunchAtLoginState>>("expected");

    using State = std::optional<LaunchAtLoginState>;
    QTest::newRow("raw value") << QStringLiteral("requiresApproval") << State(LaunchAtLoginState::requiresApproval);
    QTest::newRow("display name") << QStringLiteral("Requires Approval") << State();
    // This is the raw text "enabled" in another case and also that state's display name; neither
    // may be accepted.
    QTest::newRow("other case") << QStringLiteral("Enabled") << State();
    QTest::newRow("all lower case") << QStringLiteral("requiresapproval") << State();
    // "failed" without the blank is a raw value, so this row shows that the text is not trimmed
    // before it is matched.
    QTest::newRow("trailing blank") << QStringLiteral("failed ") << State();
    QTest::newRow("empty") << QString() << State();
}

void TestServiceStates::launchAtLoginStateFromRawValue()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<LaunchAtLoginState>, expected);

    QCOMPARE(fromRawValue<LaunchAtLoginState>(raw), expected);
}

void TestServiceStates::developmentProviderAnswersDisabledAtOnce()
{
    DevelopmentUpdateProvider provider;
    // The calls go through the interface, as they do for a caller that does not know which
    // provider it was given.
    UpdateProviding &updates = provider;
    // Repeating the call shows that the answer does not depend on earlier ones. The list is new in
    // each round, so its size counts that round's answers alone.
    for (int check = 0; check < 3; ++check) {
        QList<UpdateCheckResult> answers;
        updates.checkForUpdates([&answers](const UpdateCheckResult &result) { answers.append(result); });
        // Answered before checkForUpdates returned, once, with disabled.
        QCOMPARE(answers.size(), 1);
        // A failed size check has already left the test, so first() is not reached with an empty
        // list.
        QCOMPARE(answers.first(), UpdateCheckResult::disabled());
        QCOMPARE(answers.first().kind(), UpdateCheckResult::Kind::disabled);
    }
}

void TestServiceStates::updateCheckResultEquality_data()
{
    QTest::addColumn<UpdateCheckResult>("a");
    QTest::addColumn<UpdateCheckResult>("b");
    QTest::addColumn<bool>("equal");

    using Result = UpdateCheckResult;
    const QString v12 = QStringLiteral("1.2");
    QTest::newRow("up to date") << Result::upToDate() << Result::upToDate() << true;
    QTest::newRow("disabled") << Result::disabled() << Result::disabled() << true;
    QTest::newRow("same version") << Result::updateAvailable(v12) << Result::updateAvailable(QStringLiteral("1.2"))
                                  << true;
    QTest::newRow("other version") << Result::updateAvailable(v12) << Result::updateAvailable(QStringLiteral("1.3"))
                                   << false;
    // Versions are compared as text, not as numbers: 1.2 and 1.2.0 count as different.
    QTest::newRow("version differs in trailing part")
        << Result::updateAvailable(v12) << Result::updateAvailable(QStringLiteral("1.2.0")) << false;
    QTest::newRow("empty version is not up to date")
        << Result::updateAvailable(QString()) << Result::upToDate() << false;
    QTest::newRow("failed, same message")
        << Result::failed(QStringLiteral("offline")) << Result::failed(QStringLiteral("offline")) << true;
    QTest::newRow("failed, other message")
        << Result::failed(QStringLiteral("offline")) << Result::failed(QStringLiteral("timeout")) << false;
    // The message spells the name of the other kind, so this fails if equality looks at text
    // instead of kind.
    QTest::newRow("failed is not disabled")
        << Result::failed(QStringLiteral("disabled")) << Result::disabled() << false;
    QTest::newRow("failed without a message is not disabled")
        << Result::failed(QString()) << Result::disabled() << false;
    QTest::newRow("failed is not up to date") << Result::failed(QString()) << Result::upToDate() << false;
    // Both sides carry "1.2"; the kind alone keeps them apart.
    QTest::newRow("same text, different cases") << Result::updateAvailable(v12) << Result::failed(v12) << false;
    QTest::newRow("up to date is not disabled") << Result::upToDate() << Result::disabled() << false;
}

void TestServiceStates::updateCheckResultEquality()
{
    QFETCH(UpdateCheckResult, a);
    QFETCH(UpdateCheckResult, b);
    QFETCH(bool, equal);

    // Equality is tried in both directions and != separately, so an operator that is lopsided or
    // disagrees with the others shows up.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void TestServiceStates::bundleInfoStringValue_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("expected");

    const QString key = BundleInfo::shortVersionKey;
    const QString fallback = QStringLiteral("1.0.0");
    QTest::newRow("string") << QVariantMap{{key, QStringLiteral("2.3.4")}} << QStringLiteral("2.3.4");
    // An empty string that is present is returned as it is. The fallback is for a missing key or a
    // value of another type.
    QTest::newRow("empty string is a string") << QVariantMap{{key, QString()}} << QString();
    QTest::newRow("no values") << QVariantMap() << fallback;
    QTest::newRow("only another key") << QVariantMap{{BundleInfo::versionKey, QStringLiteral("5")}} << fallback;
    // Needs a key with at least one upper-case letter; otherwise toLower() changes nothing and the
    // value is found.
    QTest::newRow("key in other case") << QVariantMap{{key.toLower(), QStringLiteral("2.3.4")}} << fallback;
    // QVariant can convert this integer, and the double, bool and bytes below, to a string.
    // stringValue must therefore test the stored type, not whether a conversion succeeds.
    QTest::newRow("an integer") << QVariantMap{{key, 42}} << fallback;
    QTest::newRow("a double") << QVariantMap{{key, 2.5}} << fallback;
    QTest::newRow("a bool") << QVariantMap{{key, true}} << fallback;
    QTest::newRow("bytes") << QVariantMap{{key, QByteArray("2.3.4")}} << fallback;
    // QVariant also converts a list of exactly one string to that string, so this too is refused
    // only by its type.
    QTest::newRow("a list of strings") << QVariantMap{{key, QStringList{QStringLiteral("2.3.4")}}} << fallback;
    QTest::newRow("an empty value") << QVariantMap{{key, QVariant()}} << fallback;
}

void TestServiceStates::bundleInfoStringValue()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, expected);

    // The fallback has to stay the same text as the one in the data slot, because the rows expect
    // it literally.
    QCOMPARE(BundleInfo::stringValue(info, BundleInfo::shortVersionKey, QStringLiteral("1.0.0")), expected);
}

void TestServiceStates::bundleInfoCurrentHoldsStrings()
{
    const QVariantMap info = BundleInfo::current();
    const QString fallback = QStringLiteral("fallback");
    for (const QString &key : {BundleInfo::shortVersionKey, BundleInfo::versionKey}) {
        QVERIFY2(info.contains(key), qPrintable(key));
        QCOMPARE(info.value(key).typeId(), int(QMetaType::QString));
        // Getting the fallback back would mean that the value had not been read as a string.
        QVERIFY(BundleInfo::stringValue(info, key, fallback) != fallback);
    }
    // Filled in from the project version and the build number, not left as template text.
    const QString version = BundleInfo::stringValue(info, BundleInfo::shortVersionKey, fallback);
    // Three groups of digits, such as 2.3.4. A version like 1.2 or leftover placeholder text does
    // not match.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(), qPrintable(version));
    const QString build = BundleInfo::stringValue(info, BundleInfo::versionKey, fallback);
    // A whole number from 1 up without leading zeros: 42 matches, 0 and 007 do not.
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-9]\\d*$")).match(build).hasMatch(), qPrintable(build));
}

// No application object is created, and none of these tests waits for an event loop.
QTEST_APPLESS_MAIN(TestServiceStates)

#include "tst_ServiceStates.moc"
