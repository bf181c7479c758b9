// SPDX-License-Identifier: MIT
#include "Settings/SettingsService.h"
#include "Settings/UserDefaultsStore.h"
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using Keys = SettingsService::Keys;
using Modifiers = GlobalKeyboardShortcut::Modifiers;

using Mutation = std::function<void(SettingsService &)>;
/// Checks a service of a later run, and the settings file it reads, with QTest macros.
using Verify = std::function<void(const SettingsService &, const QSettings &)>;

// Test columns store their values by meta type, so the function types and problem enums used as
// columns are registered here. The macro specialises a Qt template, so it has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(Verify)
Q_DECLARE_METATYPE(SettingsStorageProblem::Kind)
Q_DECLARE_METATYPE(SettingsStorageProblem::FileType)

char *toString(const std::optional<SettingsStorageProblem> &problem)
{
    // QCOMPARE calls this overload for its failure message. The test framework takes ownership of
    // the returned text, so it must come from QTest::toString, which allocates it, and not point
    // into a local string.
    return QTest::toString(problem ? problem->message() : QStringLiteral("none"));
}

char *toString(const GlobalKeyboardShortcut &shortcut)
{
    // The raw key code and modifier bits are printed beside the display text, so that two
    // shortcuts whose text may coincide can still be told apart in a failure message.
    return QTest::toString(QStringLiteral("%1 (key code %2, modifiers %3)")
                               .arg(shortcut.displayString())
                               .arg(shortcut.keyCode())
                               .arg(shortcut.modifiers().rawValue()));
}

namespace {

// Shared by the tests that store a shortcut: they write this value through the service and compare
// it again after a later store has read the file.
const GlobalKeyboardShortcut ctrlShiftJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);

// This list serves two ends: it is part of typedKeys(), and it is the exact set of keys that the
// "booleans" row expects in the file. A new boolean setting must be added here and be written by
// that row too.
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
    // The eight booleans and these seven make fifteen keys. The panel size counts twice, because
    // its width and height are stored under separate keys. Adding selectedCameraID gives the
    // sixteen keys that the "every setting" row expects in the file.
    return booleanKeys + QStringList{Keys::aspectRatio,         Keys::preferredQuality, Keys::appearance,
                                     Keys::previewCornerRadius, Keys::panelWidth,       Keys::panelHeight,
                                     Keys::keyboardShortcut};
}

/// An INI file in which each key holds value, written as it is.
QByteArray fileWith(const QStringList &keys, const QByteArray &value)
{
    // QSettings reads the keys of the General section as keys without a group, which is how the
    // settings are looked up. For the keys a and b and the value nan, the result is "[General]",
    // "a=nan" and "b=nan", each on its own line.
    QByteArray content("[General]\n");
    // The value is not escaped. Rows rely on this to place raw INI syntax such as "@Invalid()" or
    // a bare comma in the file, which QSettings itself would have quoted when writing.
    for (const QString &key : keys)
        content += key.toLatin1() + '=' + value + '\n';
    return content;
}

