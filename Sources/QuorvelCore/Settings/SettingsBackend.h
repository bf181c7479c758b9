// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsStorageProblem.h"

#include <QString>
#include <QVariant>

#include <optional>

/// Where the settings are kept, as the raw values that a writer left there: no types and no
/// fallbacks. UserDefaultsStore reads them by the same rules whatever the backend.
class SettingsBackend
{
public:
    SettingsBackend() = default;
    virtual ~SettingsBackend() = default;
    SettingsBackend(const SettingsBackend &) = delete;
    SettingsBackend &operator=(const SettingsBackend &) = delete;

    /// The value kept for key, in the form the backend keeps it (a settings file keeps most values
    /// as text), or an invalid QVariant. Never writes.
    virtual QVariant value(const QString &key) const = 0;
    /// Has reached persistent storage when it returns, unless storageProblem() then says why not;
    /// value() gives it back either way, for the life of the backend.
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    /// Forgets the value kept for key, with the same promise as setValue().
    virtual void remove(const QString &key) = 0;

    /// Why changes are not reaching persistent storage, while they are not: known when the backend
    /// is made (a folder it cannot write, a file it will not touch) or learnt by the last write.
    /// None once a write has been saved.
    virtual std::optional<SettingsStorageProblem> storageProblem() const = 0;
};
