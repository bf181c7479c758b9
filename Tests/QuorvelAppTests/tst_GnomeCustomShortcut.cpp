// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"
#include "Desktop/GnomeCustomShortcut.h"
#include "Desktop/ShortcutTrigger.h"
#include "Settings/KeyboardSettingsView.h"

#include "AppTestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gio/gio.h>

#include <memory>

// GNOME's custom shortcuts, written through GSettings' memory backend: ctest runs this with
// GSETTINGS_BACKEND=memory and the installed media-keys schemas compiled into a directory of the
// build (see Wayland.cmake), so nothing reaches the user's dconf database. A second run, with no
// schemas to be found, checks that the installer then stays away.

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;
using Result = CustomShortcutInstalling::Result;

// Drives GnomeCustomShortcut against GSettings and compares the stored keys with the expected
// ones. A shortcut has two halves, a path in the media-keys list and the name, command and binding
// kept under that path; the helpers write them separately so that a test can build mismatched
// states. Tests prepare state with store() and setListedPaths(), run install(), then read back
// through listedPaths() and stored(). The settings and the desktop variable outlive a single test,
// so init() puts both back before each one. Accelerator spelling and command quoting are checked
// on their own from tables, and the last test goes through the settings page instead of calling
// the installer itself.
constexpr const char *listSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char *bindingSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// Ends in a slash because GSettings takes only paths that begin and end with one and have no two
// slashes in a row. customPath() adds the rest, including the closing slash.
const QString prefix = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
const QString program = QStringLiteral("/usr/bin/quorvel");
const QStringList toggle{QStringLiteral("--toggle")};
// Expected to be stored as <Control><Shift>j, the binding in `ours`; the two must change together.
const GlobalKeyboardShortcut controlShiftJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);

// Lets unique_ptr drop the GObject reference that g_settings_new() hands over. unique_ptr skips
// its deleter when empty, so g_object_unref() is not called with null.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;

// g_settings_new() aborts the process when a schema is not installed, so this looks the schemas up
// first, which merely returns null for a missing one. Both are needed: one for the list, one for
// the entries.
bool schemasVisible()
{
    // Null when GLib finds no compiled schemas at all, which counts as not visible.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    for (const char *id : {listSchema, bindingSchema}) {
        GSettingsSchema *schema = g_settings_schema_source_lookup(source, id, TRUE);
        if (!schema)
            return false;
        // The lookup returned a reference of its own; the schema was wanted only as proof that it
        // exists.
        g_settings_schema_unref(schema);
    }
    return true;
}

// customPath(2) gives the prefix followed by "custom2/".
QString customPath(int index)
{
    return prefix + QStringLiteral("custom%1/").arg(index);
}

SettingsPtr listSettings()
{
    return SettingsPtr(g_settings_new(listSchema));
}

// The binding schema has no fixed path, so the caller names the entry to open. The temporary UTF-8
// bytes live until the end of the full expression, long enough for the call.
SettingsPtr bindingSettings(const QString &path)
{
    return SettingsPtr(g_settings_new_with_path(bindingSchema, path.toUtf8().constData()));
}

QStringList listedPaths()
{
    // Returns a newly allocated array ended by a null pointer. The temporary settings object lasts
    // until the call is over, and the strings belong to this function, which copies them before
    // freeing the array.
    gchar **paths = g_settings_get_strv(listSettings().get(), "custom-keybindings");
    QStringList result;
    for (gchar **path = paths; *path; ++path)
        result.append(QString::fromUtf8(*path));
    g_strfreev(paths);
    return result;
}

