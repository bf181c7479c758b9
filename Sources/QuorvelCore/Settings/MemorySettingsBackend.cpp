// SPDX-License-Identifier: MIT
#include "Settings/MemorySettingsBackend.h"

// Keeps settings in a hash, where a missing key reads as an invalid QVariant. Each setValue or
// remove raises the write count, even when it changes nothing.
QVariant MemorySettingsBackend::value(const QString &key) const
{
    return m_values.value(key);
}

void MemorySettingsBackend::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
    ++m_writeCount;
}

void MemorySettingsBackend::remove(const QString &key)
{
    m_values.remove(key);
    ++m_writeCount;
}

bool MemorySettingsBackend::contains(const QString &key) const
{
    return m_values.contains(key);
}
