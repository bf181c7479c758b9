// SPDX-License-Identifier: MIT
#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

// Builds, checks, displays, stores and hashes one key combination. The modifier table drives both
// display strings and the reading of key event flags, so a changed row affects all three. The
// public constructor upper-cases the characters, while fromJson() goes through the Unchanged
// constructor and keeps them as stored. Shift is left out of this set because it does not make a
// combination supported by itself.
const Modifiers primaryModifiers = Modifiers::command | Modifiers::option | Modifiers::control;

/// An integral JSON number within [minimum, maximum], or none. Qt keeps integers that fit in 64 bits
/// as integers and every other number as a double, so both forms are checked.
std::optional<qint64> integralMember(const QJsonValue &value, qint64 minimum, qint64 maximum)
{
    // True for both number forms; a missing member arrives as an undefined value and ends here
    // too.
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    // Integers are compared as integers because a double cannot hold each one beyond 2^53:
    // 9007199254740993 would turn into 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong) {
        const qint64 integer = variant.toLongLong();
        if (integer < minimum || integer > maximum)
            return std::nullopt;
        return integer;
    }
    // double(maximum) + 1 is exact for 32-bit limits and rounds to 2^63 for the 64-bit one, so the
    // exclusive upper bound is right in both cases.
    const double number = value.toDouble();
    // These tests must come before the cast below, which is undefined for a double outside the
    // range of qint64. A fraction such as 45.5 is refused, not rounded.
    if (!std::isfinite(number) || std::trunc(number) != number || number < double(minimum) ||
        number >= double(maximum) + 1.0)
        return std::nullopt;
    return qint64(number);
}

} // namespace

const QList<GlobalKeyboardShortcut::ModifierInfo> &GlobalKeyboardShortcut::modifierTable()
{
    // The texts are only marked for translation here; displayString() looks them up on each call,
    // so the table holds no translated text.
    static const QList<ModifierInfo> table{
        {Modifiers::control, QT_TRANSLATE_NOOP("GlobalKeyboardShortcut", "Ctrl"), "Ctrl+", Qt::ControlModifier},
        {Modifiers::option, QT_TRANSLATE_NOOP("GlobalKeyboardShortcut", "Alt"), "Alt+", Qt::AltModifier},
        {Modifiers::shift, QT_TRANSLATE_NOOP("GlobalKeyboardShortcut", "Shift"), "Shift+", Qt::ShiftModifier},
        {Modifiers::command, QT_TRANSLATE_NOOP("GlobalKeyboardShortcut", "Super"), "Super+", Qt::MetaModifier},
    };
    return table;
}

GlobalKeyboardShortcut::GlobalKeyboardShortcut(quint32 keyCode, const QString &characters, Modifiers modifiers)
    : GlobalKeyboardShortcut(Unchanged{}, keyCode, characters.toUpper(), modifiers)
{}

// The empty tag type selects this overload. Characters read as "k" stay "k" and so compare unequal
// to a shortcut built publicly from "k", which holds "K".
GlobalKeyboardShortcut::GlobalKeyboardShortcut(Unchanged, quint32 keyCode, QString characters, Modifiers modifiers)
    : m_keyCode(keyCode),
      m_characters(std::move(characters)),
      m_modifiers(modifiers)
{}

const GlobalKeyboardShortcut &GlobalKeyboardShortcut::defaultShortcut()
{
    // 45 is the XKB key code of K (evdev 37 + 8).
    static const GlobalKeyboardShortcut shortcut(45, QStringLiteral("K"),
                                                 Modifiers::command | Modifiers::option | Modifiers::control);
    return shortcut;
}

bool GlobalKeyboardShortcut::isSupported() const
{
    // Shift with K has raw value 8, and 8 & 7 is 0, so it fails; Ctrl with Shift is 12, and 12 & 7
    // is 4, so it passes.
    return m_modifiers.intersects(primaryModifiers) && !m_characters.isEmpty();
}

QString GlobalKeyboardShortcut::displayString() const
{
    QStringList words;
    for (const ModifierInfo &info : modifierTable()) {
        if (m_modifiers.contains(info.member))
            words.append(QCoreApplication::translate("GlobalKeyboardShortcut", info.displayName));
    }
    words.append(m_characters);
    return words.join(QStringLiteral(" + "));
}

QString GlobalKeyboardShortcut::compactDisplayString() const
{
    QString result;
    for (const ModifierInfo &info : modifierTable()) {
        // Compact names are not translated and bring their own "+", so no separator is added.
        if (m_modifiers.contains(info.member))
            result += QLatin1StringView(info.compactSymbol);
    }
    return result + m_characters;
}

GlobalKeyboardShortcut::Modifiers GlobalKeyboardShortcut::modifiersFromKeyEventFlags(Qt::KeyboardModifiers flags)
{
    Modifiers result;
    for (const ModifierInfo &info : modifierTable()) {
        if (flags.testFlag(info.keyEventFlag))
            result |= info.member;
    }
    return result;
}

QByteArray GlobalKeyboardShortcut::toJson() const
{
    // qint64 holds the whole quint32 range, so no key code turns negative. The default shortcut is
    // stored with keyCode 45, characters "K" and modifiers 7.
    const QJsonObject object{
        {QStringLiteral("keyCode"), qint64(m_keyCode)},
        {QStringLiteral("characters"), m_characters},
        {QStringLiteral("modifiers"), m_modifiers.rawValue()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<GlobalKeyboardShortcut> GlobalKeyboardShortcut::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto keyCode =
        integralMember(object.value(QLatin1StringView("keyCode")), 0, std::numeric_limits<quint32>::max());
    const QJsonValue characters = object.value(QLatin1StringView("characters"));
    // The full 64-bit range is accepted so that unknown modifier bits survive a round trip.
    const auto modifiers = integralMember(object.value(QLatin1StringView("modifiers")),
                                          std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!keyCode || !characters.isString() || !modifiers)
        return std::nullopt;
    // The range check above keeps this cast from truncating. isSupported() is not tested, so a
    // shortcut with empty characters can be returned.
    return GlobalKeyboardShortcut(Unchanged{}, quint32(*keyCode), characters.toString(), Modifiers(*modifiers));
}

size_t qHash(const GlobalKeyboardShortcut &shortcut, size_t seed)
{
    // Uses the same three values as operator==, so equal shortcuts hash alike under the same seed.
    return qHashMulti(seed, shortcut.keyCode(), shortcut.characters(), shortcut.modifiers().rawValue());
}