void setListedPaths(const QStringList &paths)
{
    // These byte arrays own the text, while `strings` merely borrows pointers into them, so they
    // must stay alive and unchanged until the list has been set.
    QList<QByteArray> utf8;
    for (const QString &path : paths)
        utf8.append(path.toUtf8());
    std::vector<const gchar *> strings;
    for (const QByteArray &path : std::as_const(utf8))
        strings.push_back(path.constData());
    // GSettings finds the end of the array by this null. With no paths the array is the null
    // alone, which stores an empty list.
    strings.push_back(nullptr);
    g_settings_set_strv(listSettings().get(), "custom-keybindings", strings.data());
}

/// A custom shortcut as GNOME keeps it.
struct Stored {
    QString name;
    QString command;
    QString binding;
    // Compares all three fields, so one QCOMPARE on a Stored covers name, command and binding.
    friend bool operator==(const Stored &, const Stored &) = default;
};

// Reads the entry whether or not the list names it. A key that was never written yields the
// default from the schema.
Stored stored(const QString &path)
{
    const SettingsPtr settings = bindingSettings(path);
    const auto read = [&](const char *key) {
        gchar *value = g_settings_get_string(settings.get(), key);
        const QString text = QString::fromUtf8(value);
        g_free(value);
        return text;
    };
    return {read("name"), read("command"), read("binding")};
}

// Leaves the list alone, so an entry written here stays unlisted until setListedPaths() names its
// path.
void store(const QString &path, const Stored &values)
{
    const SettingsPtr settings = bindingSettings(path);
    g_settings_set_string(settings.get(), "name", values.name.toUtf8().constData());
    g_settings_set_string(settings.get(), "command", values.command.toUtf8().constData());
    g_settings_set_string(settings.get(), "binding", values.binding.toUtf8().constData());
}

/// Installs and waits for the answer, which comes on the GUI thread.
std::optional<Result> install(GnomeCustomShortcut &installer, const GlobalKeyboardShortcut &shortcut)
{
    std::optional<Result> answer;
    installer.install({QStringLiteral("Show or hide the Quorvel preview"), shortcut, program, toggle},
                      [&answer](Result result) { answer = result; });
    // Runs the event loop until the callback has filled in the answer. After ten seconds without
    // one the result is empty, which equals no Result, so the caller's comparison fails instead of
    // hanging.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
        return std::nullopt;
    return answer;
}

const Stored terminal{QStringLiteral("Terminal"), QStringLiteral("gnome-terminal"), QStringLiteral("<Control><Alt>t")};
// What install() with controlShiftJ must leave behind: the same name it passes, then program and
// toggle joined without quotes, as this path needs none.
const Stored ours{QStringLiteral("Show or hide the Quorvel preview"), QStringLiteral("/usr/bin/quorvel --toggle"),
                  QStringLiteral("<Control><Shift>j")};

} // namespace

Q_DECLARE_METATYPE(Stored)

class tst_GnomeCustomShortcut final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void availableOnlyOnGnomeWithTheSchemas_data();
    void availableOnlyOnGnomeWithTheSchemas();
    void acceleratorIsGnomesSpelling_data();
    void acceleratorIsGnomesSpelling();
    void commandLineParsesBackToTheWords_data();
    void commandLineParsesBackToTheWords();
    void addsABindingBesideTheUsersOwn();
    void changesOnlyTheBindingThatRunsTheCommand_data();
    void changesOnlyTheBindingThatRunsTheCommand();
    void installingAgainChangesTheSameBinding();
    void unusableListEntriesAreLeftAlone();
    void keyboardPageAddsTheShortcut();

private:
    void requireSchemas() const;
    std::unique_ptr<GnomeCustomShortcut> gnomeInstaller() const;
};

void tst_GnomeCustomShortcut::initTestCase()
{
    // A critical warning means GSettings was handed a path or a schema it refuses.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
    // Checked before a test writes anything: when initTestCase() fails, Qt Test runs none of the
    // test functions.
    QCOMPARE(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("memory"));
}

