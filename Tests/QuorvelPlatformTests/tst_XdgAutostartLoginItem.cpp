// SPDX-License-Identifier: MIT
#include "Services/LaunchAtLoginService.h"
#include "Utilities/AppConstants.h"
#include "Xdg/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

// The test tables below carry these types in their columns, and Qt Test passes column values
// between addColumn, newRow and QFETCH by meta-type.
Q_DECLARE_METATYPE(LoginItemStatus)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

char *toString(LoginItemStatus status)
{
    // QCOMPARE picks this overload up by the argument's type, so a failed comparison prints the
    // status by name. QTest::toString allocates the text and the caller frees it, so each branch
    // has to return a new string and not a literal.
    switch (status) {
    case LoginItemStatus::notRegistered:
        return QTest::toString("notRegistered");
    case LoginItemStatus::enabled:
        return QTest::toString("enabled");
    case LoginItemStatus::requiresApproval:
        return QTest::toString("requiresApproval");
    case LoginItemStatus::notFound:
        return QTest::toString("notFound");
    }
    // Reached only for a value outside the four names. It prints the bare number, so a failure
    // message still shows what came back.
    return QTest::toString(QByteArray::number(int(status)));
}

namespace {

const QString entryName = QStringLiteral("app.quorvel.Quorvel.desktop");

/// A string value of a Desktop Entry file with its escapes undone; none for an escape the format
/// does not have.
std::optional<QString> unescapedString(const QString &raw)
{
    // The first of two decoding steps for Exec; its result is what execArguments expects. The raw
    // text "a\\$b" in quotes, with two backslashes, becomes "a\$b" here, and execArguments then
    // makes a$b of it.
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\') {
            value += raw[i];
            continue;
        }
        // Steps from the backslash to the character it escapes. A backslash that ends the value
        // has nothing to escape, so the whole value is refused.
        if (++i == raw.size())
            return std::nullopt;
        switch (raw[i].unicode()) {
        case u's':
            value += u' ';
            break;
        case u'n':
            value += u'\n';
            break;
        case u't':
            value += u'\t';
            break;
        case u'r':
            value += u'\r';
            break;
        case u'\\':
            value += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return value;
}

/// An unescaped Exec value split into its arguments by the rules of the Exec key, strictly: none
/// for a reserved character outside quotes, a quote that does not enclose a whole argument, an
/// escape inside quotes that the rules do not give, or any field code (the entry uses none).
std::optional<QStringList> execArguments(const QString &exec)
{
    // These characters may not stand bare in an unquoted argument. The space is missing from the
    // list because it ends such an argument and is handled on its own.
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QStringList arguments;
    qsizetype i = 0;
    // Each pass either skips one separating space or reads one whole argument, so runs of spaces
    // give no empty arguments. An empty value gives an empty list, not none.
    while (i < exec.size()) {
        if (exec[i] == u' ') {
            ++i;
            continue;
        }
        QString argument;
        // A quote opens an argument only as its first character. In a"b" the quote comes later, is
        // met as a reserved character and makes the value invalid.
        const bool quoted = exec[i] == u'"';
        if (quoted)
            ++i;
        // An unquoted argument may simply end with the text, so it counts as closed from the
        // start. A quoted one has to meet its closing quote first.
        bool closed = !quoted;
        while (i < exec.size()) {
            const QChar c = exec[i++];
            if (quoted && c == u'"') {
                closed = true;
                // The closing quote must be followed by a space or the end of the text: "a" b
                // gives two arguments, while "a"b is refused.
                if (i < exec.size() && exec[i] != u' ')
                    return std::nullopt;
                break;
            }
            if (!quoted && c == u' ')
                break;
            // Tested before the quote rules, so it holds inside and outside quotes alike: %%
            // becomes one percent sign, while %f or a lone % at the end makes the value invalid.
            if (c == u'%') {
                if (i == exec.size() || exec[i] != u'%')
                    return std::nullopt;
                ++i;
                argument += u'%';
            } else if (quoted && c == u'\\') {
                // Inside quotes a backslash may only precede a double quote, a backtick, a dollar
                // sign or another backslash. The backslash is dropped and the character after it
                // kept.
                if (i == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i]))
                    return std::nullopt;
                argument += exec[i++];
            } else if (!quoted && reserved.contains(c)) {
                return std::nullopt;
            } else {
                argument += c;
            }
        }
        if (!closed)
            return std::nullopt;
        // A pair of quotes with nothing between them arrives here as an empty string and still
        // counts as an argument.
        arguments.append(argument);
    }
    return arguments;
}