// A file that cannot be opened gives the same empty result as an empty file.
// unsavedChangesAreReportedUntilSaved() makes use of this: with no settings file before or after a
// write, both reads are empty and compare equal.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Creates the parent folders first, because init() leaves the configuration folder without
// "quorvel". Existing content is truncated, and a short write counts as failure. The file is
// closed on return, so a store created afterwards reads the complete bytes.
bool writeFile(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// setFileTime() works on an open file only. ReadWrite is used because, unlike WriteOnly alone, it
// opens the file without truncating it, so the content under test survives.
bool setModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Takes the list by value, so the caller's list keeps its order. Both sides of a key comparison go
// through here, since the order of keys in a settings file is not part of what is tested.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The results are thrown away on purpose. Callers go on to check the disk, to show that calling
// the getters neither creates, rewrites nor copies a file.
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
    // A failing QCOMPARE returns from this function only, not from the test that called it.
    // Callers with more work to do therefore ask QTest::currentTestFailed() afterwards.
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

// Adds the five settings that the damaged-file writing test changes to the ten it leaves alone.
// Together the two helpers cover the same settings as readEverything(), so a new setting belongs
// in one of them.
void verifyDefaults(const SettingsService &settings)
{
    verifyUntouchedDefaults(settings);
    QCOMPARE(settings.alwaysOnTop(), false);
    QCOMPARE(settings.aspectRatio(), PreviewAspectRatio::native);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    // Without them the preprocessor would see three arguments instead of two.
    QCOMPARE(settings.panelSize(), (CGSizeValue{480.0, 360.0}));
    QCOMPARE(settings.selectedCameraID(), std::nullopt);
    QCOMPARE(settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
}

// The effective user decides, because that is the identity the kernel checks. Tests that rely on
// permission bits are skipped for root, who is not held back by them, while making device nodes
// and giving files away work for root only.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

/// What stands at path, without following a link: "file", "link", "folder", "named pipe",
/// "socket", "device", or "nothing".
QString entryType(const QString &path)
{
    // lstat() describes the entry itself, so a link is reported as a link even when its target is
    // a folder or does not exist. Any failure of the call, not just an absent entry, ends up as
    // "nothing".
    struct stat entry {
    };
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QStringLiteral("nothing");
    if (S_ISREG(entry.st_mode))
        return QStringLiteral("file");
    if (S_ISLNK(entry.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(entry.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(entry.st_mode))
        return QStringLiteral("named pipe");
    if (S_ISSOCK(entry.st_mode))
        return QStringLiteral("socket");
    // Regular files, links, folders, pipes and sockets have been ruled out, which leaves character
    // and block devices.
    return QStringLiteral("device");
}

/// The entry's identity, which a replacement changes even when it keeps the type.
QString inodeOf(const QString &path)
{
    // Gives a null string when nothing stands at path, so two absent entries would compare equal.
    // The test that compares identities therefore checks entryType() as well.
    struct stat entry {
    };
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QString();
    // Inode numbers are unique only within one file system, so the device number goes in front. A
    // program that saves by renaming a temporary file over the old one keeps the name but changes
    // this value.
    return QStringLiteral("%1:%2").arg(entry.st_dev).arg(entry.st_ino);
}

/// Makes something that is not a regular file at path: a folder, a named pipe, a socket (left
/// behind by a closed server, as a crashed program leaves one) or a device. Devices can be made by
/// root only; false then.
bool makeSpecialFile(const QString &path, SettingsStorageProblem::FileType type)
{
    // None of the cases below replaces an existing entry: mkdir, mkfifo, mknod and bind fail when
    // the name is taken. A caller that wants to swap a regular file for a special one must remove
    // the file first.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    switch (type) {
    case SettingsStorageProblem::FileType::folder:
        return QDir().mkdir(path);
    case SettingsStorageProblem::FileType::namedPipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    // The root check comes first, so an ordinary user gets false without the call being tried. The
    // test then either skips its row or links to the system's null device instead.
    case SettingsStorageProblem::FileType::device:
        // The null device's numbers, made in the test's own folder.
        return runningAsRoot() && ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case SettingsStorageProblem::FileType::socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The socket path lives in a small fixed array, 108 bytes on Linux. Using >= keeps one
        // byte for the terminating zero, which the zero-initialised address supplies: a name of
        // 107 bytes fits, one of 108 is refused.
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        // Binding is what creates the entry in the file system. Closing the descriptor does not
        // unlink it, so after this function returns the path still holds a socket that nobody
        // listens on.
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = server >= 0 && ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (server >= 0)
            ::close(server);
        return bound;
    }
    }
    return false;
}

/// Runs scenario on a thread of its own while watching the named pipe at pipe, if there is one.
/// Whoever opens a pipe to read waits until someone opens it to write, for ever: so each time a
/// reader appears, the pipe is opened for writing and closed again, the reader sees an empty file,
/// and the scenario goes on. Returns whether that happened, that is whether the pipe was opened.
bool pipeOpenedDuring(const QString &pipe, const std::function<void()> &scenario)
{
    // Atomic because the worker sets it while this thread polls it. It is set only after scenario
    // has returned, so the watching goes on for as long as the scenario could still be stuck on
    // the pipe.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        scenario();
        done = true;
    });
    bool opened = false;
    const QByteArray name = QFile::encodeName(pipe);
    // With an empty pipe name the loop opens nothing and merely waits for the worker, so rows
    // about other file types can use the same function and get false back.
    while (!done) {
        // Succeeds only while the pipe has a reader, and never waits.
        const int writer = pipe.isEmpty() ? -1 : ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat entry {
        };
        // The writer is -1 when no name was given, when nothing stands there and when the pipe has
        // no reader. Only a descriptor that turns out to be a pipe counts as proof that someone
        // opened it.
        if (writer >= 0) {
            // Before the pipe is made, a regular file may stand there.
            if (::fstat(writer, &entry) == 0 && S_ISFIFO(entry.st_mode))
                opened = true;
            ::close(writer);
        }
        // The pause keeps the loop from using a whole processor. It cannot miss a reader that
        // blocks while opening the pipe, because such a reader stays there until one of the next
        // rounds opens the other end.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The scenario refers to the caller's local variables, so the thread must have ended before
    // this function returns. Joining also makes everything it wrote visible to the caller, which
    // can then read the results without a lock.
    worker.join();
    return opened;
}

/// Lets a test take write permission away, and gives it back however the test ends.
class PermissionRestorer final
{
public:
    PermissionRestorer() = default;
    // Not copyable, because a copy would hold the same entries and give the permissions back as
    // soon as it was destroyed, while the test still counts on the path being read-only.
    PermissionRestorer(const PermissionRestorer &) = delete;
    PermissionRestorer &operator=(const PermissionRestorer &) = delete;
    // Runs when a failed check leaves the test early, too. This happens before cleanup() deletes
    // the temporary folder, which an ordinary user could not empty while a folder in it was
    // read-only.
    ~PermissionRestorer() { restore(); }

    bool makeReadOnly(const QString &path)
    {
        // The old permissions are read and recorded before they are changed. If the change then
        // fails, false is returned and the later restore only writes back what is already there.
        const QFileInfo info(path);
        m_entries.append({path, info.permissions()});
        // A folder keeps its execute bit, which for folders means permission to reach the entries
        // inside. Files in it can still be read, but none can be created, renamed or removed,
        // which is the obstacle the tests want.
        return QFile::setPermissions(path, info.isDir() ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    }
    // May be called more than once: the list is emptied at the end, so the destructor has nothing
    // left to do after a test has restored the permissions itself.
    void restore()
    {
        for (const auto &[path, permissions] : std::as_const(m_entries))
            QFile::setPermissions(path, permissions);
        m_entries.clear();
    }

private:
    // Paths with the permissions they had before. Entries are restored in the order they were
    // added, so a path should be added once only: a second entry, recorded when the path was
    // already read-only, would be applied last and win.
    QList<std::pair<QString, QFile::Permissions>> m_entries;
};

/// The damaged files that both file tests read. A value of several megabytes is slow to rewrite once
/// per setter, so the writing test takes only one of those rows.
void addDamagedFileRows(bool everyHugeValue)
{
    // Both tests that use these rows fetch just this column. What they expect does not vary by
    // row: the damaged content must read as the defaults, and later writes must take effect.
    QTest::addColumn<QByteArray>("content");

    // Used where the value is not plain text even for the camera identifier. A word such as
    // "banana" would be a valid identifier, so rows of that kind take typedKeys() instead.
    const QStringList everyKey = typedKeys() << Keys::selectedCameraID;

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("prose") << QByteArray("Quorvel settings\nmirror the preview: no\nalways on top: yes\n{[(\n");
    QTest::newRow("JSON instead of INI") << QByteArray(
        "{\n  \"mirrorPreview\": false,\n  \"alwaysOnTop\": true,\n  \"panelWidth\": 1000\n}\n");
    QTest::newRow("unclosed section") << QByteArray("[unclosed\nfoo\n=bar\n");
    QTest::newRow("brackets and equals") << QByteArray("[[[\n===\n]]]\n=true\n[\n\"\n");
    QTest::newRow("NUL bytes") << QByteArray(4096, '\0');

    QByteArray noise(64 * 1024, Qt::Uninitialized);
    // The fixed seed yields the same bytes on each run, so a failure can be repeated. The
    // generator fills whole 32-bit words, 65536 / 4 = 16384 of them, so the size has to stay a
    // multiple of four.
    QRandomGenerator(20240117).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("binary garbage") << noise;

    // A little-endian byte order mark followed by two bytes per character: "[" becomes 5b 00. The
    // text would set two values if it were decoded, yet the defaults are expected.
    QByteArray utf16("\xff\xfe", 2);
    for (const char c : QByteArray("[General]\nalwaysOnTop=true\npanelWidth=1000\n"))
        utf16 += QByteArray(1, c) + '\0';
    QTest::newRow("UTF-16 text") << utf16;

    // Cut off in the middle of a write by another program.
    QTest::newRow("truncated in the section name") << QByteArray("[Gene");
    // "tr" is neither of the two boolean words, so the setting must read as its default, false,
    // and not as a guess at what the word was going to be.
    QTest::newRow("truncated boolean") << QByteArray("[General]\nalwaysOnTop=tr");
    QTest::newRow("truncated number") << QByteArray("[General]\npanelWidth=1e");
    QTest::newRow("truncated quoted text") << QByteArray("[General]\naspectRatio=\"sixteenNi");
    QTest::newRow("truncated shortcut") << QByteArray(
        "[General]\nkeyboardShortcut=@ByteArray({\\\"characters\\\":\\\"J\\\",\\\"keyCode\\\":44,\\\"modi");

    // Values of the wrong type.
    QTest::newRow("a word") << fileWith(typedKeys(), "banana");
    // The largest double is about 1.8e308, so 1e400 is not a finite number. The corner radius must
    // then read as its default 12.0; treating the value as merely too large would give the upper
    // limit 28.0.
    QTest::newRow("1e400") << fileWith(typedKeys(), "1e400");
    QTest::newRow("-1e400") << fileWith(typedKeys(), "-1e400");
    // Comparisons with NaN are false, so a range check that only asks whether a value is too small
    // or too large would let it through.
    QTest::newRow("nan") << fileWith(typedKeys(), "nan");
    QTest::newRow("inf") << fileWith(typedKeys(), "inf");
    QTest::newRow("-inf") << fileWith(typedKeys(), "-inf");
    // Number parsers that stop at the first unusable character would take 500 from this. The whole
    // text has to be a number for the value to count.
    QTest::newRow("number with a unit") << fileWith(typedKeys(), "500px");
    // QSettings splits an unquoted value at its commas, so this arrives as the list "12" and "5"
    // and not as text. That makes it unusable for the camera identifier as well, hence everyKey.
    QTest::newRow("decimal comma") << fileWith(everyKey, "12,5");
    QTest::newRow("comma list") << fileWith(everyKey, "a,b");
    QTest::newRow("quoted empty text") << fileWith(typedKeys(), "\"\"");
    QTest::newRow("bytes where text belongs") << fileWith(everyKey, "@ByteArray(sixteenNine)");
    QTest::newRow("invalid variant") << fileWith(everyKey, "@Invalid()");
    QTest::newRow("a size where a number belongs") << fileWith(everyKey, "@Size(1000 800)");

    // Enormous values, as a runaway writer might leave them.
    const QByteArray letters(3 * 1024 * 1024, 'x');
    // A number of 3145728 digits, far beyond the range of a double and of the integers a shortcut
    // holds. It has to end in the default without taking the reader down.
    const QByteArray digits(3 * 1024 * 1024, '9');
    QTest::newRow("several MB of letters as a boolean") << fileWith({Keys::mirrorPreview}, letters);
    // The writing test passes false and so gets one huge row, the letters above. The reading test
    // takes these four as well, which cover an enumeration, two numbers and the shortcut.
    if (everyHugeValue) {
        QTest::newRow("several MB of letters as an enumeration") << fileWith({Keys::appearance}, letters);
        QTest::newRow("several MB of digits as a number") << fileWith({Keys::previewCornerRadius}, digits);
        QTest::newRow("several MB of digits as a panel width") << fileWith({Keys::panelWidth}, digits);
        QTest::newRow("several MB of digits as a shortcut") << fileWith({Keys::keyboardShortcut}, digits);
    }

    // Raw enumeration values are matched exactly, including letter case. These three must read as
    // native, balanced and system, although the words differ from real values only in their
    // capitals.
    QTest::newRow("wrong letter case") << QByteArray(
        "[General]\naspectRatio=SixteenNine\npreferredQuality=HIGH\nappearance=Dark\n");
    // Each value here says the opposite of its setting's default, so accepting any of them would
    // show. For instance, showMenuBarIcon defaults to true: if the 0 were taken as a boolean it
    // would read as false and the check would fail.
    QTest::newRow("booleans as other words")
        << QByteArray("[General]\nalwaysOnTop=yes\nmirrorPreview=no\nonboardingCompleted=on\nlaunchAtLogin=1\n"
                      "showMenuBarIcon=0\n");
    // INI keys are case-sensitive on Unix, so these are simply other keys, and the settings they
    // resemble count as not set.
    QTest::newRow("keys in another letter case") << QByteArray("[General]\nAlwaysOnTop=true\nPANELWIDTH=1000\n");
    // QSettings sees these as "Quorvel/alwaysOnTop" and so on. The settings are looked up without
    // a group, so they are not found here.
    QTest::newRow("keys in another section")
        << QByteArray("[Quorvel]\nalwaysOnTop=true\npanelWidth=1000\naspectRatio=square\n");
    // The text is well-formed JSON inside a byte array, so it gets through both parsers. What must
    // turn it away is the check of the modifiers value, after which the default shortcut applies.
    QTest::newRow("unsupported shortcut")
        << QByteArray("[General]\nkeyboardShortcut=@ByteArray({\\\"characters\\\":\\\"J\\\",\\\"keyCode\\\":44,"
                      "\\\"modifiers\\\":8})\n");
    // The key code must be a whole number. Cutting 44.5 down to 44 would produce a plausible
    // shortcut that nobody chose, so the whole value is expected to be dropped for the default.
    QTest::newRow("shortcut with a fractional key code")
        << QByteArray("[General]\nkeyboardShortcut=@ByteArray({\\\"characters\\\":\\\"J\\\",\\\"keyCode\\\":44.5,"
                      "\\\"modifiers\\\":4})\n");
}

} // namespace

/// Puts an obstacle in the settings' way, or takes it away, below the configuration folder.
using Obstacle = std::function<bool(const QString &configHome, PermissionRestorer &)>;
// Declared here and not with the others at the top, because the function type names
// PermissionRestorer, which has to be defined first.
Q_DECLARE_METATYPE(Obstacle)

class TestQSettingsUserDefaultsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these four by name. initTestCase() and cleanupTestCase() run once around the
    // whole set, init() and cleanup() around each row. A slot whose name ends in _data supplies
    // the rows for the test of the same name.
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
    void unreadableFileIsKeptBesideIt_data();
    void unreadableFileIsKeptBesideIt();
    void fileThatCannotBeOpenedIsNotReplaced();

    void nonRegularFileIsNeitherOpenedNorReplaced_data();
    void nonRegularFileIsNeitherOpenedNorReplaced();
    void linkToOwnFileIsWrittenThrough_data();
    void linkToOwnFileIsWrittenThrough();
    void linkToAnotherUsersFileIsOnlyRead();
    void danglingLinkMakesNoFile_data();
    void danglingLinkMakesNoFile();

    void unsavedChangesAreReportedUntilSaved_data();
    void unsavedChangesAreReportedUntilSaved();

private:
    // Valid only between init() and cleanup(), while m_dir exists. A _data function runs before
    // init(), so it cannot call this and has to use placeholders for paths.
    QString configFile() const { return m_dir->path() + QStringLiteral("/quorvel/quorvel.conf"); }
    QString backupFile() const { return configFile() + QStringLiteral(".bak"); }
    /// What the settings folder holds, hidden entries included.
    QStringList configFolderEntries() const
    {
        // The System filter is needed for pipes, sockets, devices and links that lead nowhere to
        // be listed. With the hidden entries included, a leftover temporary file, lock file or
        // backup shows up as an extra name.
        return sorted(QDir(m_dir->path() + QStringLiteral("/quorvel"))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // The optional tells a variable that was not set from one that was set to an empty text, so
    // that cleanupTestCase() can bring back either state.
    std::optional<QByteArray> m_savedConfigHome;
    std::optional<QByteArray> m_savedHome;
};

void TestQSettingsUserDefaultsStore::initTestCase()
{
    // The surroundings are saved before the first init() overwrites XDG_CONFIG_HOME and before
    // defaultFilePath() changes HOME.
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
    // Confirms that a store built without a path will work inside the temporary folder. If this
    // fails, the test function is not run, so it cannot touch the real settings of whoever runs
    // the tests.
    QCOMPARE(QSettingsUserDefaultsStore::defaultFilePath(), configFile());
}

void TestQSettingsUserDefaultsStore::cleanup()
{
    // Destroying the object deletes the folder with all it holds. The test function's local
    // objects are gone by now, so its stores are closed and its permissions given back.
    m_dir.reset();
}

void TestQSettingsUserDefaultsStore::cleanupTestCase()
{
    // A variable that was not set at the start is removed and not set to an empty text, which a
    // program could treat differently.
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

    // The expected paths are relative to the row's temporary folder, because this function runs
    // before init() creates that folder. The test puts the folder's path in front, and also
    // replaces the "<dir>" marker.
    const QString fromHome = QStringLiteral("home/.config/quorvel/quorvel.conf");

    QTest::newRow("XDG_CONFIG_HOME set") << true << QByteArray("<dir>") << QStringLiteral("quorvel/quorvel.conf");
    QTest::newRow("XDG_CONFIG_HOME unset") << false << QByteArray() << fromHome;
    // An empty variable is treated like one that is not set. Joining it with the rest would
    // instead give "/quorvel/quorvel.conf", at the root of the file system.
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
    // HOME keeps this value after the test, until cleanupTestCase() puts the old one back. The
    // other tests go by XDG_CONFIG_HOME, which init() sets anew for each row.
    qputenv("HOME", QFile::encodeName(home));
    // Three cases: remove the variable, set it to the temporary folder, or set it to the row's
    // text. The row for an empty variable has set at true and no text, so it reaches the last
    // branch and really sets an empty value.
    if (!set)
        qunsetenv("XDG_CONFIG_HOME");
    else if (configHome == "<dir>")
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->path()));
    else
        qputenv("XDG_CONFIG_HOME", configHome);

    const QString path = QSettingsUserDefaultsStore::defaultFilePath();
    QCOMPARE(path, m_dir->path() + QLatin1Char('/') + expected);
    // A store built without an argument must pick the same path as the static function, since the
    // application can use either to name the file.
    QCOMPARE(QSettingsUserDefaultsStore().filePath(), path);
}

