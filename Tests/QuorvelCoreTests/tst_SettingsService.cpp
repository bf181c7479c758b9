// SPDX-License-Identifier: MIT
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalKeyboardShortcut.h"
#include "Utilities/AppConstants.h"

#include <QHash>
#include <QStringList>
#include <QTest>

#include <functional>
#include <limits>
#include <optional>

using Keys = SettingsService::Keys;
using Modifiers = GlobalKeyboardShortcut::Modifiers;

using Mutation = std::function<void(SettingsService &)>;
using Probe = std::function<bool(const SettingsService &)>;
using BoolGetter = std::function<bool(const SettingsService &)>;
using BoolSetter = std::function<void(SettingsService &, bool)>;
using RawGetter = std::function<QString(const SettingsService &)>;

// Exercises SettingsService on top of an in-memory store that shows its raw values and counts its
// writes. Each test starts with its own empty store, changes it through a setter or directly with
// setRawValue, and then looks at the getter, the raw value, the write count or the change notices.
// The pattern behind the checks is that setters normalise what they store, while getters cope with
// whatever another writer left and write nothing. The service works on the store it was given, so
// the store is declared first and outlives it. The metatype declarations let functions and value
// types serve as table columns.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(BoolSetter)
Q_DECLARE_METATYPE(RawGetter)
Q_DECLARE_METATYPE(CGSizeValue)
Q_DECLARE_METATYPE(GlobalKeyboardShortcut)

char *toString(const CGSizeValue &size)
{
    // Gives a failed QCOMPARE a readable size such as "480 x 360". The caller frees the text, so
    // it must be newly allocated on each call.
    return QTest::toString(QStringLiteral("%1 x %2").arg(size.width).arg(size.height));
}

char *toString(const GlobalKeyboardShortcut &shortcut)
{
    // The raw numbers are printed beside the display text, so that a failure also shows a
    // difference in the key code or in modifier bits without a name.
    return QTest::toString(QStringLiteral("%1 (key code %2, modifiers %3)")
                               .arg(shortcut.displayString())
                               .arg(shortcut.keyCode())
                               .arg(shortcut.modifiers().rawValue()));
}

namespace {

// NaN is unequal to everything, itself included, so rows that feed it in state an ordinary number
// as the expected result.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Control is bit 4 and shift is bit 8, so the stored modifiers are 12, which the JSON in
// storedShortcutReadsBack_data spells out. It must stay a supported shortcut other than the
// default, or the rows that use it to show a change would prove nothing.
const GlobalKeyboardShortcut ctrlShiftJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);

// Two cameras' ids as the platform makes them; the second has a slash, which a settings file takes
// as a group separator.
const QString cameraA = QStringLiteral("usb-046d_C920_A1B2C3-video-index0");
const QString cameraB = QStringLiteral("pci-0000:00:14.0-usb-0:2/1.0");

// This list bounds what the tests can notice: storedValues looks up these keys and no others, so a
// write under an unlisted key goes unseen. A new setting needs its key here. Per-camera keys are
// made for the two ids above, so a test that writes for another camera is not covered by the
// "nothing else changed" checks.
QStringList allKeys()
{
    return {Keys::mirrorPreview,
            Keys::aspectRatio,
            Keys::alwaysOnTop,
            Keys::launchAtLogin,
            Keys::showMenuBarIcon,
            Keys::reopenLastSelectedCamera,
            Keys::preferredQuality,
            Keys::showCameraName,
            Keys::shortcutEnabled,
            Keys::appearance,
            Keys::previewCornerRadius,
            Keys::onboardingCompleted,
            Keys::panelWidth,
            Keys::panelHeight,
            Keys::selectedCameraID,
            Keys::keyboardShortcut,
            Keys::showFramingGuides,
            Keys::lightingHints,
            Keys::keepCameraControls,
            Keys::cameraControls(cameraA),
            Keys::cameraControls(cameraB)};
}

/// What the store holds for every key, so a test can see which keys a call touched.
QHash<QString, QVariant> storedValues(const MemoryUserDefaultsStore &store)
{
    // Absent keys are left out instead of being entered with an empty value, so "not stored" and
    // "stored but invalid" stay distinct. Registered fallbacks do not count as contained, which is
    // why a fresh store gives an empty hash.
    QHash<QString, QVariant> values;
    for (const QString &key : allKeys()) {
        if (store.contains(key))
            values.insert(key, store.rawValue(key));
    }
    return values;
}

/// Exactly the same stored value: same type and same content (QVariant's == treats a stored true
/// and a stored 1 as equal).
bool sameRaw(const QVariant &left, const QVariant &right)
{
    // Two invalid variants count as the same, which everyChangeNotifiesOnceWhenReadable relies on
    // for keys absent both before and after a change.
    return left.metaType() == right.metaType() && left == right;
}

// The results are dropped because readsNeverWrite looks only at what the calls do to the store. A
// getter is covered by that test only if it is called here.
void readEverything(const SettingsService &settings)
{
    (void)settings.mirrorPreview();
    (void)settings.aspectRatio();
    (void)settings.alwaysOnTop();
    (void)settings.launchAtLogin();
    (void)settings.showMenuBarIcon();
    (void)settings.reopenLastSelectedCamera();
    (void)settings.preferredQuality();
    (void)settings.showCameraName();
    (void)settings.shortcutEnabled();
    (void)settings.appearance();
    (void)settings.previewCornerRadius();
    (void)settings.onboardingCompleted();
    (void)settings.panelSize();
    (void)settings.selectedCameraID();
    (void)settings.keyboardShortcut();
    (void)settings.lightingHints();
    (void)settings.keepCameraControls();
    (void)settings.cameraControlValues(cameraA);
    (void)settings.cameraControlValues(cameraB);
}

// The arguments are pasted in as they are, so a caller passes complete JSON tokens and can also
// pass ones of the wrong kind. For example, 44, "J" with its quotes and 12 give
// {"keyCode":44,"characters":"J","modifiers":12}, while 74 without quotes makes the characters a
// number.
QByteArray shortcutJson(const char *keyCode, const char *characters, const char *modifiers)
{
    // Starting from a QByteArray makes every + an append; two bare char pointers could not be
    // added.
    return QByteArray("{\"keyCode\":") + keyCode + ",\"characters\":" + characters + ",\"modifiers\":" + modifiers +
           '}';
}

} // namespace

// A failed QCOMPARE or QVERIFY returns from the slot at once, so later checks may build on earlier
// ones. The test object also serves as the context for connections to the service's changed
// signal.
class TestSettingsService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshStoreReadsRegisteredDefaults();
    void storedValuesSurviveANewService();

    void boolProperties_data();
    void boolProperties();

    void enumSettersStoreRawValues();
    void enumStoredByOtherMeans_data();
    void enumStoredByOtherMeans();

    void cornerRadiusSetterClamps_data();
    void cornerRadiusSetterClamps();
    void cornerRadiusGetterReadsAsStored_data();
    void cornerRadiusGetterReadsAsStored();

    void panelSizeSetterAppliesMinimum_data();
    void panelSizeSetterAppliesMinimum();
    void panelSizeGetterAppliesMinimum_data();
    void panelSizeGetterAppliesMinimum();

    void selectedCameraID();
    void selectedCameraIDStoredAsOtherType_data();
    void selectedCameraIDStoredAsOtherType();

    void unusableShortcutDataReadsAsDefault_data();
    void unusableShortcutDataReadsAsDefault();
    void storedShortcutReadsBack_data();
    void storedShortcutReadsBack();
    void shortcutSetterStoresOnlySupportedShortcuts_data();
    void shortcutSetterStoresOnlySupportedShortcuts();
    void restoreDefaultShortcut();

    void cameraControlValuesPerCamera();
    void cameraControlValuesFromOtherWriters_data();
    void cameraControlValuesFromOtherWriters();

    void everyChangeNotifiesOnceWhenReadable_data();
    void everyChangeNotifiesOnceWhenReadable();
    void readsNeverWrite();
};