/// The raw values of the [Desktop Entry] group, read line by line.
QHash<QString, QString> entryValues(const QByteArray &content)
{
    // Lines outside the group are skipped, and insert replaces an earlier value, so the last of a
    // repeated key wins. Each line is cut at its first equals sign: Exec=/x/a=b/quorvel gives the
    // key Exec and the value /x/a=b/quorvel. Nothing is trimmed or unescaped here.
    QHash<QString, QString> values;
    bool inGroup = false;
    for (const QByteArray &line : content.split('\n')) {
        if (line.startsWith('['))
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.contains('='))
            values.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                          QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    }
    return values;
}

// Gives an empty array for a file that is missing or cannot be opened, just as for an empty one.
// The launcher test relies on this when it polls for a marker that does not exist yet.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the missing parent directories first and replaces the content of a file that is already
// there. Tests use the first part to make whole directory trees by writing one file.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

/// A shell script at path that, when started, writes its argument count and its own path to the
/// file named by QUORVEL_LAUNCH_MARKER.
bool writeProbeExecutable(const QString &path)
{
    // The path goes to printf as an argument and not as part of the format, so percent signs and
    // backslashes in it come out unchanged. A start without arguments writes "0|" and then the
    // path. The owner's execute permission is what lets the script be started directly.
    return writeFile(path, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$0\" > \"$QUORVEL_LAUNCH_MARKER\"\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Uses the effective user, since that is the one whose rights decide whether a write succeeds.
// Tests that depend on a read-only directory skip themselves when this is true.
bool runningAsRoot()
{
    return geteuid() == 0;
}

/// Restores an environment variable as it was when the guard was made.
class EnvironmentGuard
{
public:
    // Whether the variable was set is kept apart from its value, because a variable that is set
    // but empty and one that is unset both read as an empty array.
    explicit EnvironmentGuard(const char *name) : m_name(name), m_set(qEnvironmentVariableIsSet(name))
    {
        if (m_set)
            m_value = qgetenv(name);
    }
    ~EnvironmentGuard()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the guard. The string literals passed
    // in this file do.
    const char *m_name;
    bool m_set;
    QByteArray m_value;
};

/// How a test leaves the place where the entry is written.
enum class Obstacle {
    /// The autostart directory cannot be written (not for root, who writes anyway).
    readOnlyDirectory,
    /// A regular file stands where the autostart directory would be.
    fileInsteadOfDirectory,
    /// A directory with something in it has the entry's name.
    directoryInsteadOfEntry,
};

} // namespace

// The macro has to stand in the global namespace, so it comes after the unnamed namespace that
// defines the type, and before the tables that use it.
Q_DECLARE_METATYPE(Obstacle)

class tst_XdgAutostartLoginItem final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test and each of its data rows, so no row sees
    // files that another one left.
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot of the same name without that
    // ending, which then runs once for each row.
    void registerWritesAValidEntryThatStartsTheExecutable_data();
    void registerWritesAValidEntryThatStartsTheExecutable();
    void launcherStartsExactlyTheExecutable_data();
    void launcherStartsExactlyTheExecutable();

    void status_data();
    void status();

    void registerReplacesAnExistingEntry_data();
    void registerReplacesAnExistingEntry();
    void registerCreatesMissingDirectories();
    void registerFails_data();
    void registerFails();
    void registerWithoutAnExecutableFails_data();
    void registerWithoutAnExecutableFails();

    void unregisterRemovesTheEntry();
    void unregisterFails_data();
    void unregisterFails();

    void serviceReportsAFailedChangeAndRecovers_data();
    void serviceReportsAFailedChangeAndRecovers();
    void serviceFollowsTheEntry();

    void defaultDirectoryFollowsXdgConfigHome_data();
    void defaultDirectoryFollowsXdgConfigHome();
    void defaultConstructionUsesTheSessionAndTheRunningExecutable();

private:
    // This only names the directory and does not create it. Whether it exists at the start of a
    // registration is part of what the tests vary.
    QString autostartDirectory() const { return m_root->filePath(QStringLiteral("config/autostart")); }
    QString entryPath() const { return autostartDirectory() + u'/' + entryName; }
    /// A probe executable at relativePath under the test's directory, and an item that starts it.
    XdgAutostartLoginItem itemStarting(const QString &relativePath, QString *executablePath = nullptr);
    /// Puts obstacle in the way of the entry; false when it could not be set up.
    bool place(Obstacle obstacle);
    // Shared by the two tests that start the executable. It is kept out of the slots section so
    // that Qt Test does not run it as a test of its own.
    static void execTable();

    // An optional, so that init can make a new directory and cleanup can destroy it, contents
    // included, while the test object itself lives through the whole run.
    std::optional<QTemporaryDir> m_root;
};