void TestQSettingsUserDefaultsStore::readingCreatesNoFile()
{
    {
        // The inner scope ends the store's life before the disk is checked, so a write made on
        // destruction would be caught as well.
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        const SettingsService settings(defaults);
        verifyDefaults(settings);
        // A failed comparison inside verifyDefaults() returns from that helper only, so the test
        // has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        readEverything(settings);
    }
    // The registered fallbacks live in memory only.
    QVERIFY(!QFileInfo::exists(configFile()));
    // The folder is checked separately, because a store could create it in advance without writing
    // a file into it.
    QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("/quorvel")));
}

void TestQSettingsUserDefaultsStore::valuesSurviveARestart_data()
{
    // One row is a change made through the service, a check of what a later run sees, and the
    // exact keys the file must then hold. The check gets the raw file too, for rows that care
    // about the stored form.
    QTest::addColumn<Mutation>("change");
    QTest::addColumn<Verify>("verify");
    QTest::addColumn<QStringList>("keysInFile");

    // Each setter writes the opposite of the setting's default. A value that was not saved would
    // therefore read back differently and not pass by luck.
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

    // A value equal to the default is still expected in the file, as the key list shows. Writing a
    // default is a choice by the user and not the same as removing the key.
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

    // 0.1 + 0.2 is 0.30000000000000004 as a double, which needs 17 significant digits to survive
    // as text. The check uses == inside QVERIFY, because QCOMPARE on doubles allows a small
    // difference and would accept 0.3.
    QTest::newRow("corner radius, to the last bit")
        << Mutation([](SettingsService &s) { s.setPreviewCornerRadius(0.1 + 0.2); })
        << Verify([](const SettingsService &s, const QSettings &) { QVERIFY(s.previewCornerRadius() == 0.1 + 0.2); })
        << QStringList{Keys::previewCornerRadius};

    // The value 40 is limited to 28 before it is stored. The file is checked as well as the
    // getter, since a getter that limits on reading would hide a 40 on disk.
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

    // Each side has its own lower limit: 200 by 100 becomes 320 by 240. As with the radius, the
    // limited values must be the ones that reach the file.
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
        // The identifier is copied into both functions, because they run long after this array is
        // gone. The form id = id is used since a name from a structured binding cannot be captured
        // directly before C++20.
        QTest::addRow("selectedCameraID, %s", label) << Mutation([id = id](SettingsService &s) {
            s.setSelectedCameraID(id);
        }) << Verify([id = id](const SettingsService &s, const QSettings &) {
            QCOMPARE(s.selectedCameraID(), std::optional<QString>(id));
        }) << QStringList{Keys::selectedCameraID};
    }

    // Setting no camera must remove the key and not store an empty text, which the "empty" row
    // above keeps as a separate value. The file itself stays, without keys, because the first
    // setter created it.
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
                                              // The type matters in an INI file: bytes are written
                                              // as "@ByteArray(...)" and come back as bytes, while
                                              // plain text would come back as a string.
                                              QCOMPARE(stored.metaType(), QMetaType::fromType<QByteArray>());
                                              QCOMPARE(GlobalKeyboardShortcut::fromJson(stored.toByteArray()),
                                                       std::optional<GlobalKeyboardShortcut>(ctrlShiftJ));
                                          })
                                       << QStringList{Keys::keyboardShortcut};

    const GlobalKeyboardShortcut cyrillic(44, QStringLiteral("Л"), Modifiers::control | Modifiers::option);
    // The modifiers are 2^62 + 4 = 4611686018427387908. Doubles of that size lie 1024 apart, so a
    // JSON number that passed through a double would lose the 4. The row requires the full 64-bit
    // value to come back.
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

    // Restoring writes the default shortcut into the file and does not remove the key. The raw
    // bytes are compared with toJson(), so the stored form is pinned down too.
    QTest::newRow("default shortcut restored") << Mutation([](SettingsService &s) {
        s.setKeyboardShortcut(ctrlShiftJ);
        s.restoreDefaultShortcut();
    }) << Verify([](const SettingsService &s, const QSettings &file) {
        QCOMPARE(s.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
        QCOMPARE(file.value(Keys::keyboardShortcut).toByteArray(), GlobalKeyboardShortcut::defaultShortcut().toJson());
    }) << QStringList{Keys::keyboardShortcut};

    // Writes all sixteen keys in one run, to show that later writes do not drop earlier ones. The
    // order of the key list does not matter, as both sides are sorted before they are compared.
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
    // The copy is kept outside the "quorvel" folder under a name of its own, so the store under
    // test has no reason to touch it.
    const QString snapshot = m_dir->filePath(QStringLiteral("snapshot.conf"));
    {
        QSettingsUserDefaultsStore store;
        QCOMPARE(store.filePath(), path);
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        // What is on disk at each notice: each write must have reached the file by then.
        connect(&settings, &SettingsService::changed, this, [&] {
            // QFile::copy() refuses to overwrite, so the previous copy has to go first. After the
            // last notice the snapshot holds the file as it was at that moment. If a setter
            // announced its change before saving it, the snapshot would lack that change.
            QFile::remove(snapshot);
            QFile::copy(path, snapshot);
        });
        change(settings);
    }
    QVERIFY(QFileInfo::exists(path));

    // The next run, in the same place.
    {
        // A new store, facade and service stand in for a restart. The first set was destroyed at
        // the end of the scope above, so nothing is carried over in its members.
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        const SettingsService settings(defaults);
        const QSettings file(path, QSettings::IniFormat);
        verify(settings, file);
        if (QTest::currentTestFailed())
            return;
    }

    // The copy taken at the last notice has never been opened, so nothing this process keeps in
    // memory about the settings file can stand in for what was really written.
    QVERIFY(QFileInfo::exists(snapshot));
    // The same check runs a second time against the snapshot. It can pass only if the bytes on
    // disk were complete when the last change was announced.
    QSettingsUserDefaultsStore store(snapshot);
    UserDefaultsStore defaults(store);
    const SettingsService settings(defaults);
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
    // A date far in the past makes any rewrite visible, since a write would set the time to now.
    // With the present time, a rewrite within the clock's resolution could go unnoticed.
    const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc());
    QVERIFY(setModificationTime(path, written));

    {
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        const SettingsService settings(defaults);
        // One expectation serves all the rows: whatever the content, each setting reads as if
        // there were no file.
        verifyDefaults(settings);
        if (QTest::currentTestFailed())
            return;
        readEverything(settings);
    }

    // Left exactly as it was: not rewritten, not even with the same bytes, and not copied.
    QVERIFY(readFile(path) == content);
    QCOMPARE(QFileInfo(path).lastModified().toUTC(), written);
    QVERIFY(!QFileInfo::exists(backupFile()));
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
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        // These five setters cover exactly the settings that verifyUntouchedDefaults() leaves out.
        // Between the two, the test checks the new values and also that the damage around them
        // still reads as defaults.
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
    UserDefaultsStore defaults(store);
    const SettingsService settings(defaults);
    QCOMPARE(settings.alwaysOnTop(), true);
    QCOMPARE(settings.aspectRatio(), PreviewAspectRatio::square);
    QCOMPARE(settings.panelSize(), (CGSizeValue{800.0, 600.0}));
    QCOMPARE(settings.selectedCameraID(), std::optional<QString>(QStringLiteral("usb-0003")));
    QCOMPARE(settings.keyboardShortcut(), ctrlShiftJ);
    // Whatever else the damaged file held still reads as the fallbacks.
    verifyUntouchedDefaults(settings);
}