void TestSettingsService::freshStoreReadsRegisteredDefaults()
{
    MemoryUserDefaultsStore store;
    const SettingsService settings(store);

    // The fallbacks are spelled out here and again in boolProperties_data,
    // enumStoredByOtherMeans_data, cornerRadiusGetterReadsAsStored_data and
    // panelSizeGetterAppliesMinimum_data. Changing a default means changing the matching table as
    // well.
    QCOMPARE(settings.mirrorPreview(), true);
    QCOMPARE(settings.aspectRatio(), PreviewAspectRatio::native);
    QCOMPARE(settings.alwaysOnTop(), false);
    QCOMPARE(settings.launchAtLogin(), false);
    QCOMPARE(settings.showMenuBarIcon(), true);
    QCOMPARE(settings.reopenLastSelectedCamera(), true);
    QCOMPARE(settings.preferredQuality(), PreviewQuality::balanced);
    QCOMPARE(settings.showCameraName(), true);
    QCOMPARE(settings.shortcutEnabled(), true);
    QCOMPARE(settings.appearance(), AppAppearance::system);
    QCOMPARE(settings.previewCornerRadius(), 12.0);
    QCOMPARE(settings.onboardingCompleted(), false);
    // This ties the getter to the constants, and the next line pins the constants to 480 x 360,
    // the numbers the panel size rows use. The outer parentheses keep the comma inside the braces
    // from splitting the macro's arguments.
    QCOMPARE(settings.panelSize(), (CGSizeValue{AppConstants::defaultPanelWidth, AppConstants::defaultPanelHeight}));
    QCOMPARE(settings.panelSize(), (CGSizeValue{480.0, 360.0}));
    // There is no fallback camera: an absent key reads as no id at all.
    QCOMPARE(settings.selectedCameraID(), std::nullopt);
    QCOMPARE(settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());

    // The fallbacks are registered, not stored.
    QCOMPARE(store.writeCount(), 0);
    // The write count alone would not show fallbacks that had been placed in the store by some
    // other route.
    QVERIFY(storedValues(store).isEmpty());
}

void TestSettingsService::storedValuesSurviveANewService()
{
    MemoryUserDefaultsStore store;
    // Left by an earlier run before any service exists in this one.
    store.setRawValue(Keys::mirrorPreview, false);
    {
        // The inner scope destroys this service before the second one is built, so what the second
        // reads can come only from the store.
        SettingsService first(store);
        first.setAspectRatio(PreviewAspectRatio::fourThree);
        // 3.5 lies within the allowed 0 to 28, and 900 x 700 is above the minimum panel size, so
        // both are stored unaltered and can be compared directly afterwards.
        first.setPreviewCornerRadius(3.5);
        first.setPanelSize({900.0, 700.0});
        first.setSelectedCameraID(QStringLiteral("usb-0001"));
        first.setKeyboardShortcut(ctrlShiftJ);
    }

    // Registering the fallbacks again must not replace what is stored.
    const SettingsService second(store);
    // Like the other values checked here, this one differs from its fallback, so a value
    // overwritten at registration would be noticed.
    QCOMPARE(second.mirrorPreview(), false);
    QCOMPARE(second.aspectRatio(), PreviewAspectRatio::fourThree);
    QCOMPARE(second.previewCornerRadius(), 3.5);
    QCOMPARE(second.panelSize(), (CGSizeValue{900.0, 700.0}));
    QCOMPARE(second.selectedCameraID(), std::optional<QString>(QStringLiteral("usb-0001")));
    QCOMPARE(second.keyboardShortcut(), ctrlShiftJ);
}

void TestSettingsService::boolProperties_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("defaultValue");
    // BoolGetter is the same std::function type as Probe, whose metatype declaration therefore
    // covers it. Declaring it as well would define the same specialisation twice.
    QTest::addColumn<BoolGetter>("get");
    QTest::addColumn<BoolSetter>("set");

    // std::function accepts a pointer to a member function and takes the service as the first
    // argument, so one test body can drive all these properties.
    QTest::newRow("mirrorPreview") << Keys::mirrorPreview << true << BoolGetter(&SettingsService::mirrorPreview)
                                   << BoolSetter(&SettingsService::setMirrorPreview);
    QTest::newRow("alwaysOnTop") << Keys::alwaysOnTop << false << BoolGetter(&SettingsService::alwaysOnTop)
                                 << BoolSetter(&SettingsService::setAlwaysOnTop);
    QTest::newRow("launchAtLogin") << Keys::launchAtLogin << false << BoolGetter(&SettingsService::launchAtLogin)
                                   << BoolSetter(&SettingsService::setLaunchAtLogin);
    QTest::newRow("showMenuBarIcon") << Keys::showMenuBarIcon << true << BoolGetter(&SettingsService::showMenuBarIcon)
                                     << BoolSetter(&SettingsService::setShowMenuBarIcon);
    QTest::newRow("reopenLastSelectedCamera")
        << Keys::reopenLastSelectedCamera << true << BoolGetter(&SettingsService::reopenLastSelectedCamera)
        << BoolSetter(&SettingsService::setReopenLastSelectedCamera);
    QTest::newRow("showCameraName") << Keys::showCameraName << true << BoolGetter(&SettingsService::showCameraName)
                                    << BoolSetter(&SettingsService::setShowCameraName);
    QTest::newRow("shortcutEnabled") << Keys::shortcutEnabled << true << BoolGetter(&SettingsService::shortcutEnabled)
                                     << BoolSetter(&SettingsService::setShortcutEnabled);
    QTest::newRow("lightingHints") << Keys::lightingHints << true << BoolGetter(&SettingsService::lightingHints)
                                   << BoolSetter(&SettingsService::setLightingHints);
    QTest::newRow("onboardingCompleted") << Keys::onboardingCompleted << false
                                         << BoolGetter(&SettingsService::onboardingCompleted)
                                         << BoolSetter(&SettingsService::setOnboardingCompleted);
    QTest::newRow("showFramingGuides") << Keys::showFramingGuides << false
                                       << BoolGetter(&SettingsService::showFramingGuides)
                                       << BoolSetter(&SettingsService::setShowFramingGuides);
    QTest::newRow("keepCameraControls") << Keys::keepCameraControls << false
                                        << BoolGetter(&SettingsService::keepCameraControls)
                                        << BoolSetter(&SettingsService::setKeepCameraControls);
}

void TestSettingsService::boolProperties()
{
    QFETCH(QString, key);
    QFETCH(bool, defaultValue);
    QFETCH(BoolGetter, get);
    QFETCH(BoolSetter, set);

    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    QCOMPARE(get(settings), defaultValue);

    // Written under its own key, as a boolean, and nothing else is touched.
    set(settings, !defaultValue);
    QCOMPARE(get(settings), !defaultValue);
    // The type is part of the check. A stored number or text could read back as the right boolean
    // and would still fail here.
    QVERIFY(sameRaw(store.rawValue(key), QVariant(!defaultValue)));
    // The store was empty before the setter ran, so this one key is all that the call may have
    // left behind.
    QCOMPARE(storedValues(store).keys(), QStringList{key});

    set(settings, defaultValue);
    // Going back to the fallback's own value must also leave a proper boolean in the store.
    QCOMPARE(get(settings), defaultValue);
    QVERIFY(sameRaw(store.rawValue(key), QVariant(defaultValue)));

    // Text, as a settings file keeps every value, reads when it is a boolean's text.
    store.setRawValue(key, defaultValue ? QStringLiteral("false") : QStringLiteral("true"));
    // The text just stored is the opposite of the fallback, so a getter that ignored it would be
    // caught. With a fallback of true, "false" has to read as false.
    QCOMPARE(get(settings), !defaultValue);

    // Anything else that another writer left reads as the registered fallback.
    const QVariantList unusable{QStringLiteral("yes"),        QStringLiteral("1"),
                                QStringLiteral("0"),          QStringLiteral(""),
                                QStringLiteral("maybe"),      QVariant(QStringList{QStringLiteral("true")}),
                                QVariant(QByteArray("true")), QVariant()};
    // QVariant::toBool() would take "yes", "1" and "maybe" for true, and "0" and the empty text
    // for false. Whichever fallback a property has, some of these values would give the wrong
    // answer if the getter merely converted them.
    for (const QVariant &stored : unusable) {
        store.setRawValue(key, stored);
        // Counted after the direct write, so that only a write made by the getter can move the
        // number.
        const int writes = store.writeCount();
        QVERIFY2(get(settings) == defaultValue, qPrintable(stored.toString()));
        QCOMPARE(store.writeCount(), writes);
        // The getter returns the fallback without repairing or removing what it could not use.
        QVERIFY(sameRaw(store.rawValue(key), stored));
    }
}