void tst_XdgAutostartLoginItem::init()
{
    m_root.emplace();
    QVERIFY(m_root->isValid());
}

void tst_XdgAutostartLoginItem::cleanup()
{
    // Read-only directories would keep the temporary directory from being removed.
    if (QFileInfo::exists(autostartDirectory()))
        QFile::setPermissions(autostartDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_root.reset();
}

XdgAutostartLoginItem tst_XdgAutostartLoginItem::itemStarting(const QString &relativePath, QString *executablePath)
{
    // The executable is written outside the autostart directory, so this works even after place
    // has blocked that directory.
    const QString path = m_root->filePath(relativePath);
    // Only a warning, because QVERIFY returns without a value and cannot be used in a function
    // that returns an item. The test then fails at its own checks.
    if (!writeProbeExecutable(path))
        qWarning("could not write the probe executable %s", qPrintable(path));
    if (executablePath)
        *executablePath = path;
    return XdgAutostartLoginItem(autostartDirectory(), path);
}

bool tst_XdgAutostartLoginItem::place(Obstacle obstacle)
{
    switch (obstacle) {
    case Obstacle::readOnlyDirectory:
        // Without write permission no name can be added to or removed from the directory, but
        // entries in it can still be listed and read. An entry a test needs there has to be
        // written before this call.
        return QDir().mkpath(autostartDirectory()) &&
               QFile::setPermissions(autostartDirectory(), QFile::ReadOwner | QFile::ExeOwner);
    case Obstacle::fileInsteadOfDirectory:
        // Makes the parent directory and then a plain file under the name autostart, so no path
        // below that name can exist.
        return writeFile(autostartDirectory(), "not a directory\n");
    case Obstacle::directoryInsteadOfEntry:
        // Writing a file below the entry's path turns that path into a directory. As it is not
        // empty, it can neither be removed by a plain delete nor replaced by renaming a file over
        // it.
        return writeFile(entryPath() + QStringLiteral("/inside"), "keeps the directory from being removed\n");
    }
    return false;
}

void tst_XdgAutostartLoginItem::execTable()
{
    // Each row is a path below the test's directory whose characters mean something to the desktop
    // file format, the Exec key or a shell. The path must come through all of them unchanged.
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("plain") << QStringLiteral("bin/quorvel");
    QTest::newRow("spaces") << QStringLiteral("My Apps/Quorvel Beta/quorvel app");
    QTest::newRow("double quotes") << QStringLiteral("say \"cheese\"/quorvel\"");
    QTest::newRow("single quotes") << QStringLiteral("it's/'quorvel'");
    // Here %f looks like a field code although it is part of the file name. Rows with a percent
    // sign also skip the direct comparison of the argument list in the first test.
    QTest::newRow("percent, unquoted") << QStringLiteral("100%/quorvel%f");
    QTest::newRow("percent and digits") << QStringLiteral("%1%2/quorvel%3");
    QTest::newRow("percent, quoted") << QStringLiteral("100 %u %%/quorvel");
    QTest::newRow("dollar") << QStringLiteral("$HOME/${PATH}$");
    QTest::newRow("backslash") << QStringLiteral("back\\slash/two\\\\ at the end\\");
    // If a shell ever evaluated this name or the next one, a file called injected would appear in
    // the working directory. Both tests look for it after the start.
    QTest::newRow("backtick") << QStringLiteral("`touch injected`/quorvel");
    QTest::newRow("command substitution") << QStringLiteral("$(touch injected)/quorvel");
    QTest::newRow("shell operators") << QStringLiteral("a;b&c|d>e<f*g?h#i~j(k)l/quorvel");
    // These are a real tab and a real line break in the path. The break would split the entry's
    // line in two if it were written unescaped.
    QTest::newRow("tab and newline") << QStringLiteral("tab\there/new\nline");
    QTest::newRow("every escape together") << QStringLiteral("\\\"$`%\\$/\"\\`%%");
    QTest::newRow("not ASCII, and an equals sign") << QStringLiteral("Kamera Übersicht/a=b/quorvel");
}

void tst_XdgAutostartLoginItem::registerWritesAValidEntryThatStartsTheExecutable_data()
{
    execTable();
}

void tst_XdgAutostartLoginItem::registerWritesAValidEntryThatStartsTheExecutable()
{
    QFETCH(QString, relativePath);
    QString executable;
    XdgAutostartLoginItem item = itemStarting(relativePath, &executable);
    QCOMPARE(item.filePath(), entryPath());

    QVERIFY(item.registerItem());

    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    // This test needs the validator: if it cannot be started, waitForFinished returns false and
    // the test fails instead of being skipped.
    validator.start(QStringLiteral("desktop-file-validate"), {entryPath()});
    QVERIFY(validator.waitForFinished());
    const QByteArray complaints = validator.readAll();
    QVERIFY2(validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0, complaints.constData());
    // Output alone is enough to fail, even with exit code 0, so warnings and hints count as well.
    // Both output channels were merged above so that none is missed.
    QVERIFY2(complaints.isEmpty(), complaints.constData());

    const QHash<QString, QString> values = entryValues(readFile(entryPath()));
    // The order matters: the escapes of the file format come off first, and only then can the
    // quoting of Exec be read.
    const std::optional<QString> exec = unescapedString(values.value(QStringLiteral("Exec")));
    QVERIFY2(exec, qPrintable(values.value(QStringLiteral("Exec"))));
    const std::optional<QStringList> arguments = execArguments(*exec);
    QVERIFY2(arguments, qPrintable(*exec));
    // Launchers look the program up before they undo %%, so a percent sign there would hide it.
    QVERIFY2(!arguments->first().contains(u'%'), qPrintable(*exec));
    // With a percent sign in the path the program named in Exec may differ from the path, so for
    // those rows only the start below shows that the right file runs.
    if (!executable.contains(u'%'))
        QCOMPARE(*arguments, QStringList{executable});

    const QString marker = m_root->filePath(QStringLiteral("started"));
    QProcess command;
    // Starts out empty, so the command runs with the marker variable and nothing else from the
    // session.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUORVEL_LAUNCH_MARKER"), marker);
    command.setProcessEnvironment(environment);
    // A relative command such as touch injected would leave its file here, where the check below
    // looks.
    command.setWorkingDirectory(m_root->path());
    command.start(arguments->first(), arguments->sliced(1));
    QVERIFY(command.waitForFinished());
    // Proves two things at once: the executable got no arguments, and it was started under exactly
    // the path that was asked for.
    QCOMPARE(QString::fromUtf8(readFile(marker)), QStringLiteral("0|") + executable);
    QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("injected"))));
    // TryExec is a plain string, so it is unescaped once and not split like Exec. A percent sign
    // in it therefore stands for itself. An invalid escape becomes an empty string and fails the
    // comparison.
    QCOMPARE(unescapedString(values.value(QStringLiteral("TryExec"))).value_or(QString()), executable);

    QCOMPARE(values.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(values.value(QStringLiteral("Name")), AppConstants::appName);
    QCOMPARE(values.value(QStringLiteral("Comment")), AppConstants::tagline);
    QCOMPARE(values.value(QStringLiteral("Icon")), AppConstants::bundleIdentifier);
    QCOMPARE(values.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    QCOMPARE(values.value(QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
    QVERIFY(!values.contains(QStringLiteral("Hidden")));
    QCOMPARE(item.status(), LoginItemStatus::enabled);
}

void tst_XdgAutostartLoginItem::launcherStartsExactlyTheExecutable_data()
{
    execTable();
}

void tst_XdgAutostartLoginItem::launcherStartsExactlyTheExecutable()
{
    // GLib's launcher, which GNOME's and most other sessions use to start autostart entries.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio is not installed");
    QFETCH(QString, relativePath);
    QString executable;
    XdgAutostartLoginItem item = itemStarting(relativePath, &executable);
    QVERIFY(item.registerItem());

    const QString marker = m_root->filePath(QStringLiteral("launched"));
    QProcess launcher;
    // Unlike the direct start in the test above, the launcher gets the session's whole environment
    // with the marker variable added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_LAUNCH_MARKER"), marker);
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(m_root->path());
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.start(gio, {QStringLiteral("launch"), entryPath()});
    QVERIFY(launcher.waitForFinished());
    QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());

    // The launcher does not wait for the program it starts.
    QTRY_VERIFY(!readFile(marker).isEmpty());
    QCOMPARE(QString::fromUtf8(readFile(marker)), QStringLiteral("0|") + executable);
    QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("injected"))));
}

