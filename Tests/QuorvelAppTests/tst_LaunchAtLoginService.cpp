// SPDX-License-Identifier: MIT
#include "Services/LaunchAtLoginService.h"

#include "AppTestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

// Checks how LaunchAtLoginService turns the platform's login item status into a state, an optional
// message and a changed signal. Each test builds the service on a FakeLoginItemService, whose
// fields script the answers and whose call list shows what was asked of it. The fake's starting
// status is set before the service is built, because construction already reads it. Two tests run
// from tables with a new fake and service per row; the other two take one service through several
// steps, so their signal counts and call lists add up along the way.
Q_DECLARE_METATYPE(LoginItemStatus)
Q_DECLARE_METATYPE(LaunchAtLoginState)

char *toString(LaunchAtLoginState state)
{
    // QCOMPARE prints a mismatch with this text and frees it with delete[], so it has to be the
    // heap copy that QTest::toString makes, not a pointer into the temporary QString.
    return QTest::toString(displayName(state));
}

namespace {

// The same message is expected whether registering or unregistering failed.
const QString failureMessage = QStringLiteral("Launch at login could not be updated.");

/// What the service shows: its state and its message, none written as "-".
QString shown(const LaunchAtLoginService &service)
{
    // The dash keeps a missing message apart from an empty one, which would leave nothing after
    // the slash.
    return displayName(service.state()) + QStringLiteral(" / ") + service.lastError().value_or(QStringLiteral("-"));
}

} // namespace

class tst_LaunchAtLoginService final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructionReadsTheDesktopsRecord_data();
    void constructionReadsTheDesktopsRecord();
    void setEnabled_data();
    void setEnabled();
    void failureStaysUntilASuccessfulChange();
    void refreshFollowsTheDesktopsRecord();
};

void tst_LaunchAtLoginService::constructionReadsTheDesktopsRecord_data()
{
    QTest::addColumn<LoginItemStatus>("status");
    QTest::addColumn<LaunchAtLoginState>("expected");
    QTest::addColumn<QString>("displayed");

    QTest::newRow("not registered") << LoginItemStatus::notRegistered << LaunchAtLoginState::disabled
                                    << QStringLiteral("Disabled");
    QTest::newRow("enabled") << LoginItemStatus::enabled << LaunchAtLoginState::enabled << QStringLiteral("Enabled");
    QTest::newRow("requires approval") << LoginItemStatus::requiresApproval << LaunchAtLoginState::requiresApproval
                                       << QStringLiteral("Requires Approval");
    QTest::newRow("not found") << LoginItemStatus::notFound << LaunchAtLoginState::unavailable
                               << QStringLiteral("Unavailable");
    // 7 lies outside the named values in this table, and the service has to fall back to
    // unavailable, as for notFound.
    QTest::newRow("a status this system does not know")
        << static_cast<LoginItemStatus>(7) << LaunchAtLoginState::unavailable << QStringLiteral("Unavailable");
}

void tst_LaunchAtLoginService::constructionReadsTheDesktopsRecord()
{
    QFETCH(LoginItemStatus, status);
    QFETCH(LaunchAtLoginState, expected);
    QFETCH(QString, displayed);
    FakeLoginItemService platform;
    platform.currentStatus = status;

    const LaunchAtLoginService service(platform);

    QCOMPARE(service.state(), expected);
    QCOMPARE(displayName(service.state()), displayed);
    QVERIFY(!service.lastError());
    // Construction may read the status but must not register or unregister anything.
    QCOMPARE(platform.calls, QStringList());
}

void tst_LaunchAtLoginService::setEnabled_data()
{
    QTest::addColumn<LoginItemStatus>("before");
    // The status the fake takes on once registering succeeds. The disable rows only fill the
    // column: "disable" has enabled here and still expects disabled.
    QTest::addColumn<LoginItemStatus>("afterRegister");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<LaunchAtLoginState>("expected");
    QTest::addColumn<bool>("notifies");

    using Status = LoginItemStatus;
    using State = LaunchAtLoginState;
    QTest::newRow("enable") << Status::notRegistered << Status::enabled << false << true << State::enabled << true;
    QTest::newRow("enable, the desktop asks for approval")
        << Status::notRegistered << Status::requiresApproval << false << true << State::requiresApproval << true;
    QTest::newRow("enable, approved this time")
        << Status::requiresApproval << Status::enabled << false << true << State::enabled << true;
    // The request still reaches the platform, but state and message stay as they were, so no
    // signal is due.
    QTest::newRow("enable when enabled") << Status::enabled << Status::enabled << false << true << State::enabled
                                         << false;
    QTest::newRow("disable") << Status::enabled << Status::enabled << false << false << State::disabled << true;
    QTest::newRow("disable when waiting for approval")
        << Status::requiresApproval << Status::enabled << false << false << State::disabled << true;
    QTest::newRow("disable when disabled")
        << Status::notRegistered << Status::enabled << false << false << State::disabled << false;
    QTest::newRow("enable fails") << Status::notRegistered << Status::enabled << true << true << State::failed << true;
    // A failed request shows as failed even over a state that was enabled before.
    QTest::newRow("enable fails when enabled")
        << Status::enabled << Status::enabled << true << true << State::failed << true;
    QTest::newRow("disable fails") << Status::enabled << Status::enabled << true << false << State::failed << true;
}