void TestSettingsService::enumSettersStoreRawValues()
{
    MemoryUserDefaultsStore store;
    SettingsService settings(store);

    // Going through allCases means that a newly added case is tested without a change here.
    for (const PreviewAspectRatio ratio : allCases<PreviewAspectRatio>()) {
        settings.setAspectRatio(ratio);
        QCOMPARE(settings.aspectRatio(), ratio);
        // What is stored is the raw text, not the enumerator's number, so the order of the cases
        // has no bearing on saved settings.
        QVERIFY(sameRaw(store.rawValue(Keys::aspectRatio), rawValue(ratio)));
    }
    for (const PreviewQuality quality : allCases<PreviewQuality>()) {
        settings.setPreferredQuality(quality);
        QCOMPARE(settings.preferredQuality(), quality);
        QVERIFY(sameRaw(store.rawValue(Keys::preferredQuality), rawValue(quality)));
    }
    for (const AppAppearance appearance : allCases<AppAppearance>()) {
        settings.setAppearance(appearance);
        QCOMPARE(settings.appearance(), appearance);
        QVERIFY(sameRaw(store.rawValue(Keys::appearance), rawValue(appearance)));
    }
    // One key per enumeration, however many cases were written, since each write replaces the one
    // before.
    QCOMPARE(storedValues(store).size(), 3);
}

void TestSettingsService::enumStoredByOtherMeans_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<RawGetter>("read");
    QTest::addColumn<QString>("expected");

    // These wrappers turn the result into its raw text, so three different enum types can share
    // one function column and one QString column of expected values.
    const RawGetter ratio = [](const SettingsService &s) { return rawValue(s.aspectRatio()); };
    const RawGetter quality = [](const SettingsService &s) { return rawValue(s.preferredQuality()); };
    const RawGetter appearance = [](const SettingsService &s) { return rawValue(s.appearance()); };

    // The valid text must differ from the fallback. Otherwise a row could not tell an accepted
    // value from a refused one.
    struct Enumeration {
        const char *name;
        QString key;
        RawGetter read;
        QString valid;
        QString fallback;
    };
    const Enumeration enumerations[] = {
        {"aspectRatio", Keys::aspectRatio, ratio, QStringLiteral("sixteenNine"), QStringLiteral("native")},
        {"preferredQuality", Keys::preferredQuality, quality, QStringLiteral("high"), QStringLiteral("balanced")},
        {"appearance", Keys::appearance, appearance, QStringLiteral("dark"), QStringLiteral("system")},
    };
    for (const Enumeration &e : enumerations) {
        const auto row = [&](const char *what, const QVariant &stored, const QString &expected) {
            // addRow formats its name like printf, giving for instance "aspectRatio: unknown". The
            // prefix keeps the names distinct when the same cases are added for the next
            // enumeration.
            QTest::addRow("%s: %s", e.name, what) << e.key << stored << e.read << expected;
        };
        row("valid raw value", e.valid, e.valid);
        row("unknown", QStringLiteral("portrait"), e.fallback);
        row("upper case", e.valid.toUpper(), e.fallback);
        // Only the first letter is raised, as in "SixteenNine", so the match has to be exact in
        // case.
        row("capitalised", QString(e.valid.at(0).toUpper() + e.valid.mid(1)), e.fallback);
        row("surrounded by blanks", QString(QLatin1Char(' ') + e.valid + QLatin1Char(' ')), e.fallback);
        row("empty", QStringLiteral(""), e.fallback);
        // QVariant could convert these bytes, and the one-item list below, to the valid text. The
        // getter must go by the stored type to refuse them.
        row("bytes of a valid raw value", e.valid.toUtf8(), e.fallback);
        row("list holding a valid raw value", QStringList{e.valid}, e.fallback);
        // A number or a boolean must not be taken as the position of a case in the enumeration.
        row("number", 1, e.fallback);
        row("boolean", true, e.fallback);
    }
    // A raw value of another enumeration is no raw value of this one.
    QTest::newRow("aspectRatio: raw value of PreviewQuality")
        << Keys::aspectRatio << QVariant(QStringLiteral("high")) << ratio << QStringLiteral("native");
    // Settings hold raw values. The name shown to the user, "Dark", is not accepted in place of
    // "dark".
    QTest::newRow("appearance: display name")
        << Keys::appearance << QVariant(QStringLiteral("Dark")) << appearance << QStringLiteral("system");
}

void TestSettingsService::enumStoredByOtherMeans()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(RawGetter, read);
    QFETCH(QString, expected);

    MemoryUserDefaultsStore store;
    const SettingsService settings(store);
    // Written after the service was built, so the rows with a valid value also show that the
    // getter looks in the store when it is called instead of using values loaded earlier.
    store.setRawValue(key, stored);
    const int writes = store.writeCount();

    QCOMPARE(read(settings), expected);
    // The unusable value stays until the next write.
    QCOMPARE(store.writeCount(), writes);
    QVERIFY(sameRaw(store.rawValue(key), stored));
}

void TestSettingsService::cornerRadiusSetterClamps_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");

    QTest::newRow("40 -> 28") << 40.0 << 28.0;
    // The allowed range is 0 to 28 with both ends included, so the smallest step beyond 28 is
    // already brought back.
    QTest::newRow("just above the maximum") << 28.000001 << 28.0;
    QTest::newRow("the maximum") << 28.0 << 28.0;
    QTest::newRow("27.5 unchanged") << 27.5 << 27.5;
    QTest::newRow("12 unchanged") << 12.0 << 12.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    // This row and the next sit on either side of zero: 1e-9 is kept as it is, while -1e-9 becomes
    // 0.
    QTest::newRow("tiny positive unchanged") << 1e-9 << 1e-9;
    QTest::newRow("tiny negative -> 0") << -1e-9 << 0.0;
    QTest::newRow("-3 -> 0") << -3.0 << 0.0;
    // Every ordering comparison with NaN is false, so a clamp built from comparisons can let it
    // through. It has to end at the lower bound 0, not at the registered 12.
    QTest::newRow("NaN -> 0") << notANumber << 0.0;
    // Infinities do compare normally and go to the nearer bound, +inf to 28 and -inf to 0.
    QTest::newRow("+inf -> 28") << infinity << 28.0;
    QTest::newRow("-inf -> 0") << -infinity << 0.0;
    QTest::newRow("largest double -> 28") << std::numeric_limits<double>::max() << 28.0;
    QTest::newRow("lowest double -> 0") << std::numeric_limits<double>::lowest() << 0.0;
}

