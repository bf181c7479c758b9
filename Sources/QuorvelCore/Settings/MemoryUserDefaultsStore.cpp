// SPDX-License-Identifier: MIT
#include "Settings/MemoryUserDefaultsStore.h"

#include "Settings/StoredValueReader.h"

using namespace StoredValueReader;

// Merges into the defaults already registered: a key given again takes the new value, the others
// stay. Stored values and the write count are untouched.
void MemoryUserDefaultsStore::registerDefaults(const QVariantHash &defaults)
{
    m_defaults.insert(defaults);
}

bool MemoryUserDefaultsStore::boolValue(const QString &key) const
{
    // Both lookups are passed on, a missing key as an invalid QVariant; false is the answer when
    // the read yields nothing.
    return readWithFallback(toBool, m_values.value(key), m_defaults.value(key)).value_or(false);
}

double MemoryUserDefaultsStore::doubleValue(const QString &key) const
{
    return readWithFallback(toDouble, m_values.value(key), m_defaults.value(key)).value_or(0.0);
}

std::optional<QString> MemoryUserDefaultsStore::stringValue(const QString &key) const
{
    // No value_or here, so the caller can tell an absent string from an empty one.
    return readWithFallback(toString, m_values.value(key), m_defaults.value(key));
}

std::optional<QByteArray> MemoryUserDefaultsStore::dataValue(const QString &key) const
{
    return readWithFallback(toData, m_values.value(key), m_defaults.value(key));
}

void MemoryUserDefaultsStore::setBool(const QString &key, bool value)
{
    setRawValue(key, value);
}

void MemoryUserDefaultsStore::setDouble(const QString &key, double value)
{
    setRawValue(key, value);
}

void MemoryUserDefaultsStore::setString(const QString &key, const QString &value)
{
    setRawValue(key, value);
}

void MemoryUserDefaultsStore::setData(const QString &key, const QByteArray &value)
{
    setRawValue(key, value);
}

void MemoryUserDefaultsStore::removeValue(const QString &key)
{
    // Only the stored value goes; a registered default remains and is what later reads can fall
    // back to.
    m_values.remove(key);
    ++m_writeCount;
}

// The typed setters all end here, so each of them counts as one write, even when the value stays
// the same.
void MemoryUserDefaultsStore::setRawValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
    ++m_writeCount;
}

QVariant MemoryUserDefaultsStore::rawValue(const QString &key) const
{
    return m_values.value(key);
}

bool MemoryUserDefaultsStore::contains(const QString &key) const
{
    // Looks at stored values only: a key with just a registered default gives false.
    return m_values.contains(key);
}
