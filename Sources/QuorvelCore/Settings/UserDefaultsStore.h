// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantHash>

#include <optional>

/// A persistent key-value store with registered fallbacks, the way the settings are kept.
///
/// Readers never fail: a value that is missing, or stored in a form that does not read as the asked
/// type (a word where a boolean belongs, a number out of range, NaN), gives the registered fallback,
/// and without one a zero value. Reading never writes.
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

    /// Each setter has reached persistent storage when it returns.
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setData(const QString &key, const QByteArray &value) = 0;
    /// Removes the stored value, so that the registered fallback (if any) is in force again.
    virtual void removeValue(const QString &key) = 0;
};
