// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/// Why the settings are not reaching the disk, with the line the person reads in the settings
/// window and the log. The store finds the kind; the words live here, once for every store.
struct SettingsStorageProblem final {
    enum class Kind {
        /// path is the folder that cannot be written (the settings folder, or the nearest one that
        /// exists while it is still to be made).
        folderReadOnly,
        /// path is the settings file, which may not be written.
        fileReadOnly,
        /// path is a folder on the file system that has no room left.
        diskFull,
        /// path is something other than a folder where a folder has to be.
        notAFolder,
        /// path is the settings file's path, which holds (or, through a link to target, leads to)
        /// a folder, a device, a named pipe or a socket: never opened, never replaced.
        notAFile,
        /// path is a link to target, which does not exist. Nothing is made at a link's target.
        danglingLink,
        /// path is a link to target, a file that belongs to another user: read, never replaced.
        linkToOthersFile,
        /// Anything else: path could not be written; detail is the system's reason, if known.
        writeFailed,
    };

    /// What stands at a path of kind notAFile.
    enum class FileType { folder, device, namedPipe, socket };

    SettingsStorageProblem() = default;
    SettingsStorageProblem(Kind kind, const QString &path, const QString &target = QString());
    /// Kind notAFile: type stands at path, or where its link leads, target.
    static SettingsStorageProblem notAFile(const QString &path, const QString &target, FileType type);
    /// Kind writeFailed, with the system's reason where there is one.
    static SettingsStorageProblem writeFailed(const QString &path, const QString &detail = QString());

    Kind kind = Kind::writeFailed;
    QString path;
    QString target;
    FileType fileType = FileType::folder;
    QString detail;

    /// The one line for the person: "Settings cannot be saved: <reason>. Changes last until
    /// Quorvel quits." Paths in the home folder are written from "~".
    QString message() const;

    /// path as the person knows it: the home folder as "~".
    static QString displayPath(const QString &path);

    friend bool operator==(const SettingsStorageProblem &, const SettingsStorageProblem &) = default;
};
