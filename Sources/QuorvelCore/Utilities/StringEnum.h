// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

/// One row of an enumeration that is stored or shown: its case, its stored raw value and the English
/// source of its display name (translated in the enumeration's context when shown).
template <typename E>
struct StringEnumCase {
    E value;
    const char *rawValue;
    const char *displayName;
};

/// Specialised next to each stored enumeration with its rows in declaration order:
///   static constexpr const char *context = "...";
///   static constexpr std::array<StringEnumCase<E>, N> cases = {...};
template <typename E>
struct StringEnumTraits;

namespace StringEnum {

template <typename E>
constexpr const StringEnumCase<E> &row(E value)
{
    for (const auto &entry : StringEnumTraits<E>::cases) {
        if (entry.value == value)
            return entry;
    }
    // Every enumerator has a row; an out-of-range value cast into the type gets the first one.
    return StringEnumTraits<E>::cases.front();
}

} // namespace StringEnum

/// The stored form of a case.
template <typename E>
QString rawValue(E value)
{
    return QString::fromLatin1(StringEnum::row(value).rawValue);
}

/// The user-facing name of a case, translated.
template <typename E>
QString displayName(E value)
{
    return QCoreApplication::translate(StringEnumTraits<E>::context, StringEnum::row(value).displayName);
}

/// The case whose raw value is exactly raw (case-sensitive), or none.
template <typename E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto &entry : StringEnumTraits<E>::cases) {
        if (raw == QLatin1StringView(entry.rawValue))
            return entry.value;
    }
    return std::nullopt;
}

/// Every case, in declaration order.
template <typename E>
QList<E> allCases()
{
    QList<E> result;
    result.reserve(qsizetype(StringEnumTraits<E>::cases.size()));
    for (const auto &entry : StringEnumTraits<E>::cases)
        result.append(entry.value);
    return result;
}
