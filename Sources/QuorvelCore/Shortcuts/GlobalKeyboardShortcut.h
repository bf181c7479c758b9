// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

/// The one system-wide key combination that shows and hides the preview: a layout-independent key
/// code, the key's characters (for display and validation only, never for matching) and the
/// modifiers that must be held with it.
class GlobalKeyboardShortcut final
{
public:
    /// A set of modifier flags over a signed 64-bit raw value. Bits other than the four members are
    /// carried along unchanged and ignored by every rule.
    class Modifiers final
    {
    public:
        constexpr Modifiers() = default;
        constexpr explicit Modifiers(qint64 rawValue) : m_rawValue(rawValue) {}

        static const Modifiers command;
        static const Modifiers option;
        static const Modifiers control;
        static const Modifiers shift;

        constexpr qint64 rawValue() const { return m_rawValue; }
        constexpr bool isEmpty() const { return m_rawValue == 0; }
        /// True when every bit of other is set here.
        constexpr bool contains(Modifiers other) const { return (m_rawValue & other.m_rawValue) == other.m_rawValue; }
        constexpr bool intersects(Modifiers other) const { return (m_rawValue & other.m_rawValue) != 0; }

        constexpr Modifiers operator|(Modifiers other) const { return Modifiers(m_rawValue | other.m_rawValue); }
        constexpr Modifiers operator&(Modifiers other) const { return Modifiers(m_rawValue & other.m_rawValue); }
        constexpr Modifiers subtracting(Modifiers other) const { return Modifiers(m_rawValue & ~other.m_rawValue); }
        constexpr Modifiers &operator|=(Modifiers other)
        {
            m_rawValue |= other.m_rawValue;
            return *this;
        }

        friend constexpr bool operator==(Modifiers, Modifiers) = default;

    private:
        qint64 m_rawValue = 0;
    };

    /// One row of the modifier table. The rows are in the order every list of modifiers uses:
    /// Ctrl, Alt, Shift, Super.
    struct ModifierInfo {
        Modifiers member;
        /// Spelled out, as in "Ctrl + Alt + Super + K".
        const char *displayName;
        /// The compact prefix, as in "Ctrl+Alt+Super+K".
        const char *compactSymbol;
        /// The Qt::KeyboardModifier of a key event that carries this modifier.
        Qt::KeyboardModifier keyEventFlag;
    };
    static const QList<ModifierInfo> &modifierTable();

    /// Stores keyCode and modifiers unchanged and the characters upper-cased (locale-independent).
    GlobalKeyboardShortcut(quint32 keyCode, const QString &characters, Modifiers modifiers);

    /// Ctrl + Alt + Super + K.
    static const GlobalKeyboardShortcut &defaultShortcut();

    quint32 keyCode() const { return m_keyCode; }
    const QString &characters() const { return m_characters; }
    Modifiers modifiers() const { return m_modifiers; }

    /// At least one of Ctrl, Alt and Super is held, and there are characters.
    bool isSupported() const;
    /// "Ctrl + Alt + Super + K": the modifiers spelled out in table order, then the characters.
    QString displayString() const;
    /// "Ctrl+Alt+Super+K".
    QString compactDisplayString() const;

    /// The modifiers of a key event's Qt flags; flags outside the table (keypad, group) are dropped.
    static Modifiers modifiersFromKeyEventFlags(Qt::KeyboardModifiers flags);

    /// The stored JSON form: one object with "keyCode", "characters" and "modifiers".
    QByteArray toJson() const;
    /// Reads the JSON form. All three members are required, with integral numbers in range and a
    /// string; other members are ignored. Characters are kept exactly as stored.
    static std::optional<GlobalKeyboardShortcut> fromJson(const QByteArray &json);

    friend bool operator==(const GlobalKeyboardShortcut &, const GlobalKeyboardShortcut &) = default;

private:
    struct Unchanged {
    };
    GlobalKeyboardShortcut(Unchanged, quint32 keyCode, QString characters, Modifiers modifiers);

    quint32 m_keyCode;
    QString m_characters;
    Modifiers m_modifiers;
};

/// Combines keyCode, characters and the modifiers' raw value, in that order.
size_t qHash(const GlobalKeyboardShortcut &shortcut, size_t seed = 0);

inline constexpr GlobalKeyboardShortcut::Modifiers GlobalKeyboardShortcut::Modifiers::command{1};
inline constexpr GlobalKeyboardShortcut::Modifiers GlobalKeyboardShortcut::Modifiers::option{2};
inline constexpr GlobalKeyboardShortcut::Modifiers GlobalKeyboardShortcut::Modifiers::control{4};
inline constexpr GlobalKeyboardShortcut::Modifiers GlobalKeyboardShortcut::Modifiers::shift{8};