// Runs before each test function and before each row of a table. The desktop variable is set again
// because the availability test changes or removes it.
void tst_GnomeCustomShortcut::init()
{
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    // Without the schemas the calls below would abort the process, and there is nothing to reset.
    if (!schemasVisible())
        return;
    setListedPaths({});
    // Covers custom0 to custom7. Emptying the list does not clear the entries, so their keys are
    // reset one by one; a test that writes to a higher index must extend this range.
    for (int index = 0; index < 8; ++index) {
        const SettingsPtr settings = bindingSettings(customPath(index));
        for (const char *key : {"name", "command", "binding"})
            g_settings_reset(settings.get(), key);
    }
}

void tst_GnomeCustomShortcut::requireSchemas() const
{
    if (!schemasVisible())
        QSKIP("the media-keys schemas are not installed (gnome-settings-daemon-common)");
}

// Relies on init() having named GNOME as the desktop. Returns null when the installer is
// unavailable, so callers verify the pointer before using it. The move is needed because a
// unique_ptr cannot be copied into the result of the conditional.
std::unique_ptr<GnomeCustomShortcut> tst_GnomeCustomShortcut::gnomeInstaller() const
{
    auto installer = std::make_unique<GnomeCustomShortcut>();
    return installer->isAvailable() ? std::move(installer) : nullptr;
}

void tst_GnomeCustomShortcut::availableOnlyOnGnomeWithTheSchemas_data()
{
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("gnome");

    // The rows expect the variable to be read as names separated by colons, each compared whole
    // and without regard to case: "ubuntu:GNOME" matches through its second name, "NotGNOMEAtAll"
    // does not.
    QTest::newRow("GNOME") << QByteArray("GNOME") << true;
    QTest::newRow("Ubuntu's GNOME") << QByteArray("ubuntu:GNOME") << true;
    QTest::newRow("GNOME Classic") << QByteArray("GNOME-Classic:GNOME") << true;
    QTest::newRow("written in lower case") << QByteArray("gnome") << true;
    QTest::newRow("KDE") << QByteArray("KDE") << false;
    QTest::newRow("a name that only contains it") << QByteArray("NotGNOMEAtAll") << false;
    QTest::newRow("no desktop named") << QByteArray() << false;
}

void tst_GnomeCustomShortcut::availableOnlyOnGnomeWithTheSchemas()
{
    QFETCH(QByteArray, desktop);
    QFETCH(bool, gnome);
    // The row without a name stands for an unset variable, not for one set to empty text.
    if (desktop.isEmpty())
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);

    const GnomeCustomShortcut installer;
    // Both conditions must hold, so the same table serves with and without schemas: the "GNOME"
    // row expects true with them and false without.
    QCOMPARE(installer.isAvailable(), gnome && schemasVisible());
    QCOMPARE(installer.settingsName(), QStringLiteral("GNOME Settings"));

    if (!installer.isAvailable()) {
        // Asked anyway, it changes nothing and says so, later, as it always answers.
        GnomeCustomShortcut unavailable;
        std::optional<Result> answer;
        unavailable.install({QStringLiteral("name"), controlShiftJ, program, toggle},
                            [&answer](Result result) { answer = result; });
        // The callback must not run inside install(). QTRY_COMPARE then runs the event loop until
        // the answer arrives.
        QVERIFY(!answer);
        QTRY_COMPARE(answer, std::optional<Result>(Result::failed));
        // The list can be opened only when its schema exists.
        if (schemasVisible())
            QVERIFY(listedPaths().isEmpty());
    }
}

