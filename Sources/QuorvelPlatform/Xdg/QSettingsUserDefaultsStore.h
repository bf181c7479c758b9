// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsBackend.h"

#include <QHash>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

/// The settings file, $XDG_CONFIG_HOME/quorvel/quorvel.conf in INI form. Every write is synced
/// before setValue() returns; QSettings replaces the file atomically. A file that is not valid INI,
/// or holds values of the wrong type, gives what QSettings makes of it (which the store above reads
/// as its fallbacks) and is left alone until something is written.
///
/// Only a regular file is ever opened. A link to a regular file of the user's (a dotfile manager's)
/// is read and written through: the file it leads to is replaced, the link stays. A folder, device,
/// named pipe or socket at the path, or at the end of its link, a link that leads nowhere and a link
/// to another user's file are never replaced, and the first three never even opened: the store then
/// runs on the values in memory and storageProblem() says why, as it does after a write that failed
/// (a read-only folder, a full disk). A file that could not be read as settings text is copied to
/// quorvel.conf.bak, beside it, before the first write of the run replaces it.
class QSettingsUserDefaultsStore final : public SettingsBackend
{
public:
    /// The settings file of the user's session.
    QSettingsUserDefaultsStore();
    explicit QSettingsUserDefaultsStore(const QString &filePath);
    ~QSettingsUserDefaultsStore() override;

    /// $XDG_CONFIG_HOME/quorvel/quorvel.conf, with ~/.config when the variable is unset.
    static QString defaultFilePath();
    QString filePath() const;
    /// Where an unreadable settings file is copied before it is first replaced: beside the path,
    /// never beside a link's target.
    QString backupFilePath() const;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    std::optional<SettingsStorageProblem> storageProblem() const override;

private:
    /// value none removes the key.
    void write(const QString &key, const std::optional<QVariant> &value);
    /// Writes every unsaved change; false, with the problem set, when they did not reach the disk.
    bool saveChanges();
    /// Copies the file as it is now to backupFilePath(); false, with the problem set, on failure.
    bool backUp();
    void setProblem(const std::optional<SettingsStorageProblem> &problem);

    QString m_filePath;
    /// Reads the file, and is never written through, so that it never saves on its own. Writes go
    /// through a QSettings of their own, which shares the parsed file with this one and reports on
    /// that write alone (a QSettings keeps the first error it met, for good). None while the file
    /// is one the store does not open.
    std::unique_ptr<QSettings> m_reader;
    /// The changes not yet known to be on disk, read before the file; none for a removed key.
    QHash<QString, std::optional<QVariant>> m_unsaved;
    std::optional<SettingsStorageProblem> m_problem;
    /// The file at the start could not be read as settings text, and has not been copied yet.
    bool m_needsBackup = false;
    /// The file is one the store does not replace; nothing is written for the rest of the run.
    bool m_offLimits = false;
};
