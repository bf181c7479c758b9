// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

/// Strict readings of a stored QVariant: the rules UserDefaultsStore applies over every backend. A
/// value kept as text (as a settings file keeps everything) reads only when it spells a value of
/// the asked type: "true" or "false" in any letter case, a finite number in C notation; blanks
/// around it are ignored.
namespace StoredValueReader {

std::optional<bool> toBool(const QVariant &value);
/// Finite numbers only: NaN, infinities and numbers beyond the double range read as none.
std::optional<double> toDouble(const QVariant &value);
std::optional<QString> toString(const QVariant &value);
std::optional<QByteArray> toData(const QVariant &value);

/// The stored value read by reader, else the registered value read the same way, else none.
template <typename T>
std::optional<T> readWithFallback(std::optional<T> (*reader)(const QVariant &), const QVariant &stored,
                                  const QVariant &registered)
{
    if (auto value = reader(stored))
        return value;
    return reader(registered);
}

} // namespace StoredValueReader