void tst_GnomeCustomShortcut::acceleratorIsGnomesSpelling_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("accelerator");

    // Raw values, because the column holds qint64; the test turns them back into Modifiers.
    const qint64 control = Modifiers::control.rawValue();
    const qint64 option = Modifiers::option.rawValue();
    const qint64 shift = Modifiers::shift.rawValue();
    const qint64 super = Modifiers::command.rawValue();
    QTest::newRow("the default") << 45u << QStringLiteral("K") << (control | option | super)
                                 << QStringLiteral("<Control><Alt><Super>k");
    // The modifiers are combined in reverse here, which gives the same bits; the order in the text
    // must come from gnomeAccelerator().
    QTest::newRow("all four, in table order") << 44u << QStringLiteral("J") << (super | shift | option | control)
                                              << QStringLiteral("<Control><Alt><Shift><Super>j");
    QTest::newRow("a digit") << 10u << QStringLiteral("1") << (option | super) << QStringLiteral("<Alt><Super>1");
    QTest::newRow("punctuation") << 59u << QStringLiteral(",") << (control | option)
                                 << QStringLiteral("<Control><Alt>comma");
    QTest::newRow("a backslash") << 51u << QStringLiteral("\\") << control << QStringLiteral("<Control>backslash");
    // The app's own key names have to be translated: SPACE becomes space, and PGUP below becomes
    // Page_Up.
    QTest::newRow("space") << 65u << QStringLiteral("SPACE") << super << QStringLiteral("<Super>space");
    QTest::newRow("a function key") << 71u << QStringLiteral("F5") << (control | option)
                                    << QStringLiteral("<Control><Alt>F5");
    QTest::newRow("page up") << 112u << QStringLiteral("PGUP") << control << QStringLiteral("<Control>Page_Up");
    // No keysym name here: the key code, which GNOME reads as the key in that place.
    QTest::newRow("a Cyrillic layout") << 45u << QStringLiteral("Л") << (control | option)
                                       << QStringLiteral("<Control><Alt>0x2d");
    // Falls back to the key code in hexadecimal: 172 is 10 * 16 + 12, hence 0xac.
    QTest::newRow("a media key") << 172u << QStringLiteral("MEDIA PLAY") << super << QStringLiteral("<Super>0xac");
    // X keysyms stop at F35, so this name falls back to its code as well: 200 is 0xc8.
    QTest::newRow("F36 is no keysym") << 200u << QStringLiteral("F36") << super << QStringLiteral("<Super>0xc8");
}

void tst_GnomeCustomShortcut::acceleratorIsGnomesSpelling()
{
    QFETCH(quint32, keyCode);
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);
    QFETCH(QString, accelerator);
    QCOMPARE(ShortcutTrigger::gnomeAccelerator(GlobalKeyboardShortcut(keyCode, characters, Modifiers(modifiers))),
             accelerator);
}

void tst_GnomeCustomShortcut::commandLineParsesBackToTheWords_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a plain path") << QStringLiteral("/usr/bin/quorvel") << QStringLiteral("/usr/bin/quorvel --toggle");
    QTest::newRow("a space") << QStringLiteral("/home/a b/quorvel") << QStringLiteral("'/home/a b/quorvel' --toggle");
    // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped
    // quote and opens again: it's becomes 'it'\''s'.
    QTest::newRow("a quote") << QStringLiteral("/opt/it's/quorvel")
                             << QStringLiteral("'/opt/it'\\''s/quorvel' --toggle");
    // Inside single quotes the dollar sign and the semicolon are plain text, so nothing is
    // expanded or split off.
    QTest::newRow("shell characters") << QStringLiteral("/opt/$HOME;rm/quorvel")
                                      << QStringLiteral("'/opt/$HOME;rm/quorvel' --toggle");
    QTest::newRow("not ASCII") << QStringLiteral("/home/jürgen/quorvel")
                               << QStringLiteral("'/home/jürgen/quorvel' --toggle");
}

void tst_GnomeCustomShortcut::commandLineParsesBackToTheWords()
{
    QFETCH(QString, program);
    QFETCH(QString, expected);
    const QString line = GnomeCustomShortcut::commandLine(program, toggle);
    QCOMPARE(line, expected);

    // GNOME splits the command with GLib's shell rules.
    gchar **words = nullptr;
    // Splits words and removes quotes without expanding variables, so $HOME comes back as written.
    // The array is allocated only on success, and QVERIFY leaves before the loop on failure.
    QVERIFY(g_shell_parse_argv(line.toUtf8().constData(), nullptr, &words, nullptr));
    QStringList parsed;
    for (gchar **word = words; *word; ++word)
        parsed.append(QString::fromUtf8(*word));
    g_strfreev(words);
    QCOMPARE(parsed, QStringList{program} + toggle);
}

