// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsStorageProblem.h"

#include <QByteArray>
#include <QString>
#include <QVariantHash>

#include <optional>

class SettingsBackend;

/// The settings' key-value store: registered fallbacks and strict typed reads over the raw values
/// of a backend, the same rules for every backend.
///
/// Readers never fail: a value that is missing, or stored in a form that does not read as the asked
/// type (a word where a boolean belongs, a number out of range, NaN), gives the registered fallback,
/// and without one a zero value. Reading never writes. Writers never fail either: a value that
/// cannot be saved is kept in memory for the life of the backend, and storageProblem() says why.
class UserDefaultsStore
{
public:
    /// backend must outlive the store.
    explicit UserDefaultsStore(SettingsBackend &backend);
    UserDefaultsStore(const UserDefaultsStore &) = delete;
    UserDefaultsStore &operator=(const UserDefaultsStore &) = delete;

    /// Sets the values in force while the backend holds nothing usable for a key. Kept in memory
    /// only; registering a key again replaces its fallback.
    void registerDefaults(const QVariantHash &defaults);

    /// The stored boolean, else the registered one, else false.
    bool boolValue(const QString &key) const;
    /// The stored finite number, else the registered one, else 0.
    double doubleValue(const QString &key) const;
    /// The stored string, else the registered one, else none.
    std::optional<QString> stringValue(const QString &key) const;
    /// The stored bytes, else the registered ones, else none.
    std::optional<QByteArray> dataValue(const QString &key) const;

    /// Each setter has reached persistent storage when it returns, unless storageProblem() then
    /// says why not; the value reads back either way.
    void setBool(const QString &key, bool value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    /// Removes the stored value, so that the registered fallback (if any) is in force again.
    void removeValue(const QString &key);

    /// The backend's account of why changes are not reaching persistent storage, while they are
    /// not. Read it again after each write.
    std::optional<SettingsStorageProblem> storageProblem() const;

private:
    SettingsBackend &m_backend;
    QVariantHash m_defaults;
};
