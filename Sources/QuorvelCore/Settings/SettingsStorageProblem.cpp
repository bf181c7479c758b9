// SPDX-License-Identifier: MIT
#include "Settings/SettingsStorageProblem.h"

#include <QCoreApplication>
#include <QDir>

namespace {

/// Gives the free functions below the class's translation context, which lupdate reads from the
/// declaration; a plain helper around QCoreApplication::translate would hide the texts from it.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(SettingsStorageProblem)
};

// The target selects the wording: empty means the wrong kind of thing stands at path itself,
// otherwise path is a link that leads to it. Every case is a whole sentence part of its own, so a
// translation can order the words freely.
QString notAFileReason(const SettingsStorageProblem &problem)
{
    const QString path = SettingsStorageProblem::displayPath(problem.path);
    if (problem.target.isEmpty()) {
        switch (problem.fileType) {
        case SettingsStorageProblem::FileType::folder:
            return Texts::tr("%1 is a folder, not a file").arg(path);
        case SettingsStorageProblem::FileType::device:
            return Texts::tr("%1 is a device, not a file").arg(path);
        case SettingsStorageProblem::FileType::namedPipe:
            return Texts::tr("%1 is a named pipe, not a file").arg(path);
        case SettingsStorageProblem::FileType::socket:
            return Texts::tr("%1 is a socket, not a file").arg(path);
        }
    }
    const QString target = SettingsStorageProblem::displayPath(problem.target);
    switch (problem.fileType) {
    case SettingsStorageProblem::FileType::folder:
        // The two-argument arg() fills both places in one pass. Chained calls would scan the
        // inserted path again, so a path containing "%2" would have the target put inside it.
        return Texts::tr("%1 links to %2, which is a folder, not a file").arg(path, target);
    case SettingsStorageProblem::FileType::device:
        return Texts::tr("%1 links to %2, which is a device, not a file").arg(path, target);
    case SettingsStorageProblem::FileType::namedPipe:
        return Texts::tr("%1 links to %2, which is a named pipe, not a file").arg(path, target);
    case SettingsStorageProblem::FileType::socket:
        return Texts::tr("%1 links to %2, which is a socket, not a file").arg(path, target);
    }
    // Reached only when fileType holds none of the listed values; the return keeps the function
    // defined for that case.
    return QString();
}

// Gives a fragment without a capital or a full stop, because message() places it in the middle of
// a sentence.
QString reason(const SettingsStorageProblem &problem)
{
    const QString path = SettingsStorageProblem::displayPath(problem.path);
    switch (problem.kind) {
    case SettingsStorageProblem::Kind::folderReadOnly:
        return Texts::tr("the folder %1 is read-only").arg(path);
    case SettingsStorageProblem::Kind::fileReadOnly:
        return Texts::tr("the file %1 is read-only").arg(path);
    case SettingsStorageProblem::Kind::diskFull:
        return Texts::tr("the disk that holds %1 is full").arg(path);
    case SettingsStorageProblem::Kind::notAFolder:
        return Texts::tr("%1 is not a folder").arg(path);
    case SettingsStorageProblem::Kind::notAFile:
        return notAFileReason(problem);
    case SettingsStorageProblem::Kind::danglingLink:
        return Texts::tr("%1 links to %2, which does not exist")
            .arg(path, SettingsStorageProblem::displayPath(problem.target));
    case SettingsStorageProblem::Kind::linkToOthersFile:
        return Texts::tr("%1 links to %2, which belongs to another user")
            .arg(path, SettingsStorageProblem::displayPath(problem.target));
    // Leaves the switch for the general wording below, which also serves a kind outside the
    // enumeration.
    case SettingsStorageProblem::Kind::writeFailed:
        break;
    }
    // Without a detail the shorter sentence is used, so no empty brackets appear. A detail is
    // shown as it was given, untranslated.
    if (problem.detail.isEmpty())
        return Texts::tr("%1 could not be written").arg(path);
    return Texts::tr("%1 could not be written (%2)").arg(path, problem.detail);
}

} // namespace

// Leaves fileType and detail at their member defaults: a notAFile problem built directly would be
// described as a folder, and a writeFailed one would carry no detail. The two factories below
// build on this constructor and fill those fields in.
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
    // With home "/home/user", a folderReadOnly problem at "/home/user/conf" reads "Settings cannot
    // be saved: the folder ~/conf is read-only. Changes last until Quorvel quits."
    return Texts::tr("Settings cannot be saved: %1. Changes last until Quorvel quits.").arg(reason(*this));
}

QString SettingsStorageProblem::displayPath(const QString &path)
{
    // Both paths are cleaned so that a trailing slash, a doubled one or a ".." cannot defeat the
    // comparisons below. cleanPath() works on the text alone and does not resolve links.
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString cleaned = QDir::cleanPath(path);
    // The root as home would turn every path into "~/..."; no one thinks of it as home.
    if (home.isEmpty() || home == QDir::rootPath())
        return cleaned;
    if (cleaned == home)
        return QStringLiteral("~");
    // The slash in the prefix keeps a sibling folder from matching: with home "/home/user",
    // "/home/user2/a" stays as it is. mid() starts at that slash, so "/home/user/a" becomes "~/a".
    if (cleaned.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + cleaned.mid(home.size());
    return cleaned;
}