void tst_XdgAutostartLoginItem::status_data()
{
    // No value means that no file is written at all, which differs from a file with unusable
    // content.
    QTest::addColumn<std::optional<QByteArray>>("content");
    QTest::addColumn<bool>("executableKnown");
    QTest::addColumn<LoginItemStatus>("expected");

    // The extra lines are appended after the Exec line, so they belong to the [Desktop Entry]
    // group unless they open a group themselves.
    const auto entry = [](const char *extra) {
        return std::optional<QByteArray>(QByteArray("[Desktop Entry]\nType=Application\nName=Quorvel\n"
                                                    "Exec=/usr/bin/quorvel\n") +
                                         extra);
    };

    QTest::newRow("no file") << std::optional<QByteArray>() << true << LoginItemStatus::notRegistered;
    QTest::newRow("no file, executable unknown")
        << std::optional<QByteArray>() << false << LoginItemStatus::notRegistered;
    // The shared entry starts /usr/bin/quorvel and not the probe executable, so status has to
    // accept an entry that names another program path.
    QTest::newRow("another copy's entry") << entry("") << true << LoginItemStatus::enabled;
    // With an entry present, a missing executable gives notFound. Without an entry the answer
    // stays notRegistered, as the row for that case shows.
    QTest::newRow("entry, executable unknown") << entry("") << false << LoginItemStatus::notFound;
    QTest::newRow("not a desktop entry") << std::optional<QByteArray>("\x01\x02 garbage") << true
                                         << LoginItemStatus::notRegistered;
    QTest::newRow("another group only") << std::optional<QByteArray>("[Desktop Action preview]\nExec=quorvel\n") << true
                                        << LoginItemStatus::notRegistered;

    QTest::newRow("Hidden=true") << entry("Hidden=true\n") << true << LoginItemStatus::requiresApproval;
    QTest::newRow("Hidden=1") << entry("Hidden=1\n") << true << LoginItemStatus::requiresApproval;
    // Blanks around the equals sign and at the end of the line must not hide the value.
    QTest::newRow("Hidden = true, spaced") << entry("Hidden = true \n") << true << LoginItemStatus::requiresApproval;
    QTest::newRow("Hidden=true, CRLF lines")
        << std::optional<QByteArray>("[Desktop Entry]\r\nType=Application\r\nHidden=true\r\n") << true
        << LoginItemStatus::requiresApproval;
    QTest::newRow("autostart disabled") << entry("X-GNOME-Autostart-enabled=false\n") << true
                                        << LoginItemStatus::requiresApproval;
    QTest::newRow("autostart disabled, 0")
        << entry("X-GNOME-Autostart-enabled=0\n") << true << LoginItemStatus::requiresApproval;
    // The missing executable outweighs the hidden entry: with a known one the same content gives
    // requiresApproval.
    QTest::newRow("hidden, executable unknown") << entry("Hidden=true\n") << false << LoginItemStatus::notFound;

    QTest::newRow("Hidden=false") << entry("Hidden=false\n") << true << LoginItemStatus::enabled;
    QTest::newRow("autostart enabled") << entry("X-GNOME-Autostart-enabled=true\n") << true << LoginItemStatus::enabled;
    QTest::newRow("the last of a repeated key counts")
        << entry("Hidden=true\nHidden=false\n") << true << LoginItemStatus::enabled;
    QTest::newRow("localised key") << entry("Hidden[de]=true\nX-GNOME-Autostart-enabled[fr]=false\n") << true
                                   << LoginItemStatus::enabled;
    QTest::newRow("comment") << entry("# Hidden=true\n#X-GNOME-Autostart-enabled=false\n") << true
                             << LoginItemStatus::enabled;
    QTest::newRow("another group") << entry("[Desktop Action preview]\nHidden=true\n") << true
                                   << LoginItemStatus::enabled;
    // The Hidden line stands before the group header and so belongs to no group; the entry that
    // follows counts as enabled.
    QTest::newRow("before any group") << std::optional<QByteArray>("Hidden=true\n[Desktop Entry]\nType=Application\n")
                                      << true << LoginItemStatus::enabled;
    QTest::newRow("key name only begins alike") << entry("HiddenFromMenus=true\n") << true << LoginItemStatus::enabled;
}

