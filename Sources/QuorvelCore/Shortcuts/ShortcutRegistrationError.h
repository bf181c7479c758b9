// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QString>

/// Why the system-wide shortcut is not registered, with the texts the user sees. Every backend
/// reports its failures as one of these, so that the user reads the same words whatever the desktop.
enum class ShortcutRegistrationError {
    /// Nothing here can take a system-wide shortcut: no X11 connection, no portal that offers
    /// global shortcuts, or a portal that opened no session.
    handlerUnavailable,
    /// The desktop refused this combination, almost always because another application holds it.
    combinationRefused,
};

/// The user-facing, translated description; a refused combination is named as displayString()
/// spells it.
QString errorDescription(ShortcutRegistrationError error, const GlobalKeyboardShortcut &shortcut);
