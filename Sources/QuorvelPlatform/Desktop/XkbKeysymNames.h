// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

/// The xkb keysym names of the keys a shortcut's stored characters can name: the names that
/// desktops read back as that key, in GNOME's accelerators ("<Super>Page_Up") and in the portal's
/// shortcut triggers ("LOGO+Page_Up") alike.
class XkbKeysymNames final
{
public:
    XkbKeysymNames() = delete;

    /// The keysym name of a Latin key: an ASCII letter (lower case, as the key gives it without
    /// Shift) or digit, ASCII punctuation, F1 to F35, or a key the recorder names in words (Qt's
    /// portable names, upper-cased: "SPACE", "ESC", "PGUP"). None for anything else, such as a
    /// letter of another script or a media key.
    static std::optional<QString> ofLatinKey(const QString &characters);
};
