// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalShortcutManaging.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

/// The system-wide shortcut on Wayland, through the GlobalShortcuts interface of the desktop
/// portal (org.freedesktop.portal.Desktop on the session bus). The compositor owns the key
/// binding: the shortcut is offered as one action, "toggle-preview", with the recorded
/// combination as its preferred trigger, and the desktop (possibly after asking the user) binds
/// it and reports presses as Activated signals.
///
/// Every exchange with the portal is asynchronous: at construction the manager asks whether the
/// portal offers the interface at all, and registration (one session, then one bind) completes
/// on later turns of the event loop. Its outcome is reported through registrationError() and the
/// status handler.
///
/// The session is created on the first registration and kept: registering another shortcut binds
/// it on the same session. A portal that binds only once per session (as GNOME's does) refuses
/// the second bind; the manager then binds once more on a fresh session. The portal has no unbind,
/// so unregister() closes the session, which releases the desktop's grab. Since the owner's
/// reconfiguration is unregister() and registerShortcut() in one go, the close waits for a later
/// turn and is dropped when a registration follows first.
class PortalGlobalShortcutManager final : public GlobalShortcutManaging
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalGlobalShortcutManager)

public:
    /// On the session bus, or on the named QDBusConnection that tests open.
    explicit PortalGlobalShortcutManager(const QString &connectionName = QString(), QObject *parent = nullptr);
    /// Closes the session, without waiting for the portal.
    ~PortalGlobalShortcutManager() override;

    std::optional<QString> registrationError() const override;
    void registerShortcut(const GlobalKeyboardShortcut &shortcut, std::function<void()> handler) override;
    void unregister() override;
    /// True until the portal answered that it has no GlobalShortcuts interface (or there is no bus).
    bool isServiceAvailable() const override;

    /// The id of the one shortcut in the portal's session.
    static QString shortcutId() { return QStringLiteral("toggle-preview"); }

private:
    class Bus;

    enum class Availability { unknown, available, unavailable };
    enum class RequestKind { createSession, bindShortcuts };

    /// The one portal request in flight: the Request object's path and what it was for.
    struct PendingRequest {
        QString path;
        RequestKind kind;
        GlobalKeyboardShortcut shortcut;
        /// For a new session, the path it will have if the portal's answer does not say.
        QString sessionPath;
    };

    void onProbeFinished(bool offered);
    /// Sends whatever the wanted registration needs next, when nothing is in flight.
    void advance();
    void createSession(const GlobalKeyboardShortcut &shortcut);
    void bindShortcut(const GlobalKeyboardShortcut &shortcut);
    /// Sends a method call that answers with a Request object, whose Response is already watched.
    void sendRequest(const QString &method, const QVariantList &arguments);
    /// The method call behind the pending request returned: with the Request's path, or failed.
    void onRequestCallFinished(const QString &expectedPath, const std::optional<QString> &returnedPath);
    void onResponse(const QString &requestPath, uint response, const QVariantMap &results);
    void finishRequest(uint response, const QVariantMap &results);
    void onSessionCreated(const PendingRequest &request, uint response, const QVariantMap &results);
    void onShortcutBound(const PendingRequest &request, uint response);
    void onActivated(const QString &sessionPath, const QString &id, const QVariantMap &options);
    void deliverActivation(const QString &activationToken);
    void closeSessionIfUnwanted();
    void closeSession();
    void dropRequest();
    /// Sets the error and announces the status, if that changes it.
    void reportError(const std::optional<QString> &error);
    void notifyStatus();

    std::unique_ptr<Bus> m_bus;
    Availability m_availability = Availability::unknown;
    std::function<void()> m_handler;
    std::optional<QString> m_registrationError;
    /// What should be registered: set by registerShortcut(), cleared by unregister().
    std::optional<GlobalKeyboardShortcut> m_wanted;

    /// The open session's path, once the portal created it.
    QString m_sessionPath;
    /// The shortcut the open session bound last, if its bind succeeded.
    std::optional<GlobalKeyboardShortcut> m_bound;
    /// How many binds were sent on the open session.
    int m_bindsOnSession = 0;
    std::optional<PendingRequest> m_request;
    bool m_closePending = false;
};