void TestSettingsService::cornerRadiusSetterClamps()
{
    QFETCH(double, value);
    QFETCH(double, stored);

    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    settings.setPreviewCornerRadius(value);

    const QVariant raw = store.rawValue(Keys::previewCornerRadius);
    QCOMPARE(raw.metaType(), QMetaType::fromType<double>());
    // Exact: QCOMPARE on doubles would let 1e-9 pass for 0.
    QVERIFY2(raw.toDouble() == stored, qPrintable(QString::number(raw.toDouble(), 'g', 17)));
    QVERIFY(settings.previewCornerRadius() == stored);
}

void TestSettingsService::cornerRadiusGetterReadsAsStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");

    // Only the setter clamps: a value written by other means is shown as it is.
    QTest::newRow("40") << QVariant(40.0) << 40.0;
    QTest::newRow("-5") << QVariant(-5.0) << -5.0;
    QTest::newRow("a million") << QVariant(1e6) << 1e6;
    // An integer or a text that reads as a number is accepted, so a store that keeps its values as
    // text works too.
    QTest::newRow("integer 40") << QVariant(40) << 40.0;
    QTest::newRow("text 40") << QVariant(QStringLiteral("40")) << 40.0;
    // What does not read as a finite number gives the registered 12.
    QTest::newRow("NaN") << QVariant(notANumber) << 12.0;
    // Setter and getter differ here: setting +inf stores 28, but a stored +inf is not a usable
    // number and reads as 12.
    QTest::newRow("+inf") << QVariant(infinity) << 12.0;
    QTest::newRow("text nan") << QVariant(QStringLiteral("nan")) << 12.0;
    // 1e400 is beyond the largest double, about 1.8e308, so the text has no finite value although
    // its form is that of a number.
    QTest::newRow("text 1e400") << QVariant(QStringLiteral("1e400")) << 12.0;
    QTest::newRow("word") << QVariant(QStringLiteral("round")) << 12.0;
    // QVariant would convert true to 1 and the bytes below to 20. Both have to be refused because
    // of their type.
    QTest::newRow("boolean") << QVariant(true) << 12.0;
    QTest::newRow("bytes") << QVariant(QByteArray("20")) << 12.0;
}

void TestSettingsService::cornerRadiusGetterReadsAsStored()
{
    QFETCH(QVariant, stored);
    QFETCH(double, expected);

    MemoryUserDefaultsStore store;
    const SettingsService settings(store);
    store.setRawValue(Keys::previewCornerRadius, stored);
    const int writes = store.writeCount();

    QCOMPARE(settings.previewCornerRadius(), expected);
    QCOMPARE(store.writeCount(), writes);
}

void TestSettingsService::panelSizeSetterAppliesMinimum_data()
{
    QTest::addColumn<CGSizeValue>("value");
    QTest::addColumn<double>("storedWidth");
    QTest::addColumn<double>("storedHeight");

    // The minimum is 320 wide and 240 high.
    QTest::newRow("200 x 100 -> 320 x 240") << CGSizeValue{200.0, 100.0} << 320.0 << 240.0;
    QTest::newRow("exactly the minimum") << CGSizeValue{320.0, 240.0} << 320.0 << 240.0;
    QTest::newRow("just above the minimum") << CGSizeValue{320.5, 240.25} << 320.5 << 240.25;
    QTest::newRow("large") << CGSizeValue{1000.0, 800.0} << 1000.0 << 800.0;
    // Each side is raised on its own and the proportions are not kept: 1000 x 100 becomes 1000 x
    // 240, not a scaled size.
    QTest::newRow("only the height too small") << CGSizeValue{1000.0, 100.0} << 1000.0 << 240.0;
    QTest::newRow("only the width too small") << CGSizeValue{100.0, 1000.0} << 320.0 << 1000.0;
    QTest::newRow("zero") << CGSizeValue{0.0, 0.0} << 320.0 << 240.0;
    QTest::newRow("negative") << CGSizeValue{-500.0, -1.0} << 320.0 << 240.0;
    // For the setter NaN is merely too small, so the minimum is stored and not the registered 480
    // x 360.
    QTest::newRow("NaN") << CGSizeValue{notANumber, notANumber} << 320.0 << 240.0;
    QTest::newRow("-inf") << CGSizeValue{-infinity, -infinity} << 320.0 << 240.0;
}

void TestSettingsService::panelSizeSetterAppliesMinimum()
{
    QFETCH(CGSizeValue, value);
    QFETCH(double, storedWidth);
    QFETCH(double, storedHeight);

    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    settings.setPanelSize(value);

    const QVariant width = store.rawValue(Keys::panelWidth);
    const QVariant height = store.rawValue(Keys::panelHeight);
    // Width and height are stored under separate keys as doubles. Checking the type first keeps
    // the conversions below from hiding an integer or a text.
    QCOMPARE(width.metaType(), QMetaType::fromType<double>());
    QCOMPARE(height.metaType(), QMetaType::fromType<double>());
    QCOMPARE(width.toDouble(), storedWidth);
    QCOMPARE(height.toDouble(), storedHeight);
    QCOMPARE(settings.panelSize(), (CGSizeValue{storedWidth, storedHeight}));
}

void TestSettingsService::panelSizeGetterAppliesMinimum_data()
{
    QTest::addColumn<QVariant>("storedWidth");
    QTest::addColumn<QVariant>("storedHeight");
    QTest::addColumn<CGSizeValue>("expected");

    // An invalid variant means that this side is not stored at all. The test then skips the write,
    // and the getter uses the registered 480 or 360 for it.
    const QVariant none;

    // The stored 100 is raised to 320, while the absent height falls back to 360. The two sides
    // are worked out independently.
    QTest::newRow("width 100 reads 320") << QVariant(100.0) << none << CGSizeValue{320.0, 360.0};
    QTest::newRow("width 320 reads 320") << QVariant(320.0) << none << CGSizeValue{320.0, 360.0};
    QTest::newRow("width 320.25 unchanged") << QVariant(320.25) << none << CGSizeValue{320.25, 360.0};
    QTest::newRow("width 1000 reads 1000") << QVariant(1000.0) << none << CGSizeValue{1000.0, 360.0};
    // The minimum is the only limit, so even 1e300 is returned unchanged.
    QTest::newRow("no upper bound") << QVariant(1e300) << QVariant(1e300) << CGSizeValue{1e300, 1e300};
    // A negative number is readable, so it is raised to the minimum instead of being replaced by
    // the registered size.
    QTest::newRow("negative reads the minimum") << QVariant(-50.0) << QVariant(-50.0) << CGSizeValue{320.0, 240.0};
    QTest::newRow("integers") << QVariant(700) << QVariant(qint64(500)) << CGSizeValue{700.0, 500.0};
    QTest::newRow("height 100 reads 240") << none << QVariant(100.0) << CGSizeValue{480.0, 240.0};
    QTest::newRow("height 5000 reads 5000") << none << QVariant(5000.0) << CGSizeValue{480.0, 5000.0};
    // Unreadable numbers give the registered size, not the minimum.
    QTest::newRow("NaN") << QVariant(notANumber) << QVariant(notANumber) << CGSizeValue{480.0, 360.0};
    QTest::newRow("+inf") << QVariant(infinity) << QVariant(infinity) << CGSizeValue{480.0, 360.0};
    // Setting -inf stores the minimum, but a stored -inf counts as unreadable and gives the
    // registered size.
    QTest::newRow("-inf") << QVariant(-infinity) << QVariant(-infinity) << CGSizeValue{480.0, 360.0};
    QTest::newRow("text beyond the double range")
        << QVariant(QStringLiteral("1e400")) << QVariant(QStringLiteral("-1e400")) << CGSizeValue{480.0, 360.0};
    QTest::newRow("words") << QVariant(QStringLiteral("wide")) << QVariant(QStringLiteral("tall"))
                           << CGSizeValue{480.0, 360.0};
    // The whole text has to be a number; the leading 500 is not picked out of "500px".
    QTest::newRow("number with a unit") << QVariant(QStringLiteral("500px")) << QVariant(QStringLiteral("400px"))
                                        << CGSizeValue{480.0, 360.0};
    // If true were converted to 1 it would be raised to 320. The expected 480 shows that booleans
    // are refused before the minimum is applied.
    QTest::newRow("booleans") << QVariant(true) << QVariant(false) << CGSizeValue{480.0, 360.0};
    // Text takes the same path as numbers once it is read: "1000" stays 1000, and "100" is raised
    // to 240.
    QTest::newRow("text numbers read") << QVariant(QStringLiteral("1000")) << QVariant(QStringLiteral("100"))
                                       << CGSizeValue{1000.0, 240.0};
}