void tst_XdgAutostartLoginItem::status()
{
    QFETCH(std::optional<QByteArray>, content);
    QFETCH(bool, executableKnown);
    QFETCH(LoginItemStatus, expected);
    if (content)
        QVERIFY(writeFile(entryPath(), *content));
    QString executable;
    XdgAutostartLoginItem known = itemStarting(QStringLiteral("bin/quorvel"), &executable);

    if (executableKnown) {
        QCOMPARE(known.status(), expected);
    } else {
        // The executable can be unknown in two ways: an empty path, or a path whose file has gone.
        // The second item was made while the file still existed, so status has to look at the disk
        // when it is called.
        QCOMPARE(XdgAutostartLoginItem(autostartDirectory(), QString()).status(), expected);
        QVERIFY(QFile::remove(executable));
        QCOMPARE(known.status(), expected);
    }
}

void tst_XdgAutostartLoginItem::registerReplacesAnExistingEntry_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=/bin/quorvel\nHidden=true\n");
    QTest::newRow("autostart disabled") << QByteArray(
        "[Desktop Entry]\nType=Application\nExec=/bin/quorvel\nX-GNOME-Autostart-enabled=false\n");
    QTest::newRow("another copy's, with its own keys")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=/opt/old/quorvel --minimized\nX-Custom=1\n");
    QTest::newRow("not a desktop entry") << QByteArray("\x01\x02 garbage");
}