void tst_GnomeCustomShortcut::addsABindingBesideTheUsersOwn()
{
    requireSchemas();
    // The user's own shortcut, listed; and one GNOME Settings left behind, unlisted but not empty.
    store(customPath(0), terminal);
    const Stored leftBehind{QStringLiteral("Old"), QStringLiteral("xeyes"), QStringLiteral("<Super>e")};
    // custom1 now holds values but is not in the list. A search that looked at the list alone
    // would take it for free and overwrite it.
    store(customPath(1), leftBehind);
    setListedPaths({customPath(0)});
    const std::unique_ptr<GnomeCustomShortcut> installer = gnomeInstaller();
    QVERIFY(installer);

    QCOMPARE(install(*installer, controlShiftJ), std::optional<Result>(Result::added));

    // custom0 is listed and custom1 is not empty, so custom2 is the first free place, appended
    // after the user's entry.
    QCOMPARE(listedPaths(), (QStringList{customPath(0), customPath(2)}));
    QCOMPARE(stored(customPath(2)), ours);
    QCOMPARE(stored(customPath(0)), terminal);
    QCOMPARE(stored(customPath(1)), leftBehind);
}

void tst_GnomeCustomShortcut::changesOnlyTheBindingThatRunsTheCommand_data()
{
    QTest::addColumn<QString>("existingCommand");

    // The rows expect a match on the program's file name together with its arguments, whatever the
    // directory or quoting.
    QTest::newRow("made here before") << QStringLiteral("/usr/bin/quorvel --toggle");
    QTest::newRow("made before the program moved") << QStringLiteral("'/home/me/old build/quorvel' --toggle");
    QTest::newRow("written by hand, found on the path") << QStringLiteral("quorvel --toggle");
}

void tst_GnomeCustomShortcut::changesOnlyTheBindingThatRunsTheCommand()
{
    QFETCH(QString, existingCommand);
    requireSchemas();
    // Near misses, which are the user's: another option, another program of a similar name.
    const Stored launch{QStringLiteral("Quorvel"), QStringLiteral("quorvel"), QStringLiteral("<Super>q")};
    const Stored helper{QStringLiteral("Helper"), QStringLiteral("/usr/bin/quorvel-helper --toggle"),
                        QStringLiteral("<Super>h")};
    const Stored existing{QStringLiteral("Camera"), existingCommand, QStringLiteral("<Super>c")};
    store(customPath(0), launch);
    store(customPath(1), helper);
    // Leaves custom2 and custom3 unused, so the match has to be found through the listed paths and
    // not by counting up from zero.
    store(customPath(4), existing);
    store(customPath(5), terminal);
    const QStringList listed{customPath(0), customPath(1), customPath(4), customPath(5)};
    setListedPaths(listed);
    const std::unique_ptr<GnomeCustomShortcut> installer = gnomeInstaller();
    QVERIFY(installer);

    QCOMPARE(install(*installer, controlShiftJ), std::optional<Result>(Result::updated));

    // An update rewrites the entry in place; the list keeps its members and their order.
    QCOMPARE(listedPaths(), listed);
    // Named and pointed at this program afresh, with the new combination.
    QCOMPARE(stored(customPath(4)), ours);
    QCOMPARE(stored(customPath(0)), launch);
    QCOMPARE(stored(customPath(1)), helper);
    QCOMPARE(stored(customPath(5)), terminal);
}