void TestSettingsService::panelSizeGetterAppliesMinimum()
{
    QFETCH(QVariant, storedWidth);
    QFETCH(QVariant, storedHeight);
    QFETCH(CGSizeValue, expected);

    MemoryUserDefaultsStore store;
    const SettingsService settings(store);
    // Writing the invalid variant would make the key present with an unusable value, which is a
    // different case from an absent key.
    if (storedWidth.isValid())
        store.setRawValue(Keys::panelWidth, storedWidth);
    if (storedHeight.isValid())
        store.setRawValue(Keys::panelHeight, storedHeight);
    const int writes = store.writeCount();

    QCOMPARE(settings.panelSize(), expected);
    QCOMPARE(store.writeCount(), writes);
}

void TestSettingsService::selectedCameraID()
{
    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    int notices = 0;
    // Sender and receiver live in the same thread, so the lambda runs inside the setter call and
    // the count is final as soon as the setter returns.
    connect(&settings, &SettingsService::changed, this, [&notices] { ++notices; });

    settings.setSelectedCameraID(QStringLiteral("usb-046d_0825-video-index0"));
    QCOMPARE(settings.selectedCameraID(), std::optional<QString>(QStringLiteral("usb-046d_0825-video-index0")));
    QVERIFY(sameRaw(store.rawValue(Keys::selectedCameraID), QStringLiteral("usb-046d_0825-video-index0")));

    // None removes the key rather than storing an empty string.
    settings.setSelectedCameraID(std::nullopt);
    QVERIFY(!store.contains(Keys::selectedCameraID));
    QCOMPARE(settings.selectedCameraID(), std::nullopt);
    // One notice for setting the id and one for removing it.
    QCOMPARE(notices, 2);

    // Removing what is not there is still a change notice.
    settings.setSelectedCameraID(std::nullopt);
    QVERIFY(!store.contains(Keys::selectedCameraID));
    QCOMPARE(notices, 3);
}

void TestSettingsService::selectedCameraIDStoredAsOtherType_data()
{
    QTest::addColumn<QVariant>("stored");

    // QVariant could turn these bytes, the number and the boolean into text, for example 7 into
    // "7". An id is taken only from a value stored as a string, so all the rows expect none.
    QTest::newRow("bytes") << QVariant(QByteArray("usb-0001"));
    QTest::newRow("list") << QVariant(QStringList{QStringLiteral("usb-0001"), QStringLiteral("usb-0002")});
    QTest::newRow("number") << QVariant(7);
    QTest::newRow("boolean") << QVariant(true);
}

void TestSettingsService::selectedCameraIDStoredAsOtherType()
{
    QFETCH(QVariant, stored);

    MemoryUserDefaultsStore store;
    const SettingsService settings(store);
    store.setRawValue(Keys::selectedCameraID, stored);

    QCOMPARE(settings.selectedCameraID(), std::nullopt);
}

void TestSettingsService::unusableShortcutDataReadsAsDefault_data()
{
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("not JSON") << QVariant(QByteArray("Ctrl+Alt+K"));
    QTest::newRow("empty") << QVariant(QByteArray());
    // Cut off inside a member name, after two complete members. Those two are not used on their
    // own.
    QTest::newRow("truncated") << QVariant(QByteArray("{\"keyCode\":44,\"characters\":\"J\",\"modif"));
    // A complete and valid object with something after it. Reading must not stop at the closing
    // brace and accept what came before.
    QTest::newRow("trailing garbage") << QVariant(QByteArray(shortcutJson("44", "\"J\"", "4") + " x"));
    // The length is passed explicitly because the data contains a zero byte, at which a plain C
    // string would end.
    QTest::newRow("invalid UTF-8") << QVariant(QByteArray("\xff\xfe\x00\x01", 4));
    QTest::newRow("array") << QVariant(QByteArray("[44,\"J\",4]"));
    QTest::newRow("JSON null") << QVariant(QByteArray("null"));
    QTest::newRow("JSON string") << QVariant(QByteArray("\"J\""));

    // Decodes, but is not supported.
    QTest::newRow("Shift only") << QVariant(shortcutJson("44", "\"J\"", "8"));
    QTest::newRow("no modifiers") << QVariant(shortcutJson("44", "\"J\"", "0"));
    QTest::newRow("only bits outside the four") << QVariant(shortcutJson("44", "\"J\"", "16"));
    QTest::newRow("empty characters") << QVariant(shortcutJson("44", "\"\"", "4"));

    // Members of the wrong kind.
    QTest::newRow("fractional key code") << QVariant(shortcutJson("44.5", "\"J\"", "4"));
    QTest::newRow("key code as a string") << QVariant(shortcutJson("\"44\"", "\"J\"", "4"));
    QTest::newRow("null key code") << QVariant(shortcutJson("null", "\"J\"", "4"));
    QTest::newRow("boolean key code") << QVariant(shortcutJson("true", "\"J\"", "4"));
    QTest::newRow("characters as a number") << QVariant(shortcutJson("44", "74", "4"));
    QTest::newRow("null characters") << QVariant(shortcutJson("44", "null", "4"));
    QTest::newRow("characters as an array") << QVariant(shortcutJson("44", "[\"J\"]", "4"));
    QTest::newRow("fractional modifiers") << QVariant(shortcutJson("44", "\"J\"", "4.5"));
    QTest::newRow("modifiers as a string") << QVariant(shortcutJson("44", "\"J\"", "\"4\""));
    QTest::newRow("null modifiers") << QVariant(shortcutJson("44", "\"J\"", "null"));
    QTest::newRow("modifiers as an object") << QVariant(shortcutJson("44", "\"J\"", "{\"control\":true}"));

    // Numbers out of range.
    QTest::newRow("negative key code") << QVariant(shortcutJson("-1", "\"J\"", "4"));
    // 4294967296 is one more than the largest unsigned 32-bit number. The number just below it is
    // accepted in storedShortcutReadsBack_data.
    QTest::newRow("key code 2^32") << QVariant(shortcutJson("4294967296", "\"J\"", "4"));
    QTest::newRow("key code 1e20") << QVariant(shortcutJson("1e20", "\"J\"", "4"));
    // The value is 2^63 + 4, past the signed 64-bit range. If it merely wrapped around, bit 4 for
    // control would still be set and the result would look supported, so the range itself has to
    // be checked.
    QTest::newRow("modifiers 2^63") << QVariant(shortcutJson("44", "\"J\"", "9223372036854775812"));
    QTest::newRow("modifiers 1e19") << QVariant(shortcutJson("44", "\"J\"", "1e19"));
    // The lowest signed 64-bit number is about -9.22e18, so -1e19 lies below it.
    QTest::newRow("modifiers below -2^63") << QVariant(shortcutJson("44", "\"J\"", "-1e19"));

    // Members missing.
    QTest::newRow("no keyCode") << QVariant(QByteArray("{\"characters\":\"J\",\"modifiers\":4}"));
    QTest::newRow("no characters") << QVariant(QByteArray("{\"keyCode\":44,\"modifiers\":4}"));
    QTest::newRow("no modifiers member") << QVariant(QByteArray("{\"keyCode\":44,\"characters\":\"J\"}"));
    // Member names must match in case, so "keycode" and "Modifiers" count as missing.
    QTest::newRow("members misspelt") << QVariant(QByteArray("{\"keycode\":44,\"characters\":\"J\",\"Modifiers\":4}"));
    QTest::newRow("empty object") << QVariant(QByteArray("{}"));

    // Not data at all.
    QTest::newRow("number") << QVariant(7);
    QTest::newRow("boolean") << QVariant(true);
    // The only item is JSON that would be accepted as bytes or as text. Inside a list it is
    // refused.
    QTest::newRow("list") << QVariant(QStringList{QString::fromUtf8(shortcutJson("44", "\"J\"", "4"))});
}

