// SPDX-License-Identifier: MIT
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalKeyboardShortcut.h"
#include "Xdg/QSettingsUserDefaultsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

using Keys = SettingsService::Keys;
using Modifiers = GlobalKeyboardShortcut::Modifiers;

using Mutation = std::function<void(SettingsService &)>;
/// Checks a service of a later run, and the settings file it reads, with QTest macros.
using Verify = std::function<void(const SettingsService &, const QSettings &)>;

Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(Verify)

char *toString(const GlobalKeyboardShortcut &shortcut)
{
    return QTest::toString(QStringLiteral("%1 (key code %2, modifiers %3)")
                               .arg(shortcut.displayString())
                               .arg(shortcut.keyCode())
                               .arg(shortcut.modifiers().rawValue()));
}

namespace {

const GlobalKeyboardShortcut ctrlShiftJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);

const QStringList booleanKeys{Keys::mirrorPreview,
                              Keys::alwaysOnTop,
                              Keys::launchAtLogin,
                              Keys::showMenuBarIcon,
                              Keys::reopenLastSelectedCamera,
                              Keys::showCameraName,
                              Keys::shortcutEnabled,
                              Keys::onboardingCompleted};

/// Every key but selectedCameraID, for which any text is a usable value.
QStringList typedKeys()
{
    return booleanKeys + QStringList{Keys::aspectRatio,         Keys::preferredQuality, Keys::appearance,
                                     Keys::previewCornerRadius, Keys::panelWidth,       Keys::panelHeight,
                                     Keys::keyboardShortcut};
}

/// An INI file in which each key holds value, written as it is.
QByteArray fileWith(const QStringList &keys, const QByteArray &value)
{
    QByteArray content("[General]\n");
    for (const QString &key : keys)
        content += key.toLatin1() + '=' + value + '\n';
    return content;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool setModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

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
}

/// Every setting that writingIntoADamagedFileReplacesIt leaves alone.
void verifyUntouchedDefaults(const SettingsService &settings)
{
    QCOMPARE(settings.mirrorPreview(), true);
    QCOMPARE(settings.launchAtLogin(), false);
    QCOMPARE(settings.showMenuBarIcon(), true);
    QCOMPARE(settings.reopenLastSelectedCamera(), true);
    QCOMPARE(settings.preferredQuality(), PreviewQuality::balanced);
    QCOMPARE(settings.showCameraName(), true);
    QCOMPARE(settings.shortcutEnabled(), true);
    QCOMPARE(settings.appearance(), AppAppearance::system);
    QCOMPARE(settings.previewCornerRadius(), 12.0);
    QCOMPARE(settings.onboardingCompleted(), false);
}

