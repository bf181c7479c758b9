// SPDX-License-Identifier: MIT
#include "Settings/StoredValueReader.h"

#include <QLocale>

#include <cmath>

namespace StoredValueReader {

// Switches on the stored type because QVariant::toBool() turns almost any non-empty text into
// true. Here "yes", or the integer 1, gives none, and readWithFallback() moves on to the
// registered value.
std::optional<bool> toBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> toDouble(const QVariant &value)
{
    double number = 0.0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        number = value.toDouble();
        break;
    case QMetaType::QString: {
        bool ok = false;
        // The C locale keeps the decimal point the same whatever the system's language.
        number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    // Placed after the switch to cover both routes: a stored double may be NaN, and the text "inf"
    // parses without an error.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QString> toString(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Text is accepted too, as UTF-8, because a backend that keeps values as text hands bytes back as
// a string. Empty text gives empty bytes, not none.
std::optional<QByteArray> toData(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString:
        return value.toString().toUtf8();
    default:
        return std::nullopt;
    }
}

} // namespace StoredValueReader