void tst_XdgAutostartLoginItem::registerReplacesAnExistingEntry()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(entryPath(), content));
    XdgAutostartLoginItem item = itemStarting(QStringLiteral("bin/quorvel"));

    QVERIFY(item.registerItem());

    QCOMPARE(item.status(), LoginItemStatus::enabled);
    // A second item writes an entry for the same executable into an untouched directory. Equal
    // bytes then show that nothing of the old content survived, such as X-Custom=1 or the Hidden
    // line.
    XdgAutostartLoginItem fresh(m_root->filePath(QStringLiteral("fresh")),
                                m_root->filePath(QStringLiteral("bin/quorvel")));
    QVERIFY(fresh.registerItem());
    QCOMPARE(readFile(entryPath()), readFile(fresh.filePath()));
    // Hidden files are listed too, so a temporary file left next to the entry would be noticed
    // even if its name began with a dot.
    QCOMPARE(QDir(autostartDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{entryName});
}

void tst_XdgAutostartLoginItem::registerCreatesMissingDirectories()
{
    const QString nested = m_root->filePath(QStringLiteral("no/such/config/autostart"));
    // The item is made before its executable exists. Only the state of the disk at registration
    // counts.
    XdgAutostartLoginItem item(nested, m_root->filePath(QStringLiteral("bin/quorvel")));
    QVERIFY(writeProbeExecutable(m_root->filePath(QStringLiteral("bin/quorvel"))));
    // A missing directory reads as an entry that is not registered, not as an error.
    QCOMPARE(item.status(), LoginItemStatus::notRegistered);

    QVERIFY(item.registerItem());

    QVERIFY(QFileInfo(nested + u'/' + entryName).isFile());
    QCOMPARE(item.status(), LoginItemStatus::enabled);
}

void tst_XdgAutostartLoginItem::registerFails_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("withHiddenEntry");

    QTest::newRow("read-only directory") << Obstacle::readOnlyDirectory << false;
    QTest::newRow("read-only directory, over a hidden entry") << Obstacle::readOnlyDirectory << true;
    QTest::newRow("a file instead of the directory") << Obstacle::fileInsteadOfDirectory << false;
    QTest::newRow("a directory under the entry's name") << Obstacle::directoryInsteadOfEntry << false;
}