void verifyDefaults(const SettingsService &settings)
{
    verifyUntouchedDefaults(settings);
    QCOMPARE(settings.alwaysOnTop(), false);
    QCOMPARE(settings.aspectRatio(), PreviewAspectRatio::native);
    QCOMPARE(settings.panelSize(), (CGSizeValue{480.0, 360.0}));
    QCOMPARE(settings.selectedCameraID(), std::nullopt);
    QCOMPARE(settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
}

/// The damaged files that both file tests read. A value of several megabytes is slow to rewrite once
/// per setter, so the writing test takes only one of those rows.
void addDamagedFileRows(bool everyHugeValue)
{
    QTest::addColumn<QByteArray>("content");

    const QStringList everyKey = typedKeys() << Keys::selectedCameraID;

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("prose") << QByteArray("Quorvel settings\nmirror the preview: no\nalways on top: yes\n{[(\n");
    QTest::newRow("JSON instead of INI") << QByteArray(
        "{\n  \"mirrorPreview\": false,\n  \"alwaysOnTop\": true,\n  \"panelWidth\": 1000\n}\n");
    QTest::newRow("unclosed section") << QByteArray("[unclosed\nfoo\n=bar\n");
    QTest::newRow("brackets and equals") << QByteArray("[[[\n===\n]]]\n=true\n[\n\"\n");
    QTest::newRow("NUL bytes") << QByteArray(4096, '\0');

    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator(20240117).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("binary garbage") << noise;

    QByteArray utf16("\xff\xfe", 2);
    for (const char c : QByteArray("[General]\nalwaysOnTop=true\npanelWidth=1000\n"))
        utf16 += QByteArray(1, c) + '\0';
    QTest::newRow("UTF-16 text") << utf16;

    // Cut off in the middle of a write by another program.
    QTest::newRow("truncated in the section name") << QByteArray("[Gene");
    QTest::newRow("truncated boolean") << QByteArray("[General]\nalwaysOnTop=tr");
    QTest::newRow("truncated number") << QByteArray("[General]\npanelWidth=1e");
    QTest::newRow("truncated quoted text") << QByteArray("[General]\naspectRatio=\"sixteenNi");
    QTest::newRow("truncated shortcut") << QByteArray(
        "[General]\nkeyboardShortcut=@ByteArray({\\\"characters\\\":\\\"J\\\",\\\"keyCode\\\":44,\\\"modi");

    // Values of the wrong type.
    QTest::newRow("a word") << fileWith(typedKeys(), "banana");
    QTest::newRow("1e400") << fileWith(typedKeys(), "1e400");
    QTest::newRow("-1e400") << fileWith(typedKeys(), "-1e400");
    QTest::newRow("nan") << fileWith(typedKeys(), "nan");
    QTest::newRow("inf") << fileWith(typedKeys(), "inf");
    QTest::newRow("-inf") << fileWith(typedKeys(), "-inf");
    QTest::newRow("number with a unit") << fileWith(typedKeys(), "500px");
    QTest::newRow("decimal comma") << fileWith(everyKey, "12,5");
    QTest::newRow("comma list") << fileWith(everyKey, "a,b");
    QTest::newRow("quoted empty text") << fileWith(typedKeys(), "\"\"");
    QTest::newRow("bytes where text belongs") << fileWith(everyKey, "@ByteArray(sixteenNine)");
    QTest::newRow("invalid variant") << fileWith(everyKey, "@Invalid()");
    QTest::newRow("a size where a number belongs") << fileWith(everyKey, "@Size(1000 800)");

    // Enormous values, as a runaway writer might leave them.
    const QByteArray letters(3 * 1024 * 1024, 'x');
    const QByteArray digits(3 * 1024 * 1024, '9');
    QTest::newRow("several MB of letters as a boolean") << fileWith({Keys::mirrorPreview}, letters);
    if (everyHugeValue) {
        QTest::newRow("several MB of letters as an enumeration") << fileWith({Keys::appearance}, letters);
        QTest::newRow("several MB of digits as a number") << fileWith({Keys::previewCornerRadius}, digits);
        QTest::newRow("several MB of digits as a panel width") << fileWith({Keys::panelWidth}, digits);
        QTest::newRow("several MB of digits as a shortcut") << fileWith({Keys::keyboardShortcut}, digits);
    }

    QTest::newRow("wrong letter case") << QByteArray(
        "[General]\naspectRatio=SixteenNine\npreferredQuality=HIGH\nappearance=Dark\n");
    QTest::newRow("booleans as other words")
        << QByteArray("[General]\nalwaysOnTop=yes\nmirrorPreview=no\nonboardingCompleted=on\nlaunchAtLogin=1\n"
                      "showMenuBarIcon=0\n");
    QTest::newRow("keys in another letter case") << QByteArray("[General]\nAlwaysOnTop=true\nPANELWIDTH=1000\n");
    QTest::newRow("keys in another section")
        << QByteArray("[Quorvel]\nalwaysOnTop=true\npanelWidth=1000\naspectRatio=square\n");
    QTest::newRow("unsupported shortcut")
        << QByteArray("[General]\nkeyboardShortcut=@ByteArray({\\\"characters\\\":\\\"J\\\",\\\"keyCode\\\":44,"
                      "\\\"modifiers\\\":8})\n");
    QTest::newRow("shortcut with a fractional key code")
        << QByteArray("[General]\nkeyboardShortcut=@ByteArray({\\\"characters\\\":\\\"J\\\",\\\"keyCode\\\":44.5,"
                      "\\\"modifiers\\\":4})\n");
}

} // namespace

class TestQSettingsUserDefaultsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void defaultFilePath_data();
    void defaultFilePath();
    void readingCreatesNoFile();

    void valuesSurviveARestart_data();
    void valuesSurviveARestart();

    void damagedFileReadsAsDefaults_data();
    void damagedFileReadsAsDefaults();
    void writingIntoADamagedFileReplacesIt_data();
    void writingIntoADamagedFileReplacesIt();

