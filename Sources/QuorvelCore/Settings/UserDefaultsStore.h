// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsStorageProblem.h"

#include <QByteArray>
#include <QString>
#include <QVariantHash>

#include <optional>

/// A persistent key-value store with registered fallbacks, the way the settings are kept.
///
/// Readers never fail: a value that is missing, or stored in a form that does not read as the asked
/// type (a word where a boolean belongs, a number out of range, NaN), gives the registered fallback,
/// and without one a zero value. Reading never writes. Writers never fail either: a value that
/// cannot be saved is kept in memory for the life of the store, and storageProblem() says why.
class UserDefaultsStore
{
public:
    UserDefaultsStore() = default;
    virtual ~UserDefaultsStore() = default;
    UserDefaultsStore(const UserDefaultsStore &) = delete;
    UserDefaultsStore &operator=(const UserDefaultsStore &) = delete;

    /// Sets the values in force while the store holds nothing usable for a key. Kept in memory only;
    /// registering a key again replaces its fallback.
    virtual void registerDefaults(const QVariantHash &defaults) = 0;

    /// The stored boolean, else the registered one, else false.
    virtual bool boolValue(const QString &key) const = 0;
    /// The stored finite number, else the registered one, else 0.
    virtual double doubleValue(const QString &key) const = 0;
    /// The stored string, else the registered one, else none.
    virtual std::optional<QString> stringValue(const QString &key) const = 0;
    /// The stored bytes, else the registered ones, else none.
    virtual std::optional<QByteArray> dataValue(const QString &key) const = 0;

    /// Each setter has reached persistent storage when it returns, unless storageProblem() then
    /// says why not; the value reads back either way.
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setData(const QString &key, const QByteArray &value) = 0;
    /// Removes the stored value, so that the registered fallback (if any) is in force again.
    virtual void removeValue(const QString &key) = 0;

    /// Why changes are not reaching persistent storage, while they are not: known when the store
    /// is made (a folder it cannot write, a file it will not touch) or learnt by the last write.
    /// None once a write has been saved. Read it again after each write.
    virtual std::optional<SettingsStorageProblem> storageProblem() const = 0;
};
