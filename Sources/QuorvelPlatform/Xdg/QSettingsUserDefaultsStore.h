// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/UserDefaultsStore.h"

#include <QSettings>

/// The settings file, $XDG_CONFIG_HOME/quorvel/quorvel.conf in INI form. Every write is synced
/// before the setter returns; QSettings replaces the file atomically. A file that is not valid INI,
/// or holds values of the wrong type, reads as the fallbacks and is left alone until a setter writes.
class QSettingsUserDefaultsStore final : public UserDefaultsStore
{
public:
    /// The settings file of the user's session.
    QSettingsUserDefaultsStore();
    explicit QSettingsUserDefaultsStore(const QString &filePath);

    /// $XDG_CONFIG_HOME/quorvel/quorvel.conf, with ~/.config when the variable is unset.
    static QString defaultFilePath();
    QString filePath() const;

    void registerDefaults(const QVariantHash &defaults) override;
    bool boolValue(const QString &key) const override;
    double doubleValue(const QString &key) const override;
    std::optional<QString> stringValue(const QString &key) const override;
    std::optional<QByteArray> dataValue(const QString &key) const override;
    void setBool(const QString &key, bool value) override;
    void setDouble(const QString &key, double value) override;
    void setString(const QString &key, const QString &value) override;
    void setData(const QString &key, const QByteArray &value) override;
    void removeValue(const QString &key) override;

private:
    void write(const QString &key, const QVariant &value);

    mutable QSettings m_settings;
    QVariantHash m_defaults;
};
