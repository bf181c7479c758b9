// SPDX-License-Identifier: MIT
#include "Xdg/QSettingsUserDefaultsStore.h"

#include "Utilities/AppLogger.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using Problem = SettingsStorageProblem;

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Closes the descriptor it holds when it goes.
class FileDescriptor final
{
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_descriptor; }
    /// Closes now; the error of the close, or 0.
    int close()
    {
        const int result = ::close(m_descriptor);
        m_descriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_descriptor;
};

Problem::FileType fileTypeOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return Problem::FileType::folder;
    if (S_ISFIFO(mode))
        return Problem::FileType::namedPipe;
    if (S_ISSOCK(mode))
        return Problem::FileType::socket;
    return Problem::FileType::device;
}

Problem notAFile(const QString &path, const QString &target, mode_t mode)
{
    return Problem::notAFile(path, target, fileTypeOf(mode));
}

/// What stands at the settings path, found without opening anything.
struct PathCheck {
    enum class Use {
        readAndWrite,
        /// A file the store reads but never replaces.
        readOnly,
        /// Nothing the store opens.
        none,
    };
    Use use = Use::readAndWrite;
    bool exists = false;
    bool isLink = false;
    /// The file a write replaces: the path itself, or the file its link leads to.
    QString writtenFile;
    /// Why nothing is written, for readOnly and none.
    std::optional<Problem> problem;
};

PathCheck checkPath(const QString &path)
{
    PathCheck check;
    check.writtenFile = path;
    struct stat entry {
    };
    // Nothing there, or a folder on the way that is missing or unusable, which a write finds out.
    if (::lstat(nativePath(path).constData(), &entry) != 0)
        return check;
    check.exists = true;
    if (S_ISREG(entry.st_mode))
        return check;
    if (!S_ISLNK(entry.st_mode)) {
        check.use = PathCheck::Use::none;
        check.problem = notAFile(path, QString(), entry.st_mode);
        return check;
    }

    check.isLink = true;
    struct stat resolved {
    };
    if (::stat(nativePath(path).constData(), &resolved) != 0) {
        // Writing through it would make a file wherever it points, perhaps far outside the
        // settings folder, on the strength of a link that may be left over from another setup.
        check.use = PathCheck::Use::none;
        check.problem = Problem(Problem::Kind::danglingLink, path, QFileInfo(path).symLinkTarget());
        return check;
    }
    const QString target = QFileInfo(path).canonicalFilePath();
    check.writtenFile = target.isEmpty() ? QFileInfo(path).symLinkTarget() : target;
    if (!S_ISREG(resolved.st_mode)) {
        check.use = PathCheck::Use::none;
        check.problem = notAFile(path, check.writtenFile, resolved.st_mode);
    } else if (resolved.st_uid != ::geteuid()) {
        // Run as root, a link to a system file would otherwise have it replaced by our settings.
        check.use = PathCheck::Use::readOnly;
        check.problem = Problem(Problem::Kind::linkToOthersFile, path, check.writtenFile);
    }
    return check;
}

enum class ReadResult { read, missing, notRegular, failed };

/// Reads path whole, if it is a regular file. Opened without waiting (a named pipe would block an
/// ordinary open until someone writes to it) and checked on the open file itself, so that something
/// put there after checkPath() looked is never read. A link is followed only when followLink says.
ReadResult readRegularFile(const QString &path, bool followLink, QByteArray *content, int *error)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
    FileDescriptor file(::open(nativePath(path).constData(), flags));
    if (file.get() < 0) {
        *error = errno;
        if (errno == ENOENT)
            return ReadResult::missing;
        return errno == ELOOP ? ReadResult::notRegular : ReadResult::failed;
    }
    struct stat opened {
    };
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return ReadResult::notRegular;
    content->clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0)
            return ReadResult::read;
        if (count > 0) {
            content->append(buffer, count);
        } else if (errno != EINTR) {
            *error = errno;
            return ReadResult::failed;
        }
    }
}

/// Whether content reads as settings text at all: UTF-8, without NUL bytes. Anything else (UTF-16,
/// binary data) loses every line to a rewrite.
bool isSettingsText(const QByteArray &content)
{
    return QByteArrayView(content).isValidUtf8() && !content.contains('\0');
}

