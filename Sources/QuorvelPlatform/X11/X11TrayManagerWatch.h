// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <functional>

/// Notices XEmbed tray hosts on the application's own X11 connection: a tray announces itself by
/// owning the selection _NET_SYSTEM_TRAY_S<screen> and sending a MANAGER client message to that
/// screen's root window. Inert without an X11 connection (Wayland, offscreen).
///
/// Lives on the GUI thread and must be created after the QGuiApplication.
class X11TrayManagerWatch final : private QAbstractNativeEventFilter
{
public:
    /// Calls announced from inside Qt's event dispatch, once for each tray that takes a selection;
    /// the caller is expected to act on a later turn.
    explicit X11TrayManagerWatch(std::function<void()> announced);
    ~X11TrayManagerWatch() override;
    X11TrayManagerWatch(const X11TrayManagerWatch &) = delete;
    X11TrayManagerWatch &operator=(const X11TrayManagerWatch &) = delete;

    /// Whether an X11 connection with tray selections was found.
    bool isWatching() const { return !m_trayScreens.isEmpty(); }

private:
    /// One X screen: its root window and the atom of its tray selection.
    struct TrayScreen {
        quint32 root = 0;
        quint32 selection = 0;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    std::function<void()> m_announced;
    QList<TrayScreen> m_trayScreens;
    quint32 m_managerAtom = 0;
};
