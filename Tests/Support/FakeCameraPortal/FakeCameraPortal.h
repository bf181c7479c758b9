// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QJsonObject>
#include <QList>
#include <QStringList>

/// The desktop portal's Camera interface (version 1) as a test drives it, served at
/// /org/freedesktop/portal/desktop: the IsCameraPresent and version properties, AccessCamera
/// answering through a Response signal on a Request object named as the real portal names it,
/// Request.Close, and OpenPipeWireRemote handing out a descriptor only while the permission is
/// "yes", as the real portal does.
///
/// The remote is a socket connected to PipeWire's ($PIPEWIRE_REMOTE, or pipewire-0 in
/// $XDG_RUNTIME_DIR) where that exists, and otherwise one end of a socket pair whose other end
/// says "quorvel-fake-pipewire-remote <n>" and stays open here.
///
/// A control interface on the same object, app.quorvel.FakeCameraPortal, lets the test read every
/// call received (Calls: one JSON object per call, with "method", "path", "sender", "token" for
/// AccessCamera's handle token and "handle" for the Request it made), choose how AccessCamera ends
/// (SetOutcome: "grant", "deny" for response 2, "cancel" for 1, "silent" for no answer at all,
/// "vanish" to let go of the portal's name before answering, "notAllowed" for the portal's error),
/// set the stored permission ("yes", "no" or "unset") and the camera's presence, and keep Response
/// signals back until released (HoldResponses, as while a dialog is open).
class FakeCameraPortal final : public QDBusVirtualObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeCameraPortal)

public:
    /// Without offersCamera only the control interface is served, as by a portal too old for
    /// cameras.
    FakeCameraPortal(const QDBusConnection &connection, bool offersCamera, bool cameraPresent,
                     const QString &permission);
    ~FakeCameraPortal() override;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    static QString objectPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString serviceName() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString controlInterface() { return QStringLiteral("app.quorvel.FakeCameraPortal"); }

private:
    bool handleProperties(const QDBusMessage &message);
    bool handleCamera(const QDBusMessage &message, QJsonObject &record);
    bool handleControl(const QDBusMessage &message);
    void accessCamera(const QDBusMessage &message, QJsonObject &record);
    void openPipeWireRemote(const QDBusMessage &message, QJsonObject &record);
    /// A descriptor for a new PipeWire remote, or -1; what it is goes into record.
    int makeRemote(QJsonObject &record);
    /// Emits Response on a later turn, once the call's reply has gone out, or keeps it back while
    /// responses are held.
    void respondLater(const QString &receiver, const QString &requestPath, uint response);
    void respond(const QDBusMessage &response);

    QDBusConnection m_connection;
    bool m_offersCamera;
    bool m_cameraPresent;
    QString m_permission;
    QString m_outcome = QStringLiteral("grant");
    QStringList m_calls;
    bool m_holdResponses = false;
    QList<QDBusMessage> m_heldResponses;
    /// The ends of the socket pairs kept here, so that the remotes handed out stay connected.
    QList<int> m_remoteEnds;
    int m_generatedTokens = 0;
};