void TestSettingsService::unusableShortcutDataReadsAsDefault()
{
    QFETCH(QVariant, stored);

    MemoryUserDefaultsStore store;
    const SettingsService settings(store);
    store.setRawValue(Keys::keyboardShortcut, stored);
    const int writes = store.writeCount();

    QCOMPARE(settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
    // The getter never repairs the stored data.
    QCOMPARE(store.writeCount(), writes);
    QVERIFY(store.contains(Keys::keyboardShortcut));
    QVERIFY(sameRaw(store.rawValue(Keys::keyboardShortcut), stored));
}

void TestSettingsService::storedShortcutReadsBack_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<GlobalKeyboardShortcut>("expected");

    // fromJson keeps the characters exactly as stored, so it builds the expected values.
    const auto expect = [](const char *json) { return *GlobalKeyboardShortcut::fromJson(QByteArray(json)); };

    // 12 is control 4 plus shift 8.
    QTest::newRow("Ctrl+Shift+J") << QVariant(shortcutJson("44", "\"J\"", "12")) << ctrlShiftJ;
    QTest::newRow("written by the setter") << QVariant(ctrlShiftJ.toJson()) << ctrlShiftJ;
    QTest::newRow("members in another order, with blanks")
        << QVariant(QByteArray(" { \"modifiers\" : 12 , \"characters\" : \"J\" , \"keyCode\" : 44 } ")) << ctrlShiftJ;
    QTest::newRow("other members ignored")
        << QVariant(QByteArray("{\"keyCode\":44,\"characters\":\"J\",\"modifiers\":12,\"label\":\"x\",\"v\":2}"))
        << ctrlShiftJ;
    // The modifiers 7 are command 1, option 2 and control 4 together. The helper dereferences what
    // fromJson returns without a check, so its argument must be JSON that fromJson accepts.
    QTest::newRow("lower-case characters kept") << QVariant(shortcutJson("45", "\"k\"", "7"))
                                                << expect("{\"keyCode\":45,\"characters\":\"k\",\"modifiers\":7}");
    // Zero is an ordinary key code here and must not be mistaken for a missing one.
    QTest::newRow("key code 0") << QVariant(shortcutJson("0", "\"J\"", "2"))
                                << GlobalKeyboardShortcut(0, QStringLiteral("J"), Modifiers::option);
    // 4294967295 is 2^32 - 1, the top of the unsigned 32-bit range, and has to come through
    // without turning negative.
    QTest::newRow("largest key code") << QVariant(shortcutJson("4294967295", "\"J\"", "1"))
                                      << GlobalKeyboardShortcut(4294967295u, QStringLiteral("J"), Modifiers::command);
    // 1099511627796 is 2^40 + 16 + 4. Control makes the shortcut supported, and the two unknown
    // bits must survive, which needs a 64-bit value that is not masked down to the four known
    // bits.
    QTest::newRow("bits outside the four kept")
        << QVariant(shortcutJson("44", "\"J\"", "1099511627796"))
        << GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers(qint64(1) << 40 | 16 | 4));
    // In two's complement -1 has every bit set, so command, option and control are among them and
    // the shortcut is supported.
    QTest::newRow("every bit set") << QVariant(shortcutJson("44", "\"J\"", "-1"))
                                   << GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers(-1));
    // The same JSON is accepted as a string as well as bytes, since a store that keeps text hands
    // it back that way.
    QTest::newRow("stored as text") << QVariant(QString::fromUtf8(shortcutJson("44", "\"J\"", "12"))) << ctrlShiftJ;
}

void TestSettingsService::storedShortcutReadsBack()
{
    QFETCH(QVariant, stored);
    QFETCH(GlobalKeyboardShortcut, expected);

    MemoryUserDefaultsStore store;
    const SettingsService settings(store);
    store.setRawValue(Keys::keyboardShortcut, stored);

    QCOMPARE(settings.keyboardShortcut(), expected);
}

void TestSettingsService::shortcutSetterStoresOnlySupportedShortcuts_data()
{
    QTest::addColumn<GlobalKeyboardShortcut>("value");
    QTest::addColumn<GlobalKeyboardShortcut>("stored");

    const GlobalKeyboardShortcut &fallback = GlobalKeyboardShortcut::defaultShortcut();
    // A single blank counts as characters, in contrast to the empty text in the last row.
    const GlobalKeyboardShortcut superSpace(65, QStringLiteral(" "), Modifiers::command);
    const GlobalKeyboardShortcut everything(44, QStringLiteral("J"), Modifiers(-1));

    QTest::newRow("Ctrl+Shift+J") << ctrlShiftJ << ctrlShiftJ;
    QTest::newRow("Super+Space") << superSpace << superSpace;
    QTest::newRow("every bit set") << everything << everything;
    QTest::newRow("the default") << fallback << fallback;
    // An unsupported shortcut is not ignored: the setter stores the default in its place, so a
    // shortcut saved earlier does not stay in force.
    QTest::newRow("no modifiers") << GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers()) << fallback;
    QTest::newRow("Shift only") << GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers::shift) << fallback;
    QTest::newRow("only bits outside the four")
        << GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers(16)) << fallback;
    QTest::newRow("no characters") << GlobalKeyboardShortcut(44, QString(), Modifiers::control) << fallback;
}

void TestSettingsService::shortcutSetterStoresOnlySupportedShortcuts()
{
    QFETCH(GlobalKeyboardShortcut, value);
    QFETCH(GlobalKeyboardShortcut, stored);

    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    settings.setKeyboardShortcut(value);

    const QVariant raw = store.rawValue(Keys::keyboardShortcut);
    // The setter writes bytes, although the getter also accepts text.
    QCOMPARE(raw.metaType(), QMetaType::fromType<QByteArray>());
    QCOMPARE(raw.toByteArray(), stored.toJson());
    // The stored JSON is decoded directly too, so this check does not depend on the getter, which
    // would return the default for JSON it could not use.
    QCOMPARE(GlobalKeyboardShortcut::fromJson(raw.toByteArray()), std::optional<GlobalKeyboardShortcut>(stored));
    QCOMPARE(settings.keyboardShortcut(), stored);
}