/// Writes data whole; the error, or 0.
int writeAll(int descriptor, QByteArrayView data)
{
    while (!data.isEmpty()) {
        const ssize_t count = ::write(descriptor, data.data(), size_t(data.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data = data.sliced(count);
    }
    return 0;
}

bool accessible(const QString &path, int mode)
{
    // The effective user's rights, which the writes run with.
    return ::faccessat(AT_FDCWD, nativePath(path).constData(), mode, AT_EACCESS) == 0;
}

/// The nearest folder on the way to folder that exists, folder itself when it does; isFolder tells
/// whether what exists there is a folder at all.
QString nearestExisting(const QString &folder, bool *isFolder)
{
    QString current = folder;
    for (;;) {
        struct stat entry {
        };
        if (::stat(nativePath(current).constData(), &entry) == 0) {
            *isFolder = S_ISDIR(entry.st_mode);
            return current;
        }
        const QString up = folderOf(current);
        if (up == current) {
            *isFolder = true;
            return current;
        }
        current = up;
    }
}

bool hasNoRoomLeft(const QString &folder)
{
    struct statvfs fileSystem {
    };
    if (::statvfs(nativePath(folder).constData(), &fileSystem) != 0)
        return false;
    // Root may fill the blocks the file system keeps back for it.
    return (::geteuid() == 0 ? fileSystem.f_bfree : fileSystem.f_bavail) == 0;
}

/// Why a write would fail, as far as can be told without writing; none when nothing is in the way.
std::optional<Problem> foreseeProblem(const QString &path, const QString &writtenFile)
{
    // QSettings keeps its lock file beside the path and makes the new file beside the one it
    // replaces, which is elsewhere for a link.
    QStringList folders{folderOf(path)};
    if (folderOf(writtenFile) != folders.constFirst())
        folders.append(folderOf(writtenFile));
    for (const QString &folder : std::as_const(folders)) {
        bool isFolder = true;
        const QString existing = nearestExisting(folder, &isFolder);
        if (!isFolder)
            return Problem(Problem::Kind::notAFolder, existing);
        if (!accessible(existing, W_OK | X_OK))
            return Problem(Problem::Kind::folderReadOnly, existing);
        if (hasNoRoomLeft(existing))
            return Problem(Problem::Kind::diskFull, existing);
    }
    if (QFileInfo::exists(writtenFile) && !accessible(writtenFile, W_OK))
        return Problem(Problem::Kind::fileReadOnly, writtenFile);
    return std::nullopt;
}

/// What the system's error means for a file written in folder.
Problem problemFromError(int error, const QString &folder, const QString &file)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Problem(Problem::Kind::folderReadOnly, folder);
    case ENOSPC:
    case EDQUOT:
        return Problem(Problem::Kind::diskFull, folder);
    default:
        return Problem::writeFailed(file, systemError(error));
    }
}

/// Writes as much as the settings file holds, and a block more, to a scratch file beside file and
/// removes it again: QSettings says only that a write failed, the system says why.
std::optional<Problem> probeFolder(const QString &file)
{
    const QString folder = folderOf(file);
    QByteArray scratch = nativePath(folder + QStringLiteral("/.quorvel-probe-XXXXXX"));
    FileDescriptor probe(::mkostemp(scratch.data(), O_CLOEXEC));
    if (probe.get() < 0)
        return problemFromError(errno, folder, file);
    const QByteArray block(4096, '\n');
    qint64 left = QFileInfo(file).size() + block.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const qint64 size = std::min<qint64>(left, block.size());
        error = writeAll(probe.get(), QByteArrayView(block).first(size));
        left -= size;
    }
    if (error == 0 && ::fsync(probe.get()) != 0)
        error = errno;
    const int closeError = probe.close();
    if (error == 0)
        error = closeError;
    ::unlink(scratch.constData());
    if (error != 0)
        return problemFromError(error, folder, file);
    return std::nullopt;
}

/// Why the file at path is not the store's any more; it changed under the store's eyes when the
/// last look finds nothing wrong.
Problem offLimitsProblem(const QString &path)
{
    return checkPath(path).problem.value_or(Problem::writeFailed(path));
}

/// Why a write that QSettings reported as failed did not reach the disk.
Problem diagnoseFailedWrite(const QString &path)
{
    const PathCheck check = checkPath(path);
    if (check.problem)
        return *check.problem;
    if (const std::optional<Problem> foreseen = foreseeProblem(path, check.writtenFile))
        return *foreseen;
    if (const std::optional<Problem> probed = probeFolder(check.writtenFile))
        return *probed;
    return Problem::writeFailed(check.writtenFile);
}

} // namespace

QSettingsUserDefaultsStore::QSettingsUserDefaultsStore() : QSettingsUserDefaultsStore(defaultFilePath()) {}

QSettingsUserDefaultsStore::QSettingsUserDefaultsStore(const QString &filePath)
    : m_filePath(QFileInfo(filePath).absoluteFilePath())
{
    const PathCheck check = checkPath(m_filePath);
    if (check.use == PathCheck::Use::none) {
        m_offLimits = true;
        setProblem(check.problem);
        return;
    }
    QByteArray content;
    int error = 0;
    const ReadResult read =
        check.exists ? readRegularFile(m_filePath, check.isLink, &content, &error) : ReadResult::missing;
    if (read == ReadResult::notRegular) {
        // Changed between the look and the open; what is there now is not for us either way.
        m_offLimits = true;
        setProblem(offLimitsProblem(m_filePath));
        return;
    }

    // QSettings opens the file by its name a moment after the checks: it offers no way to read an
    // open file. Something swapped in within that moment is the one case left unguarded.
    m_reader = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    if (read == ReadResult::read) {
        // QSettings parses each group as it is first read; reading every key meets every error now.
        (void)m_reader->allKeys();
        m_needsBackup = m_reader->status() == QSettings::FormatError || !isSettingsText(content);
    } else if (read == ReadResult::failed) {
        // A file that cannot even be opened to read cannot be copied either: the copy that fails
        // first keeps the file from being replaced.
        m_needsBackup = true;
    }
    if (check.use == PathCheck::Use::readOnly) {
        m_offLimits = true;
        setProblem(check.problem);
        return;
    }
    setProblem(foreseeProblem(m_filePath, check.writtenFile));
}

