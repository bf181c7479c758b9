// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/MemorySettingsBackend.h"
#include "Settings/UserDefaultsStore.h"

/// A store over a memory backend of its own, in one object: what a test hands to a SettingsService,
/// with the backend's controls at hand.
class MemoryUserDefaultsStore final : public UserDefaultsStore
{
public:
    // The base keeps only a reference to the backend, which is made before anything reads it.
    MemoryUserDefaultsStore() : UserDefaultsStore(m_backend) {}

    /// Stores any value as it is, bypassing the typed setters: what another writer may have left.
    void setRawValue(const QString &key, const QVariant &value) { m_backend.setValue(key, value); }
    /// The stored value (not the registered one), or an invalid QVariant.
    QVariant rawValue(const QString &key) const { return m_backend.value(key); }
    bool contains(const QString &key) const { return m_backend.contains(key); }
    /// How many writes and removals have reached the store.
    int writeCount() const { return m_backend.writeCount(); }
    /// What storageProblem() answers from now on, as a store on a disk would after a write.
    void setStorageProblem(const std::optional<SettingsStorageProblem> &problem)
    {
        m_backend.setStorageProblem(problem);
    }

private:
    MemorySettingsBackend m_backend;
};
