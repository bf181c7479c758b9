// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QString>

#include <functional>
#include <optional>

/// Makes one key combination system-wide: while it is registered, pressing it with any
/// application in front calls a handler on the GUI thread, on a later turn of the event loop.
/// Called on the GUI thread only. The owner keeps the one instance for the whole run.
class GlobalShortcutManaging
{
public:
    GlobalShortcutManaging() = default;
    virtual ~GlobalShortcutManaging() = default;
    GlobalShortcutManaging(const GlobalShortcutManaging &) = delete;
    GlobalShortcutManaging &operator=(const GlobalShortcutManaging &) = delete;

    /// The text of the last registration failure, or none. unregister() leaves it in place.
    virtual std::optional<QString> registrationError() const = 0;
    /// Replaces whatever was registered by shortcut and handler. Does not test isSupported():
    /// the caller passes the stored shortcut, which the settings keep supported. A failure leaves
    /// nothing registered, keeps the handler and sets registrationError().
    virtual void registerShortcut(const GlobalKeyboardShortcut &shortcut, std::function<void()> handler) = 0;
    /// Releases the registration, if any. Keeps the handler and registrationError().
    virtual void unregister() = 0;
};