QSettingsUserDefaultsStore::~QSettingsUserDefaultsStore() = default;

QString QSettingsUserDefaultsStore::defaultFilePath()
{
    // The base directory rules ignore a relative XDG_CONFIG_HOME; Qt 6.4 would take it relative to
    // the working directory, so that each launch could find another file.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/quorvel/quorvel.conf");
}

QString QSettingsUserDefaultsStore::filePath() const
{
    return m_filePath;
}

QString QSettingsUserDefaultsStore::backupFilePath() const
{
    return m_filePath + QStringLiteral(".bak");
}

QVariant QSettingsUserDefaultsStore::value(const QString &key) const
{
    const auto unsaved = m_unsaved.constFind(key);
    if (unsaved != m_unsaved.cend())
        return unsaved->value_or(QVariant());
    return m_reader ? m_reader->value(key) : QVariant();
}

void QSettingsUserDefaultsStore::setValue(const QString &key, const QVariant &value)
{
    write(key, value);
}

void QSettingsUserDefaultsStore::remove(const QString &key)
{
    write(key, std::nullopt);
}

std::optional<SettingsStorageProblem> QSettingsUserDefaultsStore::storageProblem() const
{
    return m_problem;
}

void QSettingsUserDefaultsStore::write(const QString &key, const std::optional<QVariant> &value)
{
    m_unsaved.insert(key, value);
    if (m_offLimits)
        return;
    if (saveChanges()) {
        m_unsaved.clear();
        setProblem(std::nullopt);
    }
}

bool QSettingsUserDefaultsStore::saveChanges()
{
    // Looked at again before every write: QSettings opens what it finds, and replaces it.
    const auto stillOurs = [this] {
        PathCheck check = checkPath(m_filePath);
        if (check.use == PathCheck::Use::readAndWrite)
            return true;
        m_offLimits = true;
        setProblem(check.problem);
        return false;
    };
    if (!stillOurs())
        return false;
    if (m_needsBackup) {
        if (!backUp())
            return false;
        m_needsBackup = false;
    }

    QSettings::Status status = QSettings::NoError;
    {
        QSettings writer(m_filePath, QSettings::IniFormat);
        for (auto change = m_unsaved.cbegin(); change != m_unsaved.cend(); ++change) {
            if (change.value())
                writer.setValue(change.key(), *change.value());
            else
                writer.remove(change.key());
        }
        writer.sync();
        status = writer.status();
    }
    if (status != QSettings::NoError) {
        // The writer also reports a damaged file that it parsed while writing, and keeps the first
        // error it met. A fresh QSettings, made on the same parsed file, writes again whatever is
        // still unsaved there as it starts, and reports on that alone.
        if (!stillOurs())
            return false;
        const QSettings again(m_filePath, QSettings::IniFormat);
        status = again.status();
    }
    if (status != QSettings::AccessError)
        return true;
    setProblem(diagnoseFailedWrite(m_filePath));
    return false;
}

bool QSettingsUserDefaultsStore::backUp()
{
    QByteArray content;
    int error = 0;
    switch (readRegularFile(m_filePath, true, &content, &error)) {
    case ReadResult::read:
        break;
    case ReadResult::missing:
        return true;
    case ReadResult::notRegular:
        m_offLimits = true;
        setProblem(offLimitsProblem(m_filePath));
        return false;
    case ReadResult::failed:
        setProblem(Problem::writeFailed(m_filePath, systemError(error)));
        return false;
    }

    // Made beside it and renamed over it, so that a link at the backup's name is replaced itself,
    // and whatever it leads to stays untouched.
    const QString backup = backupFilePath();
    const QString folder = folderOf(backup);
    QByteArray scratch = nativePath(backup + QStringLiteral(".XXXXXX"));
    FileDescriptor file(::mkostemp(scratch.data(), O_CLOEXEC));
    if (file.get() < 0) {
        setProblem(problemFromError(errno, folder, backup));
        return false;
    }
    error = writeAll(file.get(), content);
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    const int closeError = file.close();
    if (error == 0)
        error = closeError;
    if (error == 0 && ::rename(scratch.constData(), nativePath(backup).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(scratch.constData());
        setProblem(problemFromError(error, folder, backup));
        return false;
    }
    qCInfo(AppLogger::app, "The settings file could not be read; it was copied to %s before being replaced.",
           qUtf8Printable(backup));
    return true;
}

void QSettingsUserDefaultsStore::setProblem(const std::optional<SettingsStorageProblem> &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    // Said once for each new problem, however many writes it then holds up.
    if (m_problem)
        qCWarning(AppLogger::app, "%s", qUtf8Printable(m_problem->message()));
}
