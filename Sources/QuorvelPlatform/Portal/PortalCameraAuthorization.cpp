// SPDX-License-Identifier: MIT
#include "Portal/PortalCameraAuthorization.h"

#include "Desktop/DeviceNodeCameraAuthorization.h"
#include "Utilities/AppLogger.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString cameraInterface = QStringLiteral("org.freedesktop.portal.Camera");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString notAllowedError = QStringLiteral("org.freedesktop.portal.Error.NotAllowed");
const char *const unavailableText = "The desktop's camera portal (xdg-desktop-portal) is not available";

constexpr uint responseGranted = 0;
constexpr uint responseDismissed = 1;

/// A fresh handle token. Tokens only need to differ among the requests of one connection; the
/// prefix keeps them apart from the shortcut manager's on the same connection.
QString nextToken()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quorvel_camera%1").arg(++counter);
}

/// Whether an error says that nobody serves the Camera interface: no portal on the bus, or one
/// without the interface (a Get on an interface an object lacks is InvalidArgs in GDBus).
bool meansNoPortal(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownProperty:
    case QDBusError::InvalidArgs:
    case QDBusError::Disconnected:
        return true;
    default:
        break;
    }
    return error.name() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner");
}

int callTimeout(std::chrono::milliseconds timeout)
{
    return int(std::min<std::chrono::milliseconds::rep>(timeout.count(), std::numeric_limits<int>::max()));
}

} // namespace

PortalCameraAuthorization::PortalCameraAuthorization(const QString &connectionName,
                                                     std::chrono::milliseconds responseTimeout, QObject *parent)
    : QObject(parent),
      m_connection(connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName)),
      m_responseTimeout(responseTimeout),
      m_serviceWatcher(
          new QDBusServiceWatcher(portalService, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this)),
      m_responseTimer(new QTimer(this))
{
    m_responseTimer->setSingleShot(true);
    connect(m_responseTimer, &QTimer::timeout, this, [this] {
        qCWarning(AppLogger::camera).nospace() << "The desktop's camera portal did not answer within "
                                               << m_responseTimeout.count() << " ms; withdrawing the request";
        closeRequest();
        finish(false, std::nullopt);
    });
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                onOwnerChanged(oldOwner, newOwner);
            });
    probe();
}

PortalCameraAuthorization::~PortalCameraAuthorization()
{
    if (m_request) {
        closeRequest();
        finish(false, std::nullopt);
    }
    if (m_pipeWireRemote >= 0)
        ::close(m_pipeWireRemote);
}

CameraAuthorizationStatus PortalCameraAuthorization::authorizationStatus() const
{
    if (DeviceNodeCameraAuthorization::desktopDisablesCamera())
        return CameraAuthorizationStatus::restricted;
    return m_status.load();
}

void PortalCameraAuthorization::requestAccess(std::function<void(bool granted)> granted)
{
    if (!granted)
        granted = [](bool) {};
    // The portal is not asked to open what the desktop's policy keeps closed.
    if (DeviceNodeCameraAuthorization::desktopDisablesCamera()) {
        granted(false);
        return;
    }
    m_waiting.push_back(std::move(granted));
    if (!m_request)
        sendAccessCamera();
}

void PortalCameraAuthorization::reopenPipeWireRemote()
{
    if (m_granted)
        openPipeWireRemote(true);
}

void PortalCameraAuthorization::probe()
{
    // The interface is there exactly when its property is. The call starts the portal where it is
    // activatable and not yet running.
    QDBusMessage get =
        QDBusMessage::createMethodCall(portalService, portalPath, propertiesInterface, QStringLiteral("Get"));
    get << cameraInterface << QStringLiteral("IsCameraPresent");
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        onProbeAnswered(call->reply());
    });
    // Where the portal let this application use the camera before, the remote is the grant.
    openPipeWireRemote(false);
}

