// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/UserDefaultsStore.h"

#include <QVariant>

/// A store that keeps everything in memory: for tests, and wherever nothing may reach the disk.
class MemoryUserDefaultsStore final : public UserDefaultsStore
{
public:
    MemoryUserDefaultsStore() = default;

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
    std::optional<SettingsStorageProblem> storageProblem() const override { return m_storageProblem; }

    /// Stores any value as it is, bypassing the typed setters: what another writer may have left.
    void setRawValue(const QString &key, const QVariant &value);
    /// The stored value (not the registered one), or an invalid QVariant.
    QVariant rawValue(const QString &key) const;
    bool contains(const QString &key) const;
    /// How many writes and removals have reached the store.
    int writeCount() const { return m_writeCount; }
    /// What storageProblem() answers from now on, as a store on a disk would after a write.
    void setStorageProblem(const std::optional<SettingsStorageProblem> &problem) { m_storageProblem = problem; }

private:
    QVariantHash m_values;
    QVariantHash m_defaults;
    int m_writeCount = 0;
    std::optional<SettingsStorageProblem> m_storageProblem;
};
