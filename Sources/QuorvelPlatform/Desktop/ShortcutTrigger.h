// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QString>

#include <optional>

/// The shortcut as text that a desktop binds: the modifiers in table order (Ctrl, Alt, Shift,
/// Super), then the key by its xkb keysym name, which desktops read back as that key. Two dialects
/// share the names: the freedesktop shortcuts format that portals take ("CTRL+ALT+LOGO+k") and
/// GNOME's accelerators ("<Control><Alt><Super>k").
class ShortcutTrigger final
{
public:
    ShortcutTrigger() = delete;

    /// The portal's form, or none when the characters name no key the format can express (the
    /// desktop then lets the user choose). Beyond the Latin keys it names media keys and every
    /// other printable character, by its Unicode keysym ("U043A").
    static std::optional<QString> portalTrigger(const GlobalKeyboardShortcut &shortcut);
    /// GNOME's form. A key without a Latin keysym name (a letter of another layout, a media key)
    /// is given by its key code ("0x2d"), which GNOME reads as the key in that place whatever the
    /// layout.
    static QString gnomeAccelerator(const GlobalKeyboardShortcut &shortcut);

    /// The keysym name of a Latin key: an ASCII letter (lower case, as the key gives it without
    /// Shift) or digit, ASCII punctuation, F1 to F35, or a key the recorder names in words (Qt's
    /// portable names, upper-cased: "SPACE", "ESC", "PGUP"). None for anything else.
    static std::optional<QString> latinKeysymName(const QString &characters);
    /// The keysym name for the portal: a Latin key's, a media key's ("XF86AudioPlay"), or the
    /// Unicode keysym of another printable character; none for anything else.
    static std::optional<QString> keysymName(const QString &characters);
};