void TestQSettingsUserDefaultsStore::unreadableFileIsKeptBesideIt_data()
{
    // The columns are the file's content, whether a backup must be made, whether the settings path
    // is a link to the file, and whether a link already stands at the backup's name.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("backupIsLink");

    QByteArray utf16("\xff\xfe", 2);
    for (const char c : QByteArray("; mine\n[General]\nalwaysOnTop=true\n"))
        utf16 += QByteArray(1, c) + '\0';
    QByteArray noise(8 * 1024, Qt::Uninitialized);
    QRandomGenerator(20240118).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);

    // The rows marked true hold something that does not parse as INI text, so that writing over it
    // would lose it. Each must leave a byte-for-byte backup.
    QTest::newRow("UTF-16 text") << utf16 << true << false << false;
    QTest::newRow("binary garbage") << noise << true << false << false;
    QTest::newRow("NUL bytes") << QByteArray(512, '\0') << true << false << false;
    // The byte e9 starts a sequence of three bytes in UTF-8, but the "r" after it cannot continue
    // one. The line looks like a proper setting, yet the file is not valid UTF-8.
    QTest::newRow("Latin-1 text") << QByteArray("[General]\nselectedCameraID=Cam\xe9ra de bureau\n") << true << false
                                  << false;
    QTest::newRow("prose") << QByteArray("My camera settings\nmirror: off\n") << true << false << false;
    QTest::newRow("unclosed group") << QByteArray("[General\nalwaysOnTop=true\n") << true << false << false;
    QTest::newRow("UTF-16 text through a link") << utf16 << true << true << false;
    // A link at the backup's name is replaced; where it leads is not written.
    QTest::newRow("a link at the backup's name") << utf16 << true << false << true;

    // From here on the content parses, so no backup may be made and the earlier one must survive.
    // Values of the wrong type belong here too: the file as a whole is readable and only the
    // values are unusable.
    QTest::newRow("settings") << QByteArray("[General]\nalwaysOnTop=true\n") << false << false << false;
    QTest::newRow("comments and other groups")
        << QByteArray("; kept by hand\n[General]\nalwaysOnTop=true\n\n[Elsewhere]\nx=1\n") << false << false << false;
    QTest::newRow("values of the wrong type") << fileWith(typedKeys(), "banana") << false << false << false;
    QTest::newRow("empty file") << QByteArray() << false << false << false;
    QTest::newRow("settings through a link") << QByteArray("[General]\nalwaysOnTop=true\n") << false << true << false;
}

