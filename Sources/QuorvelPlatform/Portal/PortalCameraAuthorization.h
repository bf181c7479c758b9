// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraAuthorizationPlatform.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

QT_FORWARD_DECLARE_CLASS(QDBusMessage)
QT_FORWARD_DECLARE_CLASS(QDBusServiceWatcher)
QT_FORWARD_DECLARE_CLASS(QTimer)

/// Camera permission through the Camera interface of the desktop portal
/// (org.freedesktop.portal.Desktop on the session bus), as a sandboxed application has it: the
/// portal asks the user once and keeps the answer in its permission store, which the application
/// cannot read.
///
/// So the status is what the portal last said, kept here, and notDetermined before it said
/// anything. At construction the platform checks that the portal offers the interface (reading
/// IsCameraPresent) and asks for the PipeWire remote, which the portal hands out only to an
/// application it has already let use the camera: a remote is a grant given on an earlier run,
/// with no dialog. A missing portal is restricted, and logged.
///
/// requestAccess() is AccessCamera: the portal answers on a Request object with a Response signal,
/// taken only from the portal's own unique name. Granted (response 0) is authorized; refused
/// (response 2) is denied; a dismissed dialog (response 1) is notDetermined, so that the user may
/// ask again. xdg-desktop-portal answers 1 for a refusal as well, and stores it: asked again, it
/// answers 1 at once, without a dialog. So a dismissal answering the request right after another
/// dismissal is taken as that stored refusal, denied, where the view points to the settings
/// instead of offering a button that does nothing. The portal's refusal to let any application use
/// a camera (its NotAllowed error, as under GNOME's lockdown) is restricted; GNOME's disable-camera
/// applies on top, as outside a sandbox. Every request ends exactly once: with the Response, with
/// the portal leaving the bus, or after responseTimeout, when the Request is closed, which takes
/// the dialog down.
///
/// After a grant the platform opens the PipeWire remote and keeps its descriptor: the connection on
/// which the portal's PipeWire shows this application its cameras.
///
/// Lives on the GUI thread; authorizationStatus() may be read from any thread and never waits.
class PortalCameraAuthorization final : public QObject, public CameraAuthorizationPlatform
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalCameraAuthorization)

public:
    /// How long a request may go unanswered: a dialog nobody answers in this time is taken down.
    static constexpr std::chrono::milliseconds defaultResponseTimeout{std::chrono::minutes(3)};

    /// On the session bus, or on the named QDBusConnection that tests open.
    explicit PortalCameraAuthorization(const QString &connectionName = QString(),
                                       std::chrono::milliseconds responseTimeout = defaultResponseTimeout,
                                       QObject *parent = nullptr);
    /// Answers a request still waiting with no grant, and closes its Request.
    ~PortalCameraAuthorization() override;

    CameraAuthorizationStatus authorizationStatus() const override;
    /// Call on the GUI thread. Answers on a later turn of its event loop, or at once where GNOME's
    /// policy forbids cameras. Requests made while one is under way share its answer.
    void requestAccess(std::function<void(bool granted)> granted) override;

    /// The PipeWire remote the portal opened for this application (a connected socket, owned here
    /// and closed when this goes), or -1 before a grant. pipewiresrc and the PipeWire device
    /// provider take it as their "fd" property and duplicate it for themselves.
    int pipeWireRemoteFd() const { return m_pipeWireRemote; }
    /// Asks the portal for a fresh remote, as after PipeWire restarted; pipeWireRemoteChanged()
    /// tells when it came. Does nothing before a grant.
    void reopenPipeWireRemote();

Q_SIGNALS:
    /// pipeWireRemoteFd() changed: a first remote, or a fresh one that replaced the old.
    void pipeWireRemoteChanged();
    /// What the portal said changed what authorizationStatus() answers.
    void authorizationStatusChanged();

private Q_SLOTS:
    // Slots, not lambdas: QtDBus delivers bus signals to slots named by signature.
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);

private:
    /// The one AccessCamera under way.
    struct PendingRequest {
        /// The Request object's path, as expected from the handle token until the call returns.
        QString path;
        /// The unique name the call's reply came from: the only sender whose Response counts.
        QString portalOwner;
        /// A Response that came before the call returned, kept until its sender can be judged.
        std::optional<std::pair<uint, QString>> earlyResponse;
    };

    void probe();
    void onProbeAnswered(const QDBusMessage &reply);
    void openPipeWireRemote(bool afterGrant);
    void sendAccessCamera();
    void onAccessCameraReturned(const QDBusMessage &reply);
    void onOwnerChanged(const QString &oldOwner, const QString &newOwner);
    void acceptResponse(uint response);
    static void ignoreResponseFrom(const QString &sender);
    /// Ends the request under way: sets the status, if any, and answers every waiting caller.
    void finish(bool granted, std::optional<CameraAuthorizationStatus> status);
    void closeRequest();
    void watchResponse(const QString &path);
    void unwatchResponse(const QString &path);
    void setStatus(CameraAuthorizationStatus status);
    void setPipeWireRemote(int descriptor);
    QString requestPath(const QString &token) const;

    QDBusConnection m_connection;
    std::chrono::milliseconds m_responseTimeout;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    QTimer *m_responseTimer = nullptr;
    std::atomic<CameraAuthorizationStatus> m_status{CameraAuthorizationStatus::notDetermined};
    std::optional<PendingRequest> m_request;
    std::vector<std::function<void(bool granted)>> m_waiting;
    /// Whether the portal ever granted access, in this run or an earlier one.
    bool m_granted = false;
    /// Whether the last request ended with a dismissal.
    bool m_lastWasDismissed = false;
    /// Whether the status is restricted because the portal is not there.
    bool m_portalMissing = false;
    int m_pipeWireRemote = -1;
};