void tst_GnomeCustomShortcut::installingAgainChangesTheSameBinding()
{
    requireSchemas();
    const std::unique_ptr<GnomeCustomShortcut> installer = gnomeInstaller();
    QVERIFY(installer);

    QCOMPARE(install(*installer, GlobalKeyboardShortcut::defaultShortcut()), std::optional<Result>(Result::added));
    QCOMPARE(listedPaths(), QStringList{customPath(0)});
    QCOMPARE(stored(customPath(0)).binding, QStringLiteral("<Control><Alt><Super>k"));

    // The combination differs from the first call, so the entry can be recognised only by its
    // command. Were it not recognised, the list would grow to custom0 and custom1.
    QCOMPARE(install(*installer, controlShiftJ), std::optional<Result>(Result::updated));
    QCOMPARE(listedPaths(), QStringList{customPath(0)});
    QCOMPARE(stored(customPath(0)), ours);
}

void tst_GnomeCustomShortcut::unusableListEntriesAreLeftAlone()
{
    requireSchemas();
    // Paths GSettings refuses: the first has no leading slash, the second no closing one, the
    // third two slashes in a row. Opening one logs a critical warning, which initTestCase() made
    // fatal, so the installer must pass over them.
    const QStringList listed{QStringLiteral("custom0"), prefix + QStringLiteral("custom0"),
                             prefix + QStringLiteral("/custom1/"), QString()};
    setListedPaths(listed);
    const std::unique_ptr<GnomeCustomShortcut> installer = gnomeInstaller();
    QVERIFY(installer);

    QCOMPARE(install(*installer, controlShiftJ), std::optional<Result>(Result::added));
    // The odd entries stay where they were, and the one without its closing slash does not count
    // as custom0 being taken.
    QCOMPARE(listedPaths(), listed + QStringList{customPath(0)});
    QCOMPARE(stored(customPath(0)), ours);
}

void tst_GnomeCustomShortcut::keyboardPageAddsTheShortcut()
{
    requireSchemas();
    store(customPath(0), terminal);
    setListedPaths({customPath(0)});
    const std::unique_ptr<GnomeCustomShortcut> installer = gnomeInstaller();
    QVERIFY(installer);
    AppTestEnvironment app;
    app.shortcutManager.serviceAvailable = false;
    // The pointer is only lent. The installer is declared before app, delegate and page, so it is
    // destroyed after them.
    app.services.customShortcuts = installer.get();
    AppDelegate delegate(app.services);
    delegate.applicationDidFinishLaunching();
    KeyboardSettingsView page(delegate.environment());
    // isVisible() on a child is true only once its window is shown, so this must come before the
    // checks below.
    page.show();
    auto *button = page.findChild<QPushButton *>(QStringLiteral("addDesktopShortcutButton"));
    auto *outcome = page.findChild<QLabel *>(QStringLiteral("desktopShortcutResult"));
    QVERIFY(button && button->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);

    // The installer answers later, through the event loop, so the label is waited for.
    QTRY_VERIFY(outcome->isVisible());
    QCOMPARE(outcome->text(), QStringLiteral("Added to GNOME Settings."));
    QCOMPARE(listedPaths(), (QStringList{customPath(0), customPath(1)}));
    const Stored added = stored(customPath(1));
    // No shortcut was chosen in this test, so the page is expected to install the default one.
    QCOMPARE(added.binding, QStringLiteral("<Control><Alt><Super>k"));
    // The page names the running executable, here the test itself. Building the expected text with
    // commandLine() keeps this right when the build directory has a space in its path.
    QCOMPARE(added.command, GnomeCustomShortcut::commandLine(QCoreApplication::applicationFilePath(), toggle));
    QCOMPARE(stored(customPath(0)), terminal);
    delegate.applicationWillTerminate();
}

// Supplies main() with the application object that the widgets in the page test need.
QTEST_MAIN(tst_GnomeCustomShortcut)
#include "tst_GnomeCustomShortcut.moc"
