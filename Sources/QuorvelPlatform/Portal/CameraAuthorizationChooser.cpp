// SPDX-License-Identifier: MIT
#include "Portal/CameraAuthorizationChooser.h"

#include "Portal/PortalCameraAuthorization.h"
#include "Utilities/AppLogger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// Settles once, at construction, whether camera permission comes from the desktop portal or from
// the device nodes, and builds the matching authorization. The constructor checks for the sandbox
// marker and for a node that opens, hands both to the decision rule together with a deferred bus
// query, and stores the result, which nothing here changes afterwards. The lookups take their
// paths, access check and connection name as arguments, so a substitute environment steers the
// whole path.
CameraAuthorizationChooser::Environment CameraAuthorizationChooser::systemEnvironment()
{
    // The values are positional and must follow the order of the fields in Environment.
    return Environment{
        QStringLiteral("/.flatpak-info"),
        QStringLiteral("/dev"),
        [](const QString &path) { return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0; },
        QString(),
        // Long enough for the bus to start the portal, short enough not to hold up a start.
        std::chrono::seconds(2),
        PortalCameraAuthorization::defaultResponseTimeout,
    };
}

CameraAuthorizationChooser::Choice CameraAuthorizationChooser::decide(bool sandboxed, bool nodeReachable,
                                                                      const std::function<bool()> &portalOffersCamera)
{
    if (sandboxed)
        return Choice::portal;
    // The operand order matters: the blocking bus query runs only after no node was found to open.
    // An empty function counts as no portal.
    if (!nodeReachable && portalOffersCamera && portalOffersCamera())
        return Choice::portal;
    // Also reached when there is neither a usable node nor a portal.
    return Choice::deviceNodes;
}

CameraAuthorizationChooser::CameraAuthorizationChooser() : CameraAuthorizationChooser(systemEnvironment()) {}

CameraAuthorizationChooser::CameraAuthorizationChooser(const Environment &environment)
{
    const bool sandboxed = QFileInfo::exists(environment.sandboxMarker);
    const bool nodeReachable = hasReachableNode(environment.deviceDirectory, environment.canOpen);
    // Capturing by reference works because decide() calls the lambda, if at all, before it
    // returns.
    m_choice = decide(sandboxed, nodeReachable,
                      [&] { return portalOffersCamera(environment.connectionName, environment.probeTimeout); });
    if (m_choice == Choice::portal) {
        qCInfo(AppLogger::camera, "Camera permission comes from the desktop's camera portal (%s)",
               sandboxed ? "in a sandbox" : "no camera node opens");
        auto portal =
            std::make_unique<PortalCameraAuthorization>(environment.connectionName, environment.responseTimeout);
        // Taken before the move below empties the local pointer; m_platform owns the object and
        // m_portal only points at it.
        m_portal = portal.get();
        m_platform = std::move(portal);
    } else {
        m_platform = std::make_unique<DeviceNodeCameraAuthorization>(environment.deviceDirectory, environment.canOpen);
    }
}

// Defined here because deleting through m_platform needs the complete type, which the header only
// forward-declares.
CameraAuthorizationChooser::~CameraAuthorizationChooser() = default;

// Device nodes are listed only thanks to QDir::System. A missing directory or an empty canOpen
// yields false.
bool CameraAuthorizationChooser::hasReachableNode(const QString &directory,
                                                  const DeviceNodeCameraAuthorization::AccessCheck &canOpen)
{
    // The nodes as the device-node authorization counts them.
    const QStringList nodes =
        QDir(directory).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoSymLinks);
    for (const QString &node : nodes) {
        if (canOpen && canOpen(directory + QLatin1Char('/') + node))
            return true;
    }
    return false;
}

bool CameraAuthorizationChooser::portalOffersCamera(const QString &connectionName, std::chrono::milliseconds timeout)
{
    QDBusConnection connection =
        connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName);
    if (!connection.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Only the kind of reply counts, not the value: a portal reporting no camera present still
    // gives true, while an error or a timeout gives false.
    get << QStringLiteral("org.freedesktop.portal.Camera") << QStringLiteral("IsCameraPresent");
    // Asked once, before the first window, and only on a system where no camera node opens.
    return connection.call(get, QDBus::Block, int(timeout.count())).type() == QDBusMessage::ReplyMessage;
}
