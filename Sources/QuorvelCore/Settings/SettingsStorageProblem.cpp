// SPDX-License-Identifier: MIT
#include "Settings/SettingsStorageProblem.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsStorageProblem", text);
}

QString notAFileReason(const SettingsStorageProblem &problem)
{
    const QString path = SettingsStorageProblem::displayPath(problem.path);
    if (problem.target.isEmpty()) {
        switch (problem.fileType) {
        case SettingsStorageProblem::FileType::folder:
            return tr("%1 is a folder, not a file").arg(path);
        case SettingsStorageProblem::FileType::device:
            return tr("%1 is a device, not a file").arg(path);
        case SettingsStorageProblem::FileType::namedPipe:
            return tr("%1 is a named pipe, not a file").arg(path);
        case SettingsStorageProblem::FileType::socket:
            return tr("%1 is a socket, not a file").arg(path);
        }
    }
    const QString target = SettingsStorageProblem::displayPath(problem.target);
    switch (problem.fileType) {
    case SettingsStorageProblem::FileType::folder:
        return tr("%1 links to %2, which is a folder, not a file").arg(path, target);
    case SettingsStorageProblem::FileType::device:
        return tr("%1 links to %2, which is a device, not a file").arg(path, target);
    case SettingsStorageProblem::FileType::namedPipe:
        return tr("%1 links to %2, which is a named pipe, not a file").arg(path, target);
    case SettingsStorageProblem::FileType::socket:
        return tr("%1 links to %2, which is a socket, not a file").arg(path, target);
    }
    return QString();
}

QString reason(const SettingsStorageProblem &problem)
{
    const QString path = SettingsStorageProblem::displayPath(problem.path);
    switch (problem.kind) {
    case SettingsStorageProblem::Kind::folderReadOnly:
        return tr("the folder %1 is read-only").arg(path);
    case SettingsStorageProblem::Kind::fileReadOnly:
        return tr("the file %1 is read-only").arg(path);
    case SettingsStorageProblem::Kind::diskFull:
        return tr("the disk that holds %1 is full").arg(path);
    case SettingsStorageProblem::Kind::notAFolder:
        return tr("%1 is not a folder").arg(path);
    case SettingsStorageProblem::Kind::notAFile:
        return notAFileReason(problem);
    case SettingsStorageProblem::Kind::danglingLink:
        return tr("%1 links to %2, which does not exist")
            .arg(path, SettingsStorageProblem::displayPath(problem.target));
    case SettingsStorageProblem::Kind::linkToOthersFile:
        return tr("%1 links to %2, which belongs to another user")
            .arg(path, SettingsStorageProblem::displayPath(problem.target));
    case SettingsStorageProblem::Kind::writeFailed:
        break;
    }
    if (problem.detail.isEmpty())
        return tr("%1 could not be written").arg(path);
    return tr("%1 could not be written (%2)").arg(path, problem.detail);
}

} // namespace

SettingsStorageProblem::SettingsStorageProblem(Kind kind, const QString &path, const QString &target)
    : kind(kind),
      path(path),
      target(target)
{}

SettingsStorageProblem SettingsStorageProblem::notAFile(const QString &path, const QString &target, FileType type)
{
    SettingsStorageProblem problem(Kind::notAFile, path, target);
    problem.fileType = type;
    return problem;
}

SettingsStorageProblem SettingsStorageProblem::writeFailed(const QString &path, const QString &detail)
{
    SettingsStorageProblem problem(Kind::writeFailed, path);
    problem.detail = detail;
    return problem;
}

QString SettingsStorageProblem::message() const
{
    return tr("Settings cannot be saved: %1. Changes last until Quorvel quits.").arg(reason(*this));
}

QString SettingsStorageProblem::displayPath(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString cleaned = QDir::cleanPath(path);
    // The root as home would turn every path into "~/..."; no one thinks of it as home.
    if (home.isEmpty() || home == QDir::rootPath())
        return cleaned;
    if (cleaned == home)
        return QStringLiteral("~");
    if (cleaned.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + cleaned.mid(home.size());
    return cleaned;
}