void tst_XdgAutostartLoginItem::registerFails()
{
    QFETCH(Obstacle, obstacle);
    if (obstacle == Obstacle::readOnlyDirectory && runningAsRoot())
        QSKIP("root writes into read-only directories");
    QFETCH(bool, withHiddenEntry);
    const QByteArray hidden("[Desktop Entry]\nType=Application\nExec=/bin/quorvel\nHidden=true\n");
    // Has to come before place, which takes away the right to write into the directory.
    if (withHiddenEntry)
        QVERIFY(writeFile(entryPath(), hidden));
    QVERIFY(place(obstacle));
    XdgAutostartLoginItem item = itemStarting(QStringLiteral("bin/quorvel"));
    // Taken after the obstacle is in place, so that the obstacle itself is not mistaken for
    // something registerItem left. Where a file stands in for the directory, the list is empty
    // both times.
    const QStringList before =
        QDir(autostartDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QVERIFY(!item.registerItem());

    // Nothing half-written is left behind, and an entry that was there stays as it was.
    QCOMPARE(QDir(autostartDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    if (withHiddenEntry) {
        QCOMPARE(readFile(entryPath()), hidden);
        QCOMPARE(item.status(), LoginItemStatus::requiresApproval);
    } else {
        // A directory that bears the entry's name does not count as an entry, so this holds for
        // that obstacle as well.
        QCOMPARE(item.status(), LoginItemStatus::notRegistered);
    }
}

void tst_XdgAutostartLoginItem::registerWithoutAnExecutableFails_data()
{
    QTest::addColumn<QString>("executable");

    QTest::newRow("no path") << QString();
    QTest::newRow("a path with nothing there") << QStringLiteral("bin/gone");
    QTest::newRow("a directory") << QStringLiteral("bin");
}

void tst_XdgAutostartLoginItem::registerWithoutAnExecutableFails()
{
    QFETCH(QString, executable);
    // Gives the last row a directory that really exists, so that row tests that a directory is
    // refused and not just a missing path.
    QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("bin"))));
    // The empty row is handed on as an empty path. Joined to the test's directory it would no
    // longer be empty.
    XdgAutostartLoginItem item(autostartDirectory(), executable.isEmpty() ? QString() : m_root->filePath(executable));

    QVERIFY(!item.registerItem());

    QVERIFY(!QFileInfo::exists(entryPath()));
    QCOMPARE(item.status(), LoginItemStatus::notRegistered);
}

void tst_XdgAutostartLoginItem::unregisterRemovesTheEntry()
{
    XdgAutostartLoginItem item = itemStarting(QStringLiteral("bin/quorvel"));
    // Removing an entry that was never written succeeds, even before the autostart directory
    // exists. The call after the removal below checks the same for a second removal.
    QVERIFY(item.unregisterItem());
    QVERIFY(item.registerItem());

    QVERIFY(item.unregisterItem());
    QVERIFY(!QFileInfo::exists(entryPath()));
    QCOMPARE(item.status(), LoginItemStatus::notRegistered);
    QVERIFY(item.unregisterItem());

    // A link to an entry that has gone still holds the entry's name.
    QVERIFY(QFile::link(m_root->filePath(QStringLiteral("gone.desktop")), entryPath()));
    QCOMPARE(item.status(), LoginItemStatus::notRegistered);
    QVERIFY(item.unregisterItem());
    // QFileInfo::exists follows links and would report a dangling one as absent, so it could not
    // tell whether the link itself was removed.
    QVERIFY(!QFileInfo(entryPath()).isSymLink());
}

void tst_XdgAutostartLoginItem::unregisterFails_data()
{
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("read-only directory") << Obstacle::readOnlyDirectory;
    QTest::newRow("a directory under the entry's name") << Obstacle::directoryInsteadOfEntry;
}