void PortalCameraAuthorization::onProbeAnswered(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        qCDebug(AppLogger::camera) << "The desktop's camera portal answers; a camera is present:"
                                   << reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        if (std::exchange(m_portalMissing, false) && m_status.load() == CameraAuthorizationStatus::restricted)
            setStatus(m_granted ? CameraAuthorizationStatus::authorized : CameraAuthorizationStatus::notDetermined);
        return;
    }
    const QDBusError error(reply);
    if (!meansNoPortal(error)) {
        qCWarning(AppLogger::camera) << "Could not reach the desktop's camera portal:" << error.name()
                                     << error.message();
        return;
    }
    qCCritical(AppLogger::camera, "%s: %s", unavailableText, qUtf8Printable(error.message()));
    m_portalMissing = true;
    setStatus(CameraAuthorizationStatus::restricted);
}

void PortalCameraAuthorization::openPipeWireRemote(bool afterGrant)
{
    if (!(m_connection.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        if (afterGrant)
            qCWarning(AppLogger::camera, "The session bus cannot pass the camera portal's PipeWire remote");
        return;
    }
    QDBusMessage open = QDBusMessage::createMethodCall(portalService, portalPath, cameraInterface,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(open), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, afterGrant](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // Before a grant the portal refuses the remote: that is the answer the probe looks for.
            const QDBusError error(reply);
            if (afterGrant)
                qCWarning(AppLogger::camera)
                    << "The desktop's camera portal opened no PipeWire remote:" << error.name() << error.message();
            return;
        }
        const auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        if (!descriptor.isValid()) {
            qCWarning(AppLogger::camera, "The desktop's camera portal sent no PipeWire remote");
            return;
        }
        // The descriptor object closes its own copy; this one is kept for as long as this lives.
        const int kept = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (kept < 0) {
            qCWarning(AppLogger::camera, "Could not keep the camera portal's PipeWire remote: %s",
                      qUtf8Printable(qt_error_string(errno)));
            return;
        }
        if (!m_granted) {
            qCDebug(AppLogger::camera, "The desktop's camera portal let this application use the camera before");
            m_granted = true;
        }
        setStatus(CameraAuthorizationStatus::authorized);
        setPipeWireRemote(kept);
    });
}

void PortalCameraAuthorization::sendAccessCamera()
{
    const QString token = nextToken();
    const QString path = requestPath(token);
    m_request = PendingRequest{path, QString(), std::nullopt};
    // Watched before the call goes out, since the Response may follow its reply at once.
    watchResponse(path);
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, cameraInterface, QStringLiteral("AccessCamera"));
    call << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeout(m_responseTimeout)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        // Answered already, or withdrawn.
        if (m_request && m_request->path == path)
            onAccessCameraReturned(reply->reply());
    });
    m_responseTimer->start(m_responseTimeout);
}

void PortalCameraAuthorization::onAccessCameraReturned(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        if (error.name() == notAllowedError) {
            qCCritical(AppLogger::camera, "The desktop's camera portal allows no camera: %s",
                       qUtf8Printable(error.message()));
            finish(false, CameraAuthorizationStatus::restricted);
        } else if (meansNoPortal(error)) {
            qCCritical(AppLogger::camera, "%s: %s", unavailableText, qUtf8Printable(error.message()));
            m_portalMissing = true;
            finish(false, CameraAuthorizationStatus::restricted);
        } else {
            qCWarning(AppLogger::camera) << "The desktop's camera portal did not take the request:" << error.name()
                                         << error.message();
            finish(false, std::nullopt);
        }
        return;
    }
    // The portal that made the Request is the one whose answer counts: a signal on the same path
    // from any other connection is someone else's.
    m_request->portalOwner = reply.service();
    const QString returnedPath = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // Portals before 0.9 chose the path themselves.
    if (!returnedPath.isEmpty() && returnedPath != m_request->path) {
        unwatchResponse(m_request->path);
        m_request->path = returnedPath;
        m_request->earlyResponse.reset();
        watchResponse(returnedPath);
    }
    if (const auto early = std::exchange(m_request->earlyResponse, std::nullopt)) {
        if (early->second == m_request->portalOwner)
            acceptResponse(early->first);
        else
            ignoreResponseFrom(early->second);
    }
}