void TestSettingsService::restoreDefaultShortcut()
{
    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    int notices = 0;
    connect(&settings, &SettingsService::changed, this, [&notices] { ++notices; });

    settings.setKeyboardShortcut(ctrlShiftJ);
    QCOMPARE(settings.keyboardShortcut(), ctrlShiftJ);

    settings.restoreDefaultShortcut();
    // One notice for the setter and one for the restore.
    QCOMPARE(notices, 2);
    QCOMPARE(settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
    // Stored, not merely removed: the default's own JSON.
    QVERIFY(sameRaw(store.rawValue(Keys::keyboardShortcut), GlobalKeyboardShortcut::defaultShortcut().toJson()));

    // It also replaces unusable data.
    store.setRawValue(Keys::keyboardShortcut, QByteArray("garbage"));
    settings.restoreDefaultShortcut();
    // Three and not four: writing to the store directly sends no notice, only the service's own
    // calls do.
    QCOMPARE(notices, 3);
    QVERIFY(sameRaw(store.rawValue(Keys::keyboardShortcut), GlobalKeyboardShortcut::defaultShortcut().toJson()));
}

void TestSettingsService::everyChangeNotifiesOnceWhenReadable_data()
{
    // In each row `visible` must be false after `prepare` and true after `change`, and `keys` must
    // name every key that the change may alter. The test checks all three conditions.
    QTest::addColumn<Mutation>("prepare");
    QTest::addColumn<Mutation>("change");
    QTest::addColumn<Probe>("visible");
    QTest::addColumn<QStringList>("keys");

    // For rows where the new value already differs from what a fresh store reads.
    const Mutation nothing = [](SettingsService &) {};
    const auto row = [&](const char *name, const Mutation &prepare, const Mutation &change, const Probe &visible,
                         const QStringList &keys) { QTest::newRow(name) << prepare << change << visible << keys; };

    // Each change leaves a value that differs from what was in force before it.
    row(
        "mirrorPreview", nothing, [](SettingsService &s) { s.setMirrorPreview(false); },
        [](const SettingsService &s) { return !s.mirrorPreview(); }, {Keys::mirrorPreview});
    row(
        "aspectRatio", nothing, [](SettingsService &s) { s.setAspectRatio(PreviewAspectRatio::square); },
        [](const SettingsService &s) { return s.aspectRatio() == PreviewAspectRatio::square; }, {Keys::aspectRatio});
    row(
        "alwaysOnTop", nothing, [](SettingsService &s) { s.setAlwaysOnTop(true); },
        [](const SettingsService &s) { return s.alwaysOnTop(); }, {Keys::alwaysOnTop});
    row(
        "launchAtLogin", nothing, [](SettingsService &s) { s.setLaunchAtLogin(true); },
        [](const SettingsService &s) { return s.launchAtLogin(); }, {Keys::launchAtLogin});
    row(
        "showMenuBarIcon", nothing, [](SettingsService &s) { s.setShowMenuBarIcon(false); },
        [](const SettingsService &s) { return !s.showMenuBarIcon(); }, {Keys::showMenuBarIcon});
    row(
        "reopenLastSelectedCamera", nothing, [](SettingsService &s) { s.setReopenLastSelectedCamera(false); },
        [](const SettingsService &s) { return !s.reopenLastSelectedCamera(); }, {Keys::reopenLastSelectedCamera});
    row(
        "preferredQuality", nothing, [](SettingsService &s) { s.setPreferredQuality(PreviewQuality::high); },
        [](const SettingsService &s) { return s.preferredQuality() == PreviewQuality::high; },
        {Keys::preferredQuality});
    row(
        "showCameraName", nothing, [](SettingsService &s) { s.setShowCameraName(false); },
        [](const SettingsService &s) { return !s.showCameraName(); }, {Keys::showCameraName});
    row(
        "lightingHints", nothing, [](SettingsService &s) { s.setLightingHints(false); },
        [](const SettingsService &s) { return !s.lightingHints(); }, {Keys::lightingHints});
    row(
        "shortcutEnabled", nothing, [](SettingsService &s) { s.setShortcutEnabled(false); },
        [](const SettingsService &s) { return !s.shortcutEnabled(); }, {Keys::shortcutEnabled});
    row(
        "appearance", nothing, [](SettingsService &s) { s.setAppearance(AppAppearance::dark); },
        [](const SettingsService &s) { return s.appearance() == AppAppearance::dark; }, {Keys::appearance});
    row(
        "previewCornerRadius", nothing, [](SettingsService &s) { s.setPreviewCornerRadius(20.0); },
        [](const SettingsService &s) { return s.previewCornerRadius() == 20.0; }, {Keys::previewCornerRadius});
    // The probe looks for 28, the value after clamping, since the 40 passed in is never readable.
    row(
        "previewCornerRadius clamped", nothing, [](SettingsService &s) { s.setPreviewCornerRadius(40.0); },
        [](const SettingsService &s) { return s.previewCornerRadius() == 28.0; }, {Keys::previewCornerRadius});
    row(
        "onboardingCompleted", nothing, [](SettingsService &s) { s.setOnboardingCompleted(true); },
        [](const SettingsService &s) { return s.onboardingCompleted(); }, {Keys::onboardingCompleted});
    // Two keys, one notice, sent after the second write.
    row(
        "panelSize", nothing,
        [](SettingsService &s) {
            s.setPanelSize({800.0, 600.0});
        },
        [](const SettingsService &s) {
            return s.panelSize() == CGSizeValue{800.0, 600.0};
        },
        {Keys::panelWidth, Keys::panelHeight});
    row(
        "selectedCameraID", nothing, [](SettingsService &s) { s.setSelectedCameraID(QStringLiteral("usb-0002")); },
        [](const SettingsService &s) { return s.selectedCameraID() == QStringLiteral("usb-0002"); },
        {Keys::selectedCameraID});
    // Removing an id from a fresh store would change nothing that can be read, so one is set
    // first.
    row(
        "selectedCameraID removed", [](SettingsService &s) { s.setSelectedCameraID(QStringLiteral("usb-0002")); },
        [](SettingsService &s) { s.setSelectedCameraID(std::nullopt); },
        [](const SettingsService &s) { return !s.selectedCameraID().has_value(); }, {Keys::selectedCameraID});
    row(
        "keyboardShortcut", nothing, [](SettingsService &s) { s.setKeyboardShortcut(ctrlShiftJ); },
        [](const SettingsService &s) { return s.keyboardShortcut() == ctrlShiftJ; }, {Keys::keyboardShortcut});
    // A fresh store already reads the default, so Ctrl+Shift+J is put in force first. Shift alone
    // is unsupported, and the setter then stores the default.
    row(
        "keyboardShortcut unsupported", [](SettingsService &s) { s.setKeyboardShortcut(ctrlShiftJ); },
        [](SettingsService &s) {
            s.setKeyboardShortcut(GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers::shift));
        },
        [](const SettingsService &s) { return s.keyboardShortcut() == GlobalKeyboardShortcut::defaultShortcut(); },
        {Keys::keyboardShortcut});
    row(
        "restoreDefaultShortcut", [](SettingsService &s) { s.setKeyboardShortcut(ctrlShiftJ); },
        [](SettingsService &s) { s.restoreDefaultShortcut(); },
        [](const SettingsService &s) { return s.keyboardShortcut() == GlobalKeyboardShortcut::defaultShortcut(); },
        {Keys::keyboardShortcut});
    row(
        "keepCameraControls", nothing, [](SettingsService &s) { s.setKeepCameraControls(true); },
        [](const SettingsService &s) { return s.keepCameraControls(); }, {Keys::keepCameraControls});
    // The probe compares the whole set, so adding gain also has to keep the brightness stored
    // before.
    row(
        "cameraControlValue",
        [](SettingsService &s) { s.setCameraControlValue(cameraA, QStringLiteral("brightness"), 140); },
        [](SettingsService &s) { s.setCameraControlValue(cameraA, QStringLiteral("gain"), 3); },
        [](const SettingsService &s) {
            return s.cameraControlValues(cameraA) ==
                   CameraControlValues{{QStringLiteral("brightness"), 140}, {QStringLiteral("gain"), 3}};
        },
        {Keys::cameraControls(cameraA)});
    // Storing an empty set has to leave nothing readable for this camera. A value is stored first,
    // so that the probe is false to begin with.
    row(
        "cameraControlValues removed",
        [](SettingsService &s) { s.setCameraControlValue(cameraB, QStringLiteral("zoom_absolute"), 200); },
        [](SettingsService &s) { s.setCameraControlValues(cameraB, {}); },
        [](const SettingsService &s) { return s.cameraControlValues(cameraB).isEmpty(); },
        {Keys::cameraControls(cameraB)});
}