void TestQSettingsUserDefaultsStore::unreadableFileIsKeptBesideIt()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, kept);
    QFETCH(bool, throughLink);
    QFETCH(bool, backupIsLink);

    const QString path = configFile();
    // With throughLink, the content lives in a folder apart and the settings path is a link to it,
    // the way people keep their configuration under version control.
    const QString dotfile = m_dir->filePath(QStringLiteral("dotfiles/quorvel.conf"));
    if (throughLink) {
        QVERIFY(writeFile(dotfile, content));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(dotfile, path));
    } else {
        QVERIFY(writeFile(path, content));
    }
    // A copy left by an earlier run, or something else of the user's that a link leads to.
    const QByteArray earlier("an earlier copy\n");
    const QString precious = m_dir->filePath(QStringLiteral("precious"));
    if (backupIsLink) {
        QVERIFY(writeFile(precious, earlier));
        QVERIFY(QFile::link(precious, backupFile()));
    } else {
        QVERIFY(writeFile(backupFile(), earlier));
    }

    {
        QSettingsUserDefaultsStore store;
        QCOMPARE(store.backupFilePath(), backupFile());
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        readEverything(settings);
        // The copy belongs to the first write. Until then the original is still in place, so
        // reading alone must not disturb an earlier backup.
        QVERIFY2(readFile(backupFile()) == earlier, "reading alone copied the file");

        settings.setAlwaysOnTop(false);
        // The copy is of the file as it was, not of what the first write made of it.
        settings.setPanelSize({700.0, 500.0});
        QCOMPARE(store.storageProblem(), std::nullopt);
    }

    QVERIFY(readFile(throughLink ? dotfile : path) != content);
    if (kept) {
        // When a link stood at the backup's name, it must have been replaced by a regular file.
        // Writing through it would have changed the file the link led to, which is checked below.
        QCOMPARE(entryType(backupFile()), QStringLiteral("file"));
        QVERIFY2(readFile(backupFile()) == content, "the unreadable file was not kept as it was");
    } else {
        QVERIFY2(readFile(backupFile()) == earlier, "a readable file was copied over the earlier copy");
    }
    if (backupIsLink)
        QVERIFY2(readFile(precious) == earlier, "the file the backup's link led to was written");
    // The backup goes beside the link, in the settings folder, and not beside the file the link
    // leads to. The link itself must survive the save.
    if (throughLink) {
        QCOMPARE(entryType(path), QStringLiteral("link"));
        QVERIFY(!QFileInfo::exists(dotfile + QStringLiteral(".bak")));
    }

    QSettingsUserDefaultsStore store;
    UserDefaultsStore defaults(store);
    const SettingsService settings(defaults);
    QCOMPARE(settings.alwaysOnTop(), false);
    QCOMPARE(settings.panelSize(), (CGSizeValue{700.0, 500.0}));
}