private:
    QString configFile() const { return m_dir->path() + QStringLiteral("/quorvel/quorvel.conf"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<QByteArray> m_savedConfigHome;
    std::optional<QByteArray> m_savedHome;
};

void TestQSettingsUserDefaultsStore::initTestCase()
{
    if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    if (qEnvironmentVariableIsSet("HOME"))
        m_savedHome = qgetenv("HOME");
}

void TestQSettingsUserDefaultsStore::init()
{
    // A fresh configuration directory for each row, with nothing in it: not even "quorvel".
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    QCOMPARE(QSettingsUserDefaultsStore::defaultFilePath(), configFile());
}

void TestQSettingsUserDefaultsStore::cleanup()
{
    m_dir.reset();
}

void TestQSettingsUserDefaultsStore::cleanupTestCase()
{
    const auto restore = [](const char *name, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    };
    restore("XDG_CONFIG_HOME", m_savedConfigHome);
    restore("HOME", m_savedHome);
}

void TestQSettingsUserDefaultsStore::defaultFilePath_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected");

    const QString fromHome = QStringLiteral("home/.config/quorvel/quorvel.conf");

    QTest::newRow("XDG_CONFIG_HOME set") << true << QByteArray("<dir>") << QStringLiteral("quorvel/quorvel.conf");
    QTest::newRow("XDG_CONFIG_HOME unset") << false << QByteArray() << fromHome;
    QTest::newRow("XDG_CONFIG_HOME empty") << true << QByteArray() << fromHome;
    // A relative path is no configuration directory at all: the file would move with the working
    // directory of each launch.
    QTest::newRow("XDG_CONFIG_HOME relative") << true << QByteArray("relative/config") << fromHome;
}

void TestQSettingsUserDefaultsStore::defaultFilePath()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);

    const QString home = m_dir->path() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    if (!set)
        qunsetenv("XDG_CONFIG_HOME");
    else if (configHome == "<dir>")
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    else
        qputenv("XDG_CONFIG_HOME", configHome);

    const QString path = QSettingsUserDefaultsStore::defaultFilePath();
    QCOMPARE(path, m_dir->path() + QLatin1Char('/') + expected);
    QCOMPARE(QSettingsUserDefaultsStore().filePath(), path);
}

void TestQSettingsUserDefaultsStore::readingCreatesNoFile()
{
    {
        QSettingsUserDefaultsStore store;
        const SettingsService settings(store);
        verifyDefaults(settings);
        if (QTest::currentTestFailed())
            return;
        readEverything(settings);
    }
    // The registered fallbacks live in memory only.
    QVERIFY(!QFileInfo::exists(configFile()));
    QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("/quorvel")));
}