void PortalCameraAuthorization::onResponse(uint response, const QVariantMap &, const QDBusMessage &message)
{
    if (!m_request || message.path() != m_request->path)
        return;
    if (m_request->portalOwner.isEmpty()) {
        m_request->earlyResponse = std::make_pair(response, message.service());
        return;
    }
    if (message.service() != m_request->portalOwner) {
        ignoreResponseFrom(message.service());
        return;
    }
    acceptResponse(response);
}

void PortalCameraAuthorization::ignoreResponseFrom(const QString &sender)
{
    qCWarning(AppLogger::camera) << "Ignoring a camera permission answer from" << sender
                                 << "which is not the desktop's portal";
}

void PortalCameraAuthorization::onOwnerChanged(const QString &oldOwner, const QString &newOwner)
{
    if (m_request && !oldOwner.isEmpty() && (m_request->portalOwner.isEmpty() || m_request->portalOwner == oldOwner)) {
        qCWarning(AppLogger::camera, "The desktop's camera portal left the bus before it answered");
        finish(false, std::nullopt);
    }
    // A portal that was missing may have been started since.
    if (!newOwner.isEmpty() && m_portalMissing)
        probe();
}

void PortalCameraAuthorization::acceptResponse(uint response)
{
    const bool dismissedBefore = std::exchange(m_lastWasDismissed, response == responseDismissed);
    if (response == responseGranted) {
        m_granted = true;
        finish(true, CameraAuthorizationStatus::authorized);
        openPipeWireRemote(true);
        return;
    }
    if (response == responseDismissed && !dismissedBefore) {
        qCInfo(AppLogger::camera, "The camera permission dialog was dismissed");
        finish(false, CameraAuthorizationStatus::notDetermined);
        return;
    }
    qCInfo(AppLogger::camera, "The desktop's camera portal refused the camera (response %u)", response);
    finish(false, CameraAuthorizationStatus::denied);
}

void PortalCameraAuthorization::finish(bool granted, std::optional<CameraAuthorizationStatus> status)
{
    m_responseTimer->stop();
    if (m_request) {
        unwatchResponse(m_request->path);
        m_request.reset();
    }
    // Set before the answers go out: a caller reads the status back as it takes its answer.
    if (status)
        setStatus(*status);
    for (const std::function<void(bool)> &answer : std::exchange(m_waiting, {}))
        answer(granted);
}

void PortalCameraAuthorization::closeRequest()
{
    if (!m_request)
        return;
    QDBusMessage close =
        QDBusMessage::createMethodCall(portalService, m_request->path, requestInterface, QStringLiteral("Close"));
    // A portal that is gone took its requests with it; it is not started to close one.
    close.setAutoStartService(false);
    m_connection.send(close);
}

void PortalCameraAuthorization::watchResponse(const QString &path)
{
    // Hooked without a sender name: with one, QtDBus would look its owner up with a call that waits
    // for the bus. The sender is checked against the portal's unique name instead.
    if (!m_connection.connect(QString(), path, requestInterface, QStringLiteral("Response"), this,
                              SLOT(onResponse(uint, QVariantMap, QDBusMessage))))
        qCWarning(AppLogger::camera) << "Could not watch the camera portal's answer at" << path;
}

void PortalCameraAuthorization::unwatchResponse(const QString &path)
{
    m_connection.disconnect(QString(), path, requestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

void PortalCameraAuthorization::setStatus(CameraAuthorizationStatus status)
{
    if (m_status.exchange(status) != status)
        Q_EMIT authorizationStatusChanged();
}

void PortalCameraAuthorization::setPipeWireRemote(int descriptor)
{
    if (m_pipeWireRemote >= 0)
        ::close(m_pipeWireRemote);
    m_pipeWireRemote = descriptor;
    Q_EMIT pipeWireRemoteChanged();
}

QString PortalCameraAuthorization::requestPath(const QString &token) const
{
    // The portal names the Request after the caller's unique name, without the colon and with its
    // dots as underscores.
    QString sender = m_connection.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}
