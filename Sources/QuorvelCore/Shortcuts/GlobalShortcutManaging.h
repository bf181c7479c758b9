// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

/// Makes one key combination system-wide: while it is registered, pressing it with any
/// application in front calls a handler on the GUI thread, on a later turn of the event loop.
/// Called on the GUI thread only. The owner keeps the one instance for the whole run.
class GlobalShortcutManaging : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalShortcutManaging)

public:
    explicit GlobalShortcutManaging(QObject *parent = nullptr) : QObject(parent) {}
    ~GlobalShortcutManaging() override = default;

    /// The text of the last registration failure, or none. unregister() leaves it in place.
    virtual std::optional<QString> registrationError() const = 0;
    /// Replaces whatever was registered by shortcut and handler. Does not test isSupported():
    /// the caller passes the stored shortcut, which the settings keep supported. A failure leaves
    /// nothing registered, keeps the handler and sets registrationError().
    virtual void registerShortcut(const GlobalKeyboardShortcut &shortcut, std::function<void()> handler) = 0;
    /// Releases the registration, if any. Keeps the handler and registrationError().
    virtual void unregister() = 0;

    /// Whether the desktop lets applications have system-wide shortcuts at all. Where it does not
    /// (GNOME before 48 on Wayland), the user binds "quorvel --toggle" in the desktop's own
    /// keyboard settings instead. May change once, when a service that answers later has answered.
    virtual bool isServiceAvailable() const { return true; }

Q_SIGNALS:
    /// registrationError() or isServiceAvailable() changed outside a call to this interface: a
    /// service answering later, a grab lost and retaken. Emitted on the GUI thread.
    void statusChanged();
};