void TestSettingsService::cameraControlValuesPerCamera()
{
    MemoryUserDefaultsStore store;
    {
        SettingsService settings(store);
        QVERIFY(settings.cameraControlValues(cameraA).isEmpty());
        settings.setCameraControlValue(cameraA, QStringLiteral("exposure_auto"), 1);
        settings.setCameraControlValue(cameraA, QStringLiteral("exposure_absolute"), 250);
        // The second write for the same control replaces 250 with 300 and leaves exposure_auto
        // alone.
        settings.setCameraControlValue(cameraA, QStringLiteral("exposure_absolute"), 300);
        settings.setCameraControlValue(cameraB, QStringLiteral("brightness"), -12);
        // 2^40 does not fit in 32 bits, so it shows whether control values keep their full width
        // on the way to the store and back.
        settings.setCameraControlValue(cameraB, QStringLiteral("big"), qint64(1) << 40);
    }

    // Read back by a new service, each camera with only its own changed controls.
    const SettingsService settings(store);
    const CameraControlValues expectedA{{QStringLiteral("exposure_auto"), 1},
                                        {QStringLiteral("exposure_absolute"), 300}};
    const CameraControlValues expectedB{{QStringLiteral("brightness"), -12}, {QStringLiteral("big"), qint64(1) << 40}};
    QCOMPARE(settings.cameraControlValues(cameraA), expectedA);
    QCOMPARE(settings.cameraControlValues(cameraB), expectedB);
    // A camera that never had a value stored reads as an empty set, not as another camera's
    // values.
    QVERIFY(settings.cameraControlValues(QStringLiteral("usb-other")).isEmpty());

    // One compact JSON object per camera, under a key the id cannot break out of.
    QCOMPARE(store.rawValue(Keys::cameraControls(cameraA)).toByteArray(),
             QByteArray(R"({"exposure_absolute":300,"exposure_auto":1})"));
    QVERIFY(Keys::cameraControls(cameraB).startsWith(Keys::cameraControlsGroup + QLatin1Char('/')));
    // The one slash is the separator after the group name. The slash in the id itself has to be
    // encoded, or the count would be 2.
    QCOMPARE(Keys::cameraControls(cameraB).count(QLatin1Char('/')), 1);
    // If only the slash were encoded, as %2F, an id that already contains the text "%2F" would get
    // the same key. The percent sign needs encoding as well, so that two cameras never share a
    // key.
    QVERIFY(Keys::cameraControls(QStringLiteral("a/b")) != Keys::cameraControls(QStringLiteral("a%2Fb")));
}

void TestSettingsService::cameraControlValuesFromOtherWriters_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<CameraControlValues>("expected");

    const CameraControlValues none;
    const CameraControlValues brightness{{QStringLiteral("brightness"), 140}};
    QTest::newRow("text, as a settings file keeps it")
        << QVariant(QStringLiteral(R"({"brightness": 140})")) << brightness;
    QTest::newRow("not JSON") << QVariant(QStringLiteral("garbage")) << none;
    // The brightness entry is complete, but nothing is rescued from JSON that breaks off later.
    QTest::newRow("truncated") << QVariant(QByteArray(R"({"brightness":140,"gain":)")) << none;
    QTest::newRow("an array") << QVariant(QByteArray("[140]")) << none;
    QTest::newRow("a number") << QVariant(QByteArray("140")) << none;
    QTest::newRow("a list") << QVariant(QStringList{QStringLiteral("{}")}) << none;
    // Here the object as a whole is valid, so entries are judged one by one. Text, a fraction,
    // null, an object, a boolean, a number out of range, an empty name and a name with capitals
    // and a blank are dropped, and brightness remains.
    QTest::newRow("bad entries left out")
        << QVariant(QByteArray(R"({"brightness":140,"gain":"high","contrast":1.5,"zoom":null,"focus":{},)"
                               R"("Bad Key":3,"":4,"pan":1e300,"tilt":true})"))
        << brightness;
    // 9007199254740992 is 2^53, up to which a double holds every whole number exactly.
    QTest::newRow("negative and large") << QVariant(QByteArray(R"({"pan_absolute":-36000,"x":9007199254740992})"))
                                        << CameraControlValues{{QStringLiteral("pan_absolute"), -36000},
                                                               {QStringLiteral("x"), qint64(9007199254740992)}};
}

void TestSettingsService::cameraControlValuesFromOtherWriters()
{
    QFETCH(QVariant, stored);
    QFETCH(CameraControlValues, expected);

    MemoryUserDefaultsStore store;
    store.setRawValue(Keys::cameraControls(cameraA), stored);
    SettingsService settings(store);
    QCOMPARE(settings.cameraControlValues(cameraA), expected);

    // A change stores the usable values and the new one, and drops the rest.
    settings.setCameraControlValue(cameraA, QStringLiteral("gain"), 7);
    CameraControlValues changed = expected;
    changed.insert(QStringLiteral("gain"), 7);
    QCOMPARE(settings.cameraControlValues(cameraA), changed);
}

void TestSettingsService::everyChangeNotifiesOnceWhenReadable()
{
    QFETCH(Mutation, prepare);
    QFETCH(Mutation, change);
    QFETCH(Probe, visible);
    QFETCH(QStringList, keys);

    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    prepare(settings);
    // Without this check, a value that was readable from the start would make the checks inside
    // the notice pass for no reason.
    QVERIFY(!visible(settings));
    const QHash<QString, QVariant> before = storedValues(store);

    int notices = 0;
    bool visibleAtEveryNotice = true;
    // No write count is ever -1, so the comparison after the change cannot succeed without a
    // notice.
    int writesAtLastNotice = -1;
    // The handler runs while the setter is still at work. Asking the probe here shows that the new
    // value is readable when listeners hear of the change, not merely after the setter returns.
    connect(&settings, &SettingsService::changed, this, [&] {
        ++notices;
        visibleAtEveryNotice = visibleAtEveryNotice && visible(settings);
        writesAtLastNotice = store.writeCount();
    });

    change(settings);
    QCOMPARE(notices, 1);
    QVERIFY(visibleAtEveryNotice);
    // Nothing more is written after the notice.
    QCOMPARE(writesAtLastNotice, store.writeCount());

    // Only the setting's own keys change.
    const QHash<QString, QVariant> after = storedValues(store);
    for (const QString &key : allKeys()) {
        if (keys.contains(key))
            continue;
        // Presence is compared separately because value() returns an invalid variant both for an
        // absent key and for a key that holds one.
        QVERIFY2(before.contains(key) == after.contains(key), qPrintable(key));
        QVERIFY2(sameRaw(before.value(key), after.value(key)), qPrintable(key));
    }

    // The same value once more is still a change notice.
    change(settings);
    // The setters do not compare with the old value, so a listener has to expect notices where
    // nothing differs.
    QCOMPARE(notices, 2);
    QVERIFY(visibleAtEveryNotice);
    QCOMPARE(writesAtLastNotice, store.writeCount());
}

void TestSettingsService::readsNeverWrite()
{
    MemoryUserDefaultsStore store;
    const SettingsService settings(store);

    // A fresh store first, then one where every value is unusable.
    readEverything(settings);
    QCOMPARE(store.writeCount(), 0);

    // Writing every key directly leaves the service on top of data that did not come from its own
    // setters.
    for (const QString &key : allKeys())
        store.setRawValue(key, QStringLiteral("garbage"));
    const QHash<QString, QVariant> stored = storedValues(store);
    // The direct writes above are left out of this number, so any increase later comes from a
    // getter.
    const int writes = store.writeCount();

    readEverything(settings);
    readEverything(settings);
    QCOMPARE(store.writeCount(), writes);
    // The contents are compared as well as the count, so a value that was altered or removed
    // without being counted as a write would also be found.
    QCOMPARE(storedValues(store), stored);
}

// The notices are direct calls; the application object serves QObject's event machinery.
QTEST_GUILESS_MAIN(TestSettingsService)

#include "tst_SettingsService.moc"