void tst_XdgAutostartLoginItem::unregisterFails()
{
    QFETCH(Obstacle, obstacle);
    if (obstacle == Obstacle::readOnlyDirectory && runningAsRoot())
        QSKIP("root writes into read-only directories");
    XdgAutostartLoginItem item = itemStarting(QStringLiteral("bin/quorvel"));
    // The entry must be written while the directory is still writable. The other obstacle occupies
    // the entry's name by itself and needs no registration.
    if (obstacle == Obstacle::readOnlyDirectory)
        QVERIFY(item.registerItem());
    QVERIFY(place(obstacle));
    const QStringList before =
        QDir(autostartDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QVERIFY(!item.unregisterItem());

    QCOMPARE(QDir(autostartDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QVERIFY(QFileInfo::exists(entryPath()));
}

void tst_XdgAutostartLoginItem::serviceReportsAFailedChangeAndRecovers_data()
{
    QTest::addColumn<Obstacle>("obstacle");

    QTest::newRow("read-only directory") << Obstacle::readOnlyDirectory;
    QTest::newRow("a file instead of the directory") << Obstacle::fileInsteadOfDirectory;
}

void tst_XdgAutostartLoginItem::serviceReportsAFailedChangeAndRecovers()
{
    QFETCH(Obstacle, obstacle);
    if (obstacle == Obstacle::readOnlyDirectory && runningAsRoot())
        QSKIP("root writes into read-only directories");
    QVERIFY(place(obstacle));
    XdgAutostartLoginItem item = itemStarting(QStringLiteral("bin/quorvel"));
    // The service works on this item, so the item has to be declared before it and outlive it. The
    // state is already right after construction, before any change is asked for.
    LaunchAtLoginService service(item);
    QCOMPARE(service.state(), LaunchAtLoginState::disabled);

    service.setEnabled(true);

    QCOMPARE(service.state(), LaunchAtLoginState::failed);
    QCOMPARE(service.lastError().value_or(QString()), QStringLiteral("Launch at login could not be updated."));

    // The obstacle is still in place, but there is no entry to remove, so turning the setting off
    // succeeds and also clears the error from the failed attempt.
    service.setEnabled(false);

    QCOMPARE(service.state(), LaunchAtLoginState::disabled);
    QVERIFY(!service.lastError());
}

void tst_XdgAutostartLoginItem::serviceFollowsTheEntry()
{
    XdgAutostartLoginItem item = itemStarting(QStringLiteral("bin/quorvel"));
    LaunchAtLoginService service(item);
    service.setEnabled(true);
    QCOMPARE(service.state(), LaunchAtLoginState::enabled);

    // The user turns the entry off in the desktop's startup settings; the next run sees it.
    QByteArray content = readFile(entryPath());
    // If the entry did not contain this exact text, nothing would be replaced, and the check for
    // requiresApproval below would fail.
    content.replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
    QVERIFY(writeFile(entryPath(), content));
    LaunchAtLoginService nextRun(item);
    QCOMPARE(nextRun.state(), LaunchAtLoginState::requiresApproval);

    // Enabling again gets past the user's earlier choice: the state goes from requiresApproval
    // straight to enabled. Disabling afterwards deletes the file instead of marking it as off.
    nextRun.setEnabled(true);
    QCOMPARE(nextRun.state(), LaunchAtLoginState::enabled);
    nextRun.setEnabled(false);
    QCOMPARE(nextRun.state(), LaunchAtLoginState::disabled);
    QVERIFY(!QFileInfo::exists(entryPath()));
}

void tst_XdgAutostartLoginItem::defaultDirectoryFollowsXdgConfigHome_data()
{
    QTest::addColumn<std::optional<QByteArray>>("xdgConfigHome");
    QTest::addColumn<QString>("expected");

    // The fallback below HOME. An unset, an empty and a relative XDG_CONFIG_HOME all have to lead
    // to it; only an absolute path is used.
    const QString home = QStringLiteral("/home/someone/.config/autostart");
    QTest::newRow("unset") << std::optional<QByteArray>() << home;
    QTest::newRow("empty") << std::optional<QByteArray>("") << home;
    QTest::newRow("relative") << std::optional<QByteArray>("elsewhere/config") << home;
    QTest::newRow("absolute") << std::optional<QByteArray>("/srv/config") << QStringLiteral("/srv/config/autostart");
    // Doubled slashes, dot parts and a trailing slash have to be gone from the result.
    QTest::newRow("absolute, untidy") << std::optional<QByteArray>("/srv//config/./")
                                      << QStringLiteral("/srv/config/autostart");
}

void tst_XdgAutostartLoginItem::defaultDirectoryFollowsXdgConfigHome()
{
    QFETCH(std::optional<QByteArray>, xdgConfigHome);
    QFETCH(QString, expected);
    // The guards are made before the first change and restore both variables even when a failed
    // comparison leaves the function early.
    const EnvironmentGuard homeGuard("HOME");
    const EnvironmentGuard configGuard("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/someone");
    if (xdgConfigHome)
        qputenv("XDG_CONFIG_HOME", *xdgConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");

    QCOMPARE(XdgAutostartLoginItem::defaultAutostartDirectory(), expected);
}

void tst_XdgAutostartLoginItem::defaultConstructionUsesTheSessionAndTheRunningExecutable()
{
    const EnvironmentGuard configGuard("XDG_CONFIG_HOME");
    // Must be set before the item is made. It points the default directory at the test's own one,
    // so the entry does not land in the real autostart directory of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root->filePath(QStringLiteral("config"))));
    XdgAutostartLoginItem item;
    QCOMPARE(item.filePath(), entryPath());

    QVERIFY(item.registerItem());

    const std::optional<QString> exec =
        unescapedString(entryValues(readFile(entryPath())).value(QStringLiteral("Exec")));
    QVERIFY(exec);
    const std::optional<QStringList> arguments = execArguments(*exec);
    QVERIFY(arguments);
    // The running test program takes the place of the probe here. The list has one element, so the
    // default entry passes no arguments either.
    QCOMPARE(*arguments, QStringList{QCoreApplication::applicationFilePath()});
    QCOMPARE(item.status(), LoginItemStatus::enabled);
}

// Creates a QCoreApplication, which applicationFilePath needs, and no GUI, so the tests run
// without a display. The moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_XdgAutostartLoginItem)
#include "tst_XdgAutostartLoginItem.moc"
