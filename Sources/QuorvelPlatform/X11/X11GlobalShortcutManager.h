// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalShortcutManaging.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <optional>

struct xcb_connection_t;

/// The system-wide shortcut on X11: a passive key grab on the root window through Qt's own
/// connection, so that the key events arrive through Qt's event loop and reach a native event
/// filter. The grab is taken once for each combination of the NumLock and CapsLock states, since
/// the server matches the modifier state exactly, and is taken again when the keyboard mapping
/// changes (NumLock may have moved to another modifier). Off X11 (Wayland, offscreen) nothing can
/// be installed and registration reports so.
class X11GlobalShortcutManager final : public GlobalShortcutManaging, private QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11GlobalShortcutManager)

public:
    explicit X11GlobalShortcutManager(QObject *parent = nullptr);
    ~X11GlobalShortcutManager() override;

    std::optional<QString> registrationError() const override;
    void registerShortcut(const GlobalKeyboardShortcut &shortcut, std::function<void()> handler) override;
    void unregister() override;

    /// The X11 core modifier mask that the shortcut's modifiers are grabbed under (ControlMask,
    /// Mod1Mask, ShiftMask, Mod4Mask); bits outside the four contribute nothing.
    static quint16 grabMask(GlobalKeyboardShortcut::Modifiers modifiers);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    /// Grabs the shortcut's key under each of masks; on any refusal releases what was grabbed,
    /// removes the filter and sets the registration error.
    bool grab(const QList<quint16> &masks);
    /// Releases the grabs still held on a live connection; a closed one took them with it.
    void releaseGrabs();
    void removeFilter();
    void scheduleRegrab();
    void regrab();
    void callHandler();
    void failRegistration();

    std::function<void()> m_handler;
    std::optional<QString> m_registrationError;
    std::optional<GlobalKeyboardShortcut> m_shortcut;

    xcb_connection_t *m_connection = nullptr;
    quint32 m_rootWindow = 0;
    /// The first event number of the XKB extension on m_connection, or 0 without it.
    quint8 m_xkbFirstEvent = 0;
    bool m_filterInstalled = false;
    QList<quint16> m_grabbedMasks;
    bool m_regrabPending = false;
    /// Set from a consumed press until its release, so that the release and the key's autorepeat
    /// presses are swallowed without acting again.
    bool m_keyHeld = false;
    /// The server time of the release that ended the last consumed press, for telling an
    /// autorepeat's press from a new one.
    std::optional<quint32> m_releaseTime;
};
