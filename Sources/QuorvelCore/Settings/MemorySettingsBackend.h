// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsBackend.h"

#include <QVariantHash>

/// Settings kept in memory: for tests, and wherever nothing may reach the disk. Holds each value in
/// the form it was given, so a test can leave whatever another writer might have.
class MemorySettingsBackend final : public SettingsBackend
{
public:
    MemorySettingsBackend() = default;

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    std::optional<SettingsStorageProblem> storageProblem() const override { return m_storageProblem; }

    bool contains(const QString &key) const;
    /// How many writes and removals have reached the backend.
    int writeCount() const { return m_writeCount; }
    /// What storageProblem() answers from now on, as a backend on a disk would after a write.
    void setStorageProblem(const std::optional<SettingsStorageProblem> &problem) { m_storageProblem = problem; }

private:
    QVariantHash m_values;
    int m_writeCount = 0;
    std::optional<SettingsStorageProblem> m_storageProblem;
};
