// SPDX-License-Identifier: MIT
#include "Shortcuts/ShortcutRegistrationError.h"

#include <QCoreApplication>

// Turns a registration failure into a translated sentence. The handlerUnavailable case breaks out
// to the final return, which also gives a text for a value outside the enumerators.
QString errorDescription(ShortcutRegistrationError error, const GlobalKeyboardShortcut &shortcut)
{
    switch (error) {
    case ShortcutRegistrationError::handlerUnavailable:
        break;
    case ShortcutRegistrationError::combinationRefused:
        return QCoreApplication::translate("ShortcutRegistrationError",
                                           "Could not register %1. Try a different shortcut.")
            .arg(shortcut.displayString());
    }
    return QCoreApplication::translate("ShortcutRegistrationError", "Could not install the shortcut handler.");
}