void TestQSettingsUserDefaultsStore::valuesSurviveARestart_data()
{
    QTest::addColumn<Mutation>("change");
    QTest::addColumn<Verify>("verify");
    QTest::addColumn<QStringList>("keysInFile");

    QTest::newRow("booleans") << Mutation([](SettingsService &s) {
        s.setMirrorPreview(false);
        s.setAlwaysOnTop(true);
        s.setLaunchAtLogin(true);
        s.setShowMenuBarIcon(false);
        s.setReopenLastSelectedCamera(false);
        s.setShowCameraName(false);
        s.setShortcutEnabled(false);
        s.setOnboardingCompleted(true);
    }) << Verify([](const SettingsService &s, const QSettings &) {
        QCOMPARE(s.mirrorPreview(), false);
        QCOMPARE(s.alwaysOnTop(), true);
        QCOMPARE(s.launchAtLogin(), true);
        QCOMPARE(s.showMenuBarIcon(), false);
        QCOMPARE(s.reopenLastSelectedCamera(), false);
        QCOMPARE(s.showCameraName(), false);
        QCOMPARE(s.shortcutEnabled(), false);
        QCOMPARE(s.onboardingCompleted(), true);
    }) << booleanKeys;

    QTest::newRow("booleans written back to their defaults") << Mutation([](SettingsService &s) {
        s.setMirrorPreview(false);
        s.setMirrorPreview(true);
        s.setAlwaysOnTop(true);
        s.setAlwaysOnTop(false);
    }) << Verify([](const SettingsService &s, const QSettings &) {
        QCOMPARE(s.mirrorPreview(), true);
        QCOMPARE(s.alwaysOnTop(), false);
    }) << QStringList{Keys::mirrorPreview, Keys::alwaysOnTop};

    QTest::newRow("enumerations") << Mutation([](SettingsService &s) {
        s.setAspectRatio(PreviewAspectRatio::sixteenNine);
        s.setPreferredQuality(PreviewQuality::efficient);
        s.setAppearance(AppAppearance::light);
    }) << Verify([](const SettingsService &s, const QSettings &file) {
        QCOMPARE(s.aspectRatio(), PreviewAspectRatio::sixteenNine);
        QCOMPARE(s.preferredQuality(), PreviewQuality::efficient);
        QCOMPARE(s.appearance(), AppAppearance::light);
        // Stored as the raw value, which other versions of the application read.
        QCOMPARE(file.value(Keys::aspectRatio), QVariant(QStringLiteral("sixteenNine")));
    }) << QStringList{Keys::aspectRatio, Keys::preferredQuality, Keys::appearance};

    QTest::newRow("corner radius, to the last bit")
        << Mutation([](SettingsService &s) { s.setPreviewCornerRadius(0.1 + 0.2); })
        << Verify([](const SettingsService &s, const QSettings &) { QVERIFY(s.previewCornerRadius() == 0.1 + 0.2); })
        << QStringList{Keys::previewCornerRadius};

    QTest::newRow("corner radius clamped") << Mutation([](SettingsService &s) { s.setPreviewCornerRadius(40.0); })
                                           << Verify([](const SettingsService &s, const QSettings &file) {
                                                  QCOMPARE(s.previewCornerRadius(), 28.0);
                                                  QCOMPARE(file.value(Keys::previewCornerRadius).toDouble(), 28.0);
                                              })
                                           << QStringList{Keys::previewCornerRadius};

    QTest::newRow("panel size, to the last bit") << Mutation([](SettingsService &s) {
        s.setPanelSize({1234.5678901234567, 987.25});
    }) << Verify([](const SettingsService &s, const QSettings &) {
        QVERIFY(s.panelSize() == (CGSizeValue{1234.5678901234567, 987.25}));
    }) << QStringList{Keys::panelWidth, Keys::panelHeight};

    QTest::newRow("panel size below the minimum") << Mutation([](SettingsService &s) {
        s.setPanelSize({200.0, 100.0});
    }) << Verify([](const SettingsService &s, const QSettings &file) {
        QCOMPARE(s.panelSize(), (CGSizeValue{320.0, 240.0}));
        QCOMPARE(file.value(Keys::panelWidth).toDouble(), 320.0);
        QCOMPARE(file.value(Keys::panelHeight).toDouble(), 240.0);
    }) << QStringList{Keys::panelWidth, Keys::panelHeight};

    // Camera identifiers come from udev, libcamera and PipeWire; any text must come back unchanged.
    const std::pair<const char *, QString> cameraIDs[] = {
        {"udev serial", QStringLiteral("usb-046d_HD_Pro_Webcam_C920_8E3A1B2F-video-index0")},
        {"udev path with a comma", QStringLiteral("platform-xhci-hcd.1.auto-usb-0:1:1.0,video-index0")},
        {"libcamera id", QStringLiteral("/base/soc/i2c0mux/i2c@1/imx219@10")},
        {"blanks at both ends", QStringLiteral("  padded camera  ")},
        {"looks like a stored value", QStringLiteral("@ByteArray(usb-0001)")},
        {"INI punctuation", QStringLiteral("quote \" backslash \\ semicolon ; equals = hash # bracket [")},
        {"line break and tab", QStringLiteral("line\nbreak\tand tab")},
        {"non-Latin", QStringLiteral("Камера Ü 📷")},
        {"a boolean's text", QStringLiteral("true")},
        {"a number's text", QStringLiteral("12")},
        {"empty", QStringLiteral("")},
    };
    for (const auto &[label, id] : cameraIDs) {
        QTest::addRow("selectedCameraID, %s", label) << Mutation([id = id](SettingsService &s) {
            s.setSelectedCameraID(id);
        }) << Verify([id = id](const SettingsService &s, const QSettings &) {
            QCOMPARE(s.selectedCameraID(), std::optional<QString>(id));
        }) << QStringList{Keys::selectedCameraID};
    }

    QTest::newRow("selectedCameraID removed") << Mutation([](SettingsService &s) {
        s.setSelectedCameraID(QStringLiteral("usb-0001"));
        s.setSelectedCameraID(std::nullopt);
    }) << Verify([](const SettingsService &s, const QSettings &) { QCOMPARE(s.selectedCameraID(), std::nullopt); })
                                              << QStringList{};

    QTest::newRow("keyboard shortcut") << Mutation([](SettingsService &s) { s.setKeyboardShortcut(ctrlShiftJ); })
                                       << Verify([](const SettingsService &s, const QSettings &file) {
                                              QCOMPARE(s.keyboardShortcut(), ctrlShiftJ);
                                              // Kept as data, in the JSON form.
                                              const QVariant stored = file.value(Keys::keyboardShortcut);
                                              QCOMPARE(stored.metaType(), QMetaType::fromType<QByteArray>());
                                              QCOMPARE(GlobalKeyboardShortcut::fromJson(stored.toByteArray()),
                                                       std::optional<GlobalKeyboardShortcut>(ctrlShiftJ));
                                          })
                                       << QStringList{Keys::keyboardShortcut};

    const GlobalKeyboardShortcut cyrillic(44, QStringLiteral("Л"), Modifiers::control | Modifiers::option);
    const GlobalKeyboardShortcut highBits(44, QStringLiteral("J"), Modifiers(qint64(1) << 62 | 4));
    for (const GlobalKeyboardShortcut &shortcut : {cyrillic, highBits}) {
        QTest::addRow("keyboard shortcut %s, modifiers %lld", qPrintable(shortcut.characters()),
                      shortcut.modifiers().rawValue())
            << Mutation([shortcut](SettingsService &s) { s.setKeyboardShortcut(shortcut); })
            << Verify([shortcut](const SettingsService &s, const QSettings &) {
                   QCOMPARE(s.keyboardShortcut(), shortcut);
               })
            << QStringList{Keys::keyboardShortcut};
    }

    QTest::newRow("default shortcut restored") << Mutation([](SettingsService &s) {
        s.setKeyboardShortcut(ctrlShiftJ);
        s.restoreDefaultShortcut();
    }) << Verify([](const SettingsService &s, const QSettings &file) {
        QCOMPARE(s.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
        QCOMPARE(file.value(Keys::keyboardShortcut).toByteArray(), GlobalKeyboardShortcut::defaultShortcut().toJson());
    }) << QStringList{Keys::keyboardShortcut};

    QTest::newRow("every setting") << Mutation([](SettingsService &s) {
        s.setMirrorPreview(false);
        s.setAspectRatio(PreviewAspectRatio::square);
        s.setAlwaysOnTop(true);
        s.setLaunchAtLogin(true);
        s.setShowMenuBarIcon(false);
        s.setReopenLastSelectedCamera(false);
        s.setPreferredQuality(PreviewQuality::high);
        s.setShowCameraName(false);
        s.setShortcutEnabled(false);
        s.setAppearance(AppAppearance::dark);
        s.setPreviewCornerRadius(4.5);
        s.setOnboardingCompleted(true);
        s.setPanelSize({640.0, 480.0});
        s.setSelectedCameraID(QStringLiteral("usb-0002"));
        s.setKeyboardShortcut(ctrlShiftJ);
    }) << Verify([](const SettingsService &s, const QSettings &) {
        QCOMPARE(s.mirrorPreview(), false);
        QCOMPARE(s.aspectRatio(), PreviewAspectRatio::square);
        QCOMPARE(s.alwaysOnTop(), true);
        QCOMPARE(s.launchAtLogin(), true);
        QCOMPARE(s.showMenuBarIcon(), false);
        QCOMPARE(s.reopenLastSelectedCamera(), false);
        QCOMPARE(s.preferredQuality(), PreviewQuality::high);
        QCOMPARE(s.showCameraName(), false);
        QCOMPARE(s.shortcutEnabled(), false);
        QCOMPARE(s.appearance(), AppAppearance::dark);
        QCOMPARE(s.previewCornerRadius(), 4.5);
        QCOMPARE(s.onboardingCompleted(), true);
        QCOMPARE(s.panelSize(), (CGSizeValue{640.0, 480.0}));
        QCOMPARE(s.selectedCameraID(), std::optional<QString>(QStringLiteral("usb-0002")));
        QCOMPARE(s.keyboardShortcut(), ctrlShiftJ);
    }) << (typedKeys() << Keys::selectedCameraID);
}

void TestQSettingsUserDefaultsStore::valuesSurviveARestart()
{
    QFETCH(Mutation, change);
    QFETCH(Verify, verify);
    QFETCH(QStringList, keysInFile);

    const QString path = configFile();
    const QString snapshot = m_dir->filePath(QStringLiteral("snapshot.conf"));
    {
        QSettingsUserDefaultsStore store;
        QCOMPARE(store.filePath(), path);
        SettingsService settings(store);
        // What is on disk at each notice: each write must have reached the file by then.
        connect(&settings, &SettingsService::changed, this, [&] {
            QFile::remove(snapshot);
            QFile::copy(path, snapshot);
        });
        change(settings);
    }
    QVERIFY(QFileInfo::exists(path));

    // The next run, in the same place.
    {
        QSettingsUserDefaultsStore store;
        const SettingsService settings(store);
        const QSettings file(path, QSettings::IniFormat);
        verify(settings, file);
        if (QTest::currentTestFailed())
            return;
    }

    // The copy taken at the last notice has never been opened, so nothing this process keeps in
    // memory about the settings file can stand in for what was really written.
    QVERIFY(QFileInfo::exists(snapshot));
    QSettingsUserDefaultsStore store(snapshot);
    const SettingsService settings(store);
    const QSettings file(snapshot, QSettings::IniFormat);
    verify(settings, file);
    if (QTest::currentTestFailed())
        return;
    // Exactly the written keys: registered fallbacks stay out of the file.
    QCOMPARE(sorted(file.allKeys()), sorted(keysInFile));
}

void TestQSettingsUserDefaultsStore::damagedFileReadsAsDefaults_data()
{
    addDamagedFileRows(true);
}

void TestQSettingsUserDefaultsStore::damagedFileReadsAsDefaults()
{
    QFETCH(QByteArray, content);

    const QString path = configFile();
    QVERIFY(writeFile(path, content));
    const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc());
    QVERIFY(setModificationTime(path, written));

    {
        QSettingsUserDefaultsStore store;
        const SettingsService settings(store);
        verifyDefaults(settings);
        if (QTest::currentTestFailed())
            return;
        readEverything(settings);
    }

    // Left exactly as it was: not rewritten, not even with the same bytes.
    QVERIFY(readFile(path) == content);
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), written);
}