void TestQSettingsUserDefaultsStore::fileThatCannotBeOpenedIsNotReplaced()
{
    if (runningAsRoot())
        QSKIP("Root reads a file whatever its permissions.");
    const QString path = configFile();
    const QByteArray content("[General]\nshowCameraName=false\n");
    QVERIFY(writeFile(path, content));
    // Writable, not readable: a copy cannot be taken, so the file must not be replaced.
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));

    QSettingsUserDefaultsStore store;
    UserDefaultsStore defaults(store);
    SettingsService settings(defaults);
    settings.setAlwaysOnTop(true);
    // The new value applies for the running application although it could not be saved. The
    // problem reported next is the only sign that the disk does not have it.
    QCOMPARE(settings.alwaysOnTop(), true);
    // The expected reason is the system's own text for EACCES, converted the same way as a message
    // from the system, so the comparison holds in any locale.
    QCOMPARE(store.storageProblem(),
             std::optional(SettingsStorageProblem::writeFailed(path, QString::fromLocal8Bit(std::strerror(EACCES)))));

    // Once the file can be read again it must still hold its old content. The next write then has
    // to save both its own change and the one that failed before.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(readFile(path) == content);
    settings.setAspectRatio(PreviewAspectRatio::square);
    QCOMPARE(store.storageProblem(), std::nullopt);
    // This content parses, and the backup test expects no copy for such a file. Here a copy is
    // expected, the file having been unreadable when the store first tried to save over it.
    QVERIFY(readFile(backupFile()) == content);

    QSettingsUserDefaultsStore later;
    UserDefaultsStore laterDefaults(later);
    const SettingsService laterSettings(laterDefaults);
    QCOMPARE(laterSettings.alwaysOnTop(), true);
    QCOMPARE(laterSettings.aspectRatio(), PreviewAspectRatio::square);
    // Comes from the original file and was not set in this test, so it shows that the late save
    // merged the old content with the pending changes instead of replacing it by them.
    QCOMPARE(laterSettings.showCameraName(), false);
}

void TestQSettingsUserDefaultsStore::nonRegularFileIsNeitherOpenedNorReplaced_data()
{
    using Type = SettingsStorageProblem::FileType;
    QTest::addColumn<Type>("type");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("appearsLater");

    const std::pair<const char *, Type> types[] = {
        {"folder", Type::folder}, {"named pipe", Type::namedPipe}, {"socket", Type::socket}, {"device", Type::device}};
    // Four types, each directly and behind a link, give eight rows. The two below add the case in
    // which the obstacle turns up while the store is already in use.
    for (const auto &[name, type] : types) {
        QTest::addRow("%s", name) << type << false << false;
        QTest::addRow("link to a %s", name) << type << true << false;
    }
    // Made while the application runs, between two writes.
    QTest::newRow("named pipe, made after the start") << Type::namedPipe << false << true;
    QTest::newRow("link to a device, made after the start") << Type::device << true << true;
}

void TestQSettingsUserDefaultsStore::nonRegularFileIsNeitherOpenedNorReplaced()
{
    using Type = SettingsStorageProblem::FileType;
    QFETCH(Type, type);
    QFETCH(bool, throughLink);
    QFETCH(bool, appearsLater);

    const QString path = configFile();
    // The special file itself: either the settings path or the place the link leads to. Identity
    // and type are checked on this path, so that a replaced target is noticed as well as a
    // replaced link.
    QString special = throughLink ? m_dir->filePath(QStringLiteral("elsewhere/thing")) : path;
    if (type == Type::device && !runningAsRoot()) {
        if (!throughLink)
            QSKIP("Only root can make a device node.");
        // Out of reach of anyone but root, whatever the store did.
        special = QStringLiteral("/dev/null");
    }
    // Made later, it takes the place of the file that the first write made.
    const auto make = [&] {
        // Clears the name first, because neither a special file nor a link can be made over the
        // regular file that the first write left. When nothing is there yet the removal fails,
        // which does not matter.
        QFile::remove(path);
        if (special != QStringLiteral("/dev/null") && !makeSpecialFile(special, type))
            return false;
        return !throughLink || (QDir().mkpath(QFileInfo(path).absolutePath()) && QFile::link(special, path));
    };
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QString identity;
    if (!appearsLater) {
        QVERIFY(make());
        identity = inodeOf(special);
    }

    // The scenario runs on another thread, so it only records what it sees. The checks follow
    // after the thread has ended, when a failed one can return from the test itself.
    bool made = true;
    bool defaultRead = false;
    bool writtenValueRead = false;
    std::optional<SettingsStorageProblem> atStart;
    std::optional<SettingsStorageProblem> afterWriting;
    const bool opened = pipeOpenedDuring(type == Type::namedPipe ? special : QString(), [&] {
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        // Taken before any write, so it shows whether the store recognises the obstacle on its own
        // at the start.
        atStart = store.storageProblem();
        // In the rows where the obstacle comes later, this write creates the regular file that
        // make() then removes. In the others it is already the first write that cannot be saved.
        settings.setShowCameraName(false);
        if (appearsLater) {
            made = make();
            identity = inodeOf(special);
        }
        defaultRead = settings.alwaysOnTop() == false;
        settings.setAlwaysOnTop(true);
        writtenValueRead = settings.alwaysOnTop() && !settings.showCameraName();
        afterWriting = store.storageProblem();
    });

    QVERIFY2(!opened, "the named pipe was opened");
    QVERIFY(made);
    // Still there, the very same one: neither replaced nor removed.
    const QString types[] = {QStringLiteral("folder"), QStringLiteral("device"), QStringLiteral("named pipe"),
                             QStringLiteral("socket")};
    // The enumerator's number picks the name, so the array must follow the order in which FileType
    // declares its values: folder, device, named pipe, socket.
    QCOMPARE(entryType(special), types[int(type)]);
    QCOMPARE(inodeOf(special), identity);
    if (throughLink) {
        QCOMPARE(entryType(path), QStringLiteral("link"));
        QCOMPARE(QFileInfo(path).symLinkTarget(), special);
    }
    // Exactly one entry means that the failed saves left no backup, temporary file or lock file
    // beside the obstacle.
    QCOMPARE(configFolderEntries(), QStringList{QStringLiteral("quorvel.conf")});

    QVERIFY(defaultRead);
    QVERIFY2(writtenValueRead, "the values written during the run did not read back");
    // Behind a link, the problem also names the target, in its canonical form with all links
    // resolved, since the temporary folder may itself be reached through one. Without a link the
    // target is a null string.
    const SettingsStorageProblem expected =
        SettingsStorageProblem::notAFile(path, throughLink ? QFileInfo(special).canonicalFilePath() : QString(), type);
    if (appearsLater)
        QCOMPARE(atStart, std::nullopt);
    else
        QCOMPARE(atStart, std::optional(expected));
    QCOMPARE(afterWriting, std::optional(expected));
}

