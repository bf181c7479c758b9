// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

/// The desktop portal's GlobalShortcuts interface as a test drives it, served at
/// /org/freedesktop/portal/desktop and the Request and Session objects below it: CreateSession,
/// BindShortcuts and ListShortcuts answer through Response signals on Request objects named as
/// the real portal names them, and Session.Close ends a session.
///
/// A control interface on the same object, app.quorvel.FakeGlobalShortcutsPortal, lets the test
/// read every call received (Calls: one JSON object per call, with "method", "path", "sender" and
/// "arguments", plus "handle" and "session" for the objects a call made), choose how binds end
/// (SetBindOutcome: "success", "cancelled" for response 1, "failed" for 2, "error" for a D-Bus
/// error), make a session bind only once as GNOME's portal does (SetBindOncePerSession), keep
/// Response signals back until released (HoldResponses, as while a dialog is open) and press a
/// shortcut (Activate, which emits Activated for any session, closed or not; ActivateOpenSessions,
/// with the id and the activation token, for every session still open).
class FakeGlobalShortcutsPortal final : public QDBusVirtualObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeGlobalShortcutsPortal)

public:
    /// version is the interface's version property; 0 leaves the property out. Without
    /// offersInterface only the control interface is served.
    FakeGlobalShortcutsPortal(const QDBusConnection &connection, bool offersInterface, uint version);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    static QString objectPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString serviceName() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString controlInterface() { return QStringLiteral("app.quorvel.FakeGlobalShortcutsPortal"); }

private:
    struct Session {
        QString owner;
        int binds = 0;
        bool closed = false;
        /// Pairs of id and trigger, as bound.
        QList<std::pair<QString, QString>> shortcuts;
    };

    bool handleProperties(const QDBusMessage &message, const QJsonArray &arguments);
    bool handleShortcuts(const QDBusMessage &message, const QJsonArray &arguments, QJsonObject &record);
    bool handleControl(const QDBusMessage &message, const QJsonArray &arguments);
    void createSession(const QDBusMessage &message, const QJsonObject &options, QJsonObject &record);
    void bindShortcuts(const QDBusMessage &message, const QJsonArray &arguments, QJsonObject &record);
    void listShortcuts(const QDBusMessage &message, const QJsonArray &arguments, QJsonObject &record);
    void activate(const QString &sessionPath, const QString &id, const QString &activationToken);
    /// The Request object's path for a call of sender with the caller's token, or a made-up one.
    QString requestPath(const QString &sender, const QString &token);
    /// Emits Response on the Request object on a later turn, once the call's reply has gone out, or
    /// keeps it back while responses are held.
    void respondLater(const QString &receiver, const QString &requestPath, uint response, const QVariantMap &results);
    void respond(const QDBusMessage &response);
    QVariant shortcutList(const Session &session) const;

    QDBusConnection m_connection;
    bool m_offersInterface;
    uint m_version;
    QStringList m_calls;
    QHash<QString, Session> m_sessions;
    QString m_bindOutcome = QStringLiteral("success");
    bool m_bindOncePerSession = false;
    bool m_holdResponses = false;
    QList<QDBusMessage> m_heldResponses;
    int m_generatedTokens = 0;
    quint64 m_timestamp = 1000;
};