void TestQSettingsUserDefaultsStore::writingIntoADamagedFileReplacesIt_data()
{
    addDamagedFileRows(false);
}

void TestQSettingsUserDefaultsStore::writingIntoADamagedFileReplacesIt()
{
    QFETCH(QByteArray, content);

    const QString path = configFile();
    QVERIFY(writeFile(path, content));
    {
        QSettingsUserDefaultsStore store;
        SettingsService settings(store);
        settings.setAlwaysOnTop(true);
        settings.setAspectRatio(PreviewAspectRatio::square);
        settings.setPanelSize({800.0, 600.0});
        settings.setSelectedCameraID(QStringLiteral("usb-0003"));
        settings.setKeyboardShortcut(ctrlShiftJ);
    }
    QVERIFY(readFile(path) != content);

    // Read from a copy, so that only what reached the disk counts.
    const QString copy = m_dir->filePath(QStringLiteral("copy.conf"));
    QVERIFY(QFile::copy(path, copy));
    QSettingsUserDefaultsStore store(copy);
    const SettingsService settings(store);
    QCOMPARE(settings.alwaysOnTop(), true);
    QCOMPARE(settings.aspectRatio(), PreviewAspectRatio::square);
    QCOMPARE(settings.panelSize(), (CGSizeValue{800.0, 600.0}));
    QCOMPARE(settings.selectedCameraID(), std::optional<QString>(QStringLiteral("usb-0003")));
    QCOMPARE(settings.keyboardShortcut(), ctrlShiftJ);
    // Whatever else the damaged file held still reads as the fallbacks.
    verifyUntouchedDefaults(settings);
}

QTEST_GUILESS_MAIN(TestQSettingsUserDefaultsStore)

#include "tst_QSettingsUserDefaultsStore.moc"