void TestQSettingsUserDefaultsStore::linkToOwnFileIsWrittenThrough_data()
{
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<bool>("viaSecondLink");

    // A relative link is resolved from the folder that holds it, "quorvel", so ".." leads to the
    // temporary folder. Resolving it from the working directory would miss the file.
    QTest::newRow("relative link") << QStringLiteral("../dotfiles/quorvel.conf") << false;
    QTest::newRow("absolute link") << QStringLiteral("<dir>/dotfiles/quorvel.conf") << false;
    QTest::newRow("link to a link") << QStringLiteral("<dir>/dotfiles/current.conf") << true;
}

void TestQSettingsUserDefaultsStore::linkToOwnFileIsWrittenThrough()
{
    QFETCH(QString, linkText);
    QFETCH(bool, viaSecondLink);

    const QString path = configFile();
    const QString dotfile = m_dir->filePath(QStringLiteral("dotfiles/quorvel.conf"));
    const QString secondLink = m_dir->filePath(QStringLiteral("dotfiles/current.conf"));
    // Holds a value that the test does not write, so that the checks at the end can tell an update
    // of this file from a replacement by only the new value.
    QVERIFY(writeFile(dotfile, "[General]\nalwaysOnTop=true\n"));
    if (viaSecondLink)
        QVERIFY(QFile::link(QStringLiteral("quorvel.conf"), secondLink));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    linkText.replace(QStringLiteral("<dir>"), m_dir->path());
    // Made with symlink() directly, so the link holds exactly this text, whether relative or
    // absolute. The comparison with readlink() below depends on that.
    QCOMPARE(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);

    {
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        QCOMPARE(settings.alwaysOnTop(), true);
        QCOMPARE(store.storageProblem(), std::nullopt);
        settings.setMirrorPreview(false);
        QCOMPARE(store.storageProblem(), std::nullopt);
    }

    // The links stay links, saying what they said; the file at their end holds the settings.
    QCOMPARE(entryType(path), QStringLiteral("link"));
    // readlink() does not add a terminating zero. The buffer is zeroed and one byte is held back
    // from the call, so the result is always terminated.
    char target[4096] = {};
    QVERIFY(::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1) > 0);
    QCOMPARE(QFile::decodeName(target), linkText);
    if (viaSecondLink)
        QCOMPARE(entryType(secondLink), QStringLiteral("link"));
    QCOMPARE(entryType(dotfile), QStringLiteral("file"));
    const QSettings file(dotfile, QSettings::IniFormat);
    // Compared as text, to pin down how booleans are stored: the words "true" and "false", the
    // only forms that the damaged-file rows let count.
    QCOMPARE(file.value(Keys::mirrorPreview).toString(), QStringLiteral("false"));
    QCOMPARE(file.value(Keys::alwaysOnTop).toString(), QStringLiteral("true"));
    QCOMPARE(configFolderEntries(), QStringList{QStringLiteral("quorvel.conf")});
}

void TestQSettingsUserDefaultsStore::linkToAnotherUsersFileIsOnlyRead()
{
    if (!runningAsRoot())
        QSKIP("Only root can give a file to another user, and only root could replace one.");
    const QString path = configFile();
    const QString othersFile = m_dir->filePath(QStringLiteral("system/settings.conf"));
    const QByteArray content("[General]\nalwaysOnTop=true\n");
    QVERIFY(writeFile(othersFile, content));
    // nobody:nogroup
    QCOMPARE(::chown(QFile::encodeName(othersFile).constData(), 65534, 65534), 0);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QFile::link(othersFile, path));
    const QString identity = inodeOf(othersFile);

    const SettingsStorageProblem expected(SettingsStorageProblem::Kind::linkToOthersFile, path,
                                          QFileInfo(othersFile).canonicalFilePath());
    {
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        // Reading through the link is allowed, and the problem is still reported before any write,
        // because changes are not going to be saved.
        QCOMPARE(settings.alwaysOnTop(), true);
        QCOMPARE(store.storageProblem(), std::optional(expected));
        settings.setMirrorPreview(false);
        QCOMPARE(settings.mirrorPreview(), false);
        QCOMPARE(store.storageProblem(), std::optional(expected));
    }

    QVERIFY(readFile(othersFile) == content);
    // The same inode shows that the file was not swapped for a new one, which would also have
    // handed it to root. The owner is checked separately below.
    QCOMPARE(inodeOf(othersFile), identity);
    QCOMPARE(QFileInfo(othersFile).ownerId(), 65534u);
    QCOMPARE(entryType(path), QStringLiteral("link"));
}

void TestQSettingsUserDefaultsStore::danglingLinkMakesNoFile_data()
{
    // The second column names a folder to create beforehand. The rows thus cover a target that
    // could be created at once and one whose folder would have to be made as well.
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("targetFolder");

    QTest::newRow("beside it") << QStringLiteral("missing.conf") << QString();
    QTest::newRow("into a folder that exists")
        << QStringLiteral("<dir>/dotfiles/quorvel.conf") << QStringLiteral("dotfiles");
    QTest::newRow("into a folder that does not") << QStringLiteral("<dir>/gone/quorvel.conf") << QString();
}

void TestQSettingsUserDefaultsStore::danglingLinkMakesNoFile()
{
    QFETCH(QString, linkText);
    QFETCH(QString, targetFolder);

    const QString path = configFile();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (!targetFolder.isEmpty())
        QVERIFY(QDir(m_dir->path()).mkpath(targetFolder));
    linkText.replace(QStringLiteral("<dir>"), m_dir->path());
    QCOMPARE(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);
    // Gives an absolute path even for a relative link: "missing.conf" becomes a path inside the
    // "quorvel" folder. Both the expected problem and the check that no file was made use it.
    const QString target = QFileInfo(path).symLinkTarget();

    const SettingsStorageProblem expected(SettingsStorageProblem::Kind::danglingLink, path, target);
    {
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        QCOMPARE(store.storageProblem(), std::optional(expected));
        settings.setAlwaysOnTop(true);
        QCOMPARE(settings.alwaysOnTop(), true);
        QCOMPARE(store.storageProblem(), std::optional(expected));
    }

    QVERIFY2(!QFileInfo::exists(target), "a file was made where the link leads");
    // For the row that leads into an absent folder, the store must not have created that folder
    // either.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("gone"))));
    QCOMPARE(entryType(path), QStringLiteral("link"));
    QCOMPARE(configFolderEntries(), QStringList{QStringLiteral("quorvel.conf")});
}

