// SPDX-License-Identifier: MIT
#include "Settings/UserDefaultsStore.h"

#include "Settings/SettingsBackend.h"
#include "Settings/StoredValueReader.h"

using namespace StoredValueReader;

UserDefaultsStore::UserDefaultsStore(SettingsBackend &backend) : m_backend(backend) {}

void UserDefaultsStore::registerDefaults(const QVariantHash &defaults)
{
    // Merges into what is registered already, so separate calls can each add their own keys.
    m_defaults.insert(defaults);
}

bool UserDefaultsStore::boolValue(const QString &key) const
{
    // A key unknown to both sides gives two invalid variants, which toBool() reads as none, hence
    // false. A stored "yes" over a registered true gives true.
    return readWithFallback(toBool, m_backend.value(key), m_defaults.value(key)).value_or(false);
}

double UserDefaultsStore::doubleValue(const QString &key) const
{
    return readWithFallback(toDouble, m_backend.value(key), m_defaults.value(key)).value_or(0.0);
}

std::optional<QString> UserDefaultsStore::stringValue(const QString &key) const
{
    // Returned without a final default, so the caller can tell an absent value from an empty
    // string.
    return readWithFallback(toString, m_backend.value(key), m_defaults.value(key));
}

std::optional<QByteArray> UserDefaultsStore::dataValue(const QString &key) const
{
    return readWithFallback(toData, m_backend.value(key), m_defaults.value(key));
}

void UserDefaultsStore::setBool(const QString &key, bool value)
{
    // The variant carries the C++ type, which the readers switch on later. No setter touches
    // m_defaults.
    m_backend.setValue(key, value);
}

void UserDefaultsStore::setDouble(const QString &key, double value)
{
    m_backend.setValue(key, value);
}

void UserDefaultsStore::setString(const QString &key, const QString &value)
{
    m_backend.setValue(key, value);
}

void UserDefaultsStore::setData(const QString &key, const QByteArray &value)
{
    m_backend.setValue(key, value);
}

void UserDefaultsStore::removeValue(const QString &key)
{
    m_backend.remove(key);
}

std::optional<SettingsStorageProblem> UserDefaultsStore::storageProblem() const
{
    // Asked of the backend each time; the store records no failure itself.
    return m_backend.storageProblem();
}