void tst_LaunchAtLoginService::setEnabled()
{
    QFETCH(LoginItemStatus, before);
    QFETCH(LoginItemStatus, afterRegister);
    QFETCH(bool, fails);
    QFETCH(bool, enable);
    QFETCH(LaunchAtLoginState, expected);
    QFETCH(bool, notifies);
    FakeLoginItemService platform;
    platform.currentStatus = before;
    platform.statusAfterRegister = afterRegister;
    // Both flags get the same value because each row makes only one of the two calls, chosen by
    // enable.
    platform.registerFails = fails;
    platform.unregisterFails = fails;
    LaunchAtLoginService service(platform);
    // Attached after construction, so it counts only what setEnabled emits.
    QSignalSpy changed(&service, &LaunchAtLoginService::changed);

    service.setEnabled(enable);

    // Exactly one call is expected in each row, even where nothing changes, as in "disable when
    // disabled".
    QCOMPARE(platform.calls, QStringList{enable ? QStringLiteral("register") : QStringLiteral("unregister")});
    QCOMPARE(service.state(), expected);
    QCOMPARE(service.lastError(), fails ? std::optional<QString>(failureMessage) : std::nullopt);
    // A failure changes both state and message, yet counts as one signal.
    QCOMPARE(changed.count(), notifies ? 1 : 0);
}

void tst_LaunchAtLoginService::failureStaysUntilASuccessfulChange()
{
    FakeLoginItemService platform;
    platform.registerFails = true;
    LaunchAtLoginService service(platform);
    QSignalSpy changed(&service, &LaunchAtLoginService::changed);

    service.setEnabled(true);
    QCOMPARE(shown(service), QStringLiteral("Failed / ") + failureMessage);
    QCOMPARE(changed.count(), 1);

    // The same failure again changes nothing that is shown.
    service.setEnabled(true);
    QCOMPARE(shown(service), QStringLiteral("Failed / ") + failureMessage);
    QCOMPARE(changed.count(), 1);

    // A successful change clears the message and reads the record again, with one notice for both.
    service.setEnabled(false);
    QCOMPARE(shown(service), QStringLiteral("Disabled / -"));
    QCOMPARE(changed.count(), 2);

    platform.registerFails = false;
    platform.unregisterFails = true;
    service.setEnabled(false);
    QCOMPARE(shown(service), QStringLiteral("Failed / ") + failureMessage);
    service.setEnabled(true);
    // The test never sets statusAfterRegister, so Enabled here rests on the fake's default.
    QCOMPARE(shown(service), QStringLiteral("Enabled / -"));
    // Four signals from five requests: failure 1, repeated failure 0, success 1, failure 1,
    // success 1.
    QCOMPARE(changed.count(), 4);
    QCOMPARE(platform.calls,
             (QStringList{QStringLiteral("register"), QStringLiteral("register"), QStringLiteral("unregister"),
                          QStringLiteral("unregister"), QStringLiteral("register")}));
}

void tst_LaunchAtLoginService::refreshFollowsTheDesktopsRecord()
{
    FakeLoginItemService platform;
    LaunchAtLoginService service(platform);
    QSignalSpy changed(&service, &LaunchAtLoginService::changed);

    // The status is the one read at construction, so reading it again must stay silent.
    service.refresh();
    QCOMPARE(changed.count(), 0);

    // Changed elsewhere, in the desktop's own settings.
    platform.currentStatus = LoginItemStatus::requiresApproval;
    service.refresh();
    QCOMPARE(shown(service), QStringLiteral("Requires Approval / -"));
    QCOMPARE(changed.count(), 1);
    // Both refreshes only read; a call here would mean that refreshing alters the desktop's
    // record.
    QCOMPARE(platform.calls, QStringList());
}

// A QCoreApplication is enough, as these tests create no widgets, so no display is needed.
QTEST_GUILESS_MAIN(tst_LaunchAtLoginService)
#include "tst_LaunchAtLoginService.moc"
