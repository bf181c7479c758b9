// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/MemorySettingsBackend.h"
#include "Settings/UserDefaultsStore.h"

/// The backend of a MemoryUserDefaultsStore, in a base of its own: bases are made in the order they
/// are listed, so the backend is whole before the store that refers to it is made.
struct MemoryUserDefaultsBackendHolder {
    MemorySettingsBackend m_memoryBackend;
};

/// A store over a memory backend of its own, in one object: what a test hands to a SettingsService,
/// with the backend's controls at hand.
class MemoryUserDefaultsStore final : private MemoryUserDefaultsBackendHolder, public UserDefaultsStore
{
public:
    MemoryUserDefaultsStore() : UserDefaultsStore(m_memoryBackend) {}

    /// Stores any value as it is, bypassing the typed setters: what another writer may have left.
    void setRawValue(const QString &key, const QVariant &value) { m_memoryBackend.setValue(key, value); }
    /// The stored value (not the registered one), or an invalid QVariant.
    QVariant rawValue(const QString &key) const { return m_memoryBackend.value(key); }
    bool contains(const QString &key) const { return m_memoryBackend.contains(key); }
    /// How many writes and removals have reached the store.
    int writeCount() const { return m_memoryBackend.writeCount(); }
    /// What storageProblem() answers from now on, as a store on a disk would after a write.
    void setStorageProblem(const std::optional<SettingsStorageProblem> &problem)
    {
        m_memoryBackend.setStorageProblem(problem);
    }
};