void TestQSettingsUserDefaultsStore::unsavedChangesAreReportedUntilSaved_data()
{
    using Kind = SettingsStorageProblem::Kind;
    // Set for rows whose obstacle consists of permission bits, which do not stop root. The last
    // row works through the kind of entry in the way and so runs for root too.
    QTest::addColumn<bool>("rootWritesAnyway");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Obstacle>("obstruct");
    QTest::addColumn<Obstacle>("clear");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("problemPath");

    // Shared by the rows that take permissions away. It gives them back in the middle of the test,
    // which leaves the destructor with nothing to do.
    const Obstacle restore = [](const QString &, PermissionRestorer &permissions) {
        permissions.restore();
        return true;
    };
    const Obstacle readOnlySettingsFolder = [](const QString &home, PermissionRestorer &permissions) {
        return permissions.makeReadOnly(home + QStringLiteral("/quorvel"));
    };
    const QByteArray settings("[General]\nshowCameraName=false\n");
    // QSettings keeps the first error it meets for good: the damage it read must not hide the
    // failed write, nor the failed write the later success.
    const QByteArray damaged("[General]\nshowCameraName=false\nno equals sign here\n");

    QTest::newRow("read-only settings folder")
        << true << settings << readOnlySettingsFolder << restore << Kind::folderReadOnly << QStringLiteral("quorvel");
    QTest::newRow("read-only settings folder, damaged file")
        << true << damaged << readOnlySettingsFolder << restore << Kind::folderReadOnly << QStringLiteral("quorvel");
    // The folder stays writable here, so saving by renaming a new file over the old one would
    // succeed. The file's own read-only mark is still expected to be respected and reported.
    QTest::newRow("read-only file") << true << settings
                                    << Obstacle([](const QString &home, PermissionRestorer &permissions) {
                                           return permissions.makeReadOnly(home +
                                                                           QStringLiteral("/quorvel/quorvel.conf"));
                                       })
                                    << restore << Kind::fileReadOnly << QStringLiteral("quorvel/quorvel.conf");
    QTest::newRow("read-only folder where the settings folder is to be made")
        << true << QByteArray() << Obstacle([](const QString &home, PermissionRestorer &permissions) {
               // The test always creates "quorvel" first, so it is removed again before its parent
               // becomes read-only. rmdir() removes empty folders only, which is why this row has
               // no content. The empty problem path stands for the configuration folder itself.
               return QDir(home).rmdir(QStringLiteral("quorvel")) && permissions.makeReadOnly(home);
           })
        << restore << Kind::folderReadOnly << QString();
    // A regular file takes the folder's name, so the settings path cannot exist below it. Removing
    // the file clears the way, and the next save has to create the folder by itself.
    QTest::newRow("a file where the settings folder belongs")
        << false << QByteArray() << Obstacle([](const QString &home, PermissionRestorer &) {
               return QDir(home).rmdir(QStringLiteral("quorvel")) &&
                      writeFile(home + QStringLiteral("/quorvel"), "not a folder\n");
           })
        << Obstacle([](const QString &home, PermissionRestorer &) {
               return QFile::remove(home + QStringLiteral("/quorvel"));
           })
        << Kind::notAFolder << QStringLiteral("quorvel");
}

void TestQSettingsUserDefaultsStore::unsavedChangesAreReportedUntilSaved()
{
    using Kind = SettingsStorageProblem::Kind;
    QFETCH(bool, rootWritesAnyway);
    QFETCH(QByteArray, content);
    QFETCH(Obstacle, obstruct);
    QFETCH(Obstacle, clear);
    QFETCH(Kind, kind);
    QFETCH(QString, problemPath);
    if (rootWritesAnyway && runningAsRoot())
        QSKIP("Root writes into read-only folders and files; the rows without permissions run as root too.");

    const QString home = m_dir->path();
    QVERIFY(QDir().mkpath(home + QStringLiteral("/quorvel")));
    // Empty content means no settings file at all, not an empty one. The rows that remove the
    // folder rely on that.
    if (!content.isEmpty())
        QVERIFY(writeFile(configFile(), content));
    PermissionRestorer permissions;
    QVERIFY(obstruct(home, permissions));
    // Stays empty when there is no file. The later comparison then shows that the failed write has
    // not made one with content.
    const QByteArray before = readFile(configFile());
    // For the empty problem path the join ends in a slash, which cleanPath() strips, leaving the
    // folder's plain path.
    const SettingsStorageProblem expected(kind, QDir::cleanPath(home + QLatin1Char('/') + problemPath));

    {
        QSettingsUserDefaultsStore store;
        UserDefaultsStore defaults(store);
        SettingsService settings(defaults);
        // Known before the first write, so that the settings window can say so when it opens.
        QCOMPARE(settings.storageProblem(), std::optional(expected));
        std::optional<SettingsStorageProblem> atNotice;
        // Records the problem as a listener sees it during the notice. The store must therefore
        // settle whether a save worked before the service announces the change, or the settings
        // window would show an outdated state.
        connect(&settings, &SettingsService::changed, this, [&] { atNotice = settings.storageProblem(); });

        settings.setAlwaysOnTop(true);
        QCOMPARE(atNotice, std::optional(expected));
        QCOMPARE(settings.alwaysOnTop(), true);
        QVERIFY(readFile(configFile()) == before);

        QVERIFY(clear(home, permissions));
        // Removing the obstacle alone triggers nothing here; it is the next change that leads to a
        // save. That save must clear the problem before its notice goes out.
        settings.setAspectRatio(PreviewAspectRatio::square);
        QCOMPARE(atNotice, std::nullopt);
        QCOMPARE(settings.storageProblem(), std::nullopt);
    }

    // Everything reached the disk once it could, the change made while it could not too.
    QSettingsUserDefaultsStore store;
    UserDefaultsStore defaults(store);
    const SettingsService settings(defaults);
    QCOMPARE(settings.alwaysOnTop(), true);
    QCOMPARE(settings.aspectRatio(), PreviewAspectRatio::square);
    // Rows with content have showCameraName=false in their file, and this must survive the late
    // save. Rows without content fall back to the default, true. So the expected value equals
    // content.isEmpty().
    QCOMPARE(settings.showCameraName(), content.isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The include below brings in the
// meta-object code that Q_OBJECT requires for a class declared in a source file.
QTEST_GUILESS_MAIN(TestQSettingsUserDefaultsStore)

#include "tst_QSettingsUserDefaultsStore.moc"
