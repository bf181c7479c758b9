// SPDX-License-Identifier: MIT
#include "FakeCameraPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

// Serves a scripted camera portal over D-Bus and keeps a JSON record of the calls it receives.
// handleMessage sorts a call by path and interface, and the handlers send the replies themselves,
// so the returned bool tells QtDBus whether an error reply is still due. AccessCamera replies with
// a Request path, and its Response signal follows from the event loop through respondLater and
// respond. m_outcome and m_permission tie the steps together: the outcome set through the control
// interface decides how AccessCamera ends, "grant" and "deny" store the permission, and
// OpenPipeWireRemote hands out a descriptor only for "yes".
const QString cameraInterface = QStringLiteral("org.freedesktop.portal.Camera");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString notAllowed = QStringLiteral("org.freedesktop.portal.Error.NotAllowed");

/// The caller's unique name as the portal puts it into object paths.
QString senderPathElement(const QString &sender)
{
    // The leading colon goes and dots become underscores, since object paths allow neither:
    // ":1.42" gives "1_42".
    QString element = sender.mid(1);
    element.replace(QLatin1Char('.'), QLatin1Char('_'));
    return element;
}

/// PipeWire's socket as its clients find it: $PIPEWIRE_REMOTE, absolute or in the runtime
/// directory, else pipewire-0 there.
QString pipeWireSocketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString name = qEnvironmentVariable("PIPEWIRE_REMOTE");
    // An empty variable counts as unset. With XDG_RUNTIME_DIR=/run/user/1000 and no remote named,
    // the result is /run/user/1000/pipewire-0.
    if (name.isEmpty())
        name = QStringLiteral("pipewire-0");
    if (QDir::isAbsolutePath(name))
        return name;
    // A relative name without a runtime directory cannot be looked up; the null string makes
    // makeRemote use a socket pair.
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + name;
}

int connectTo(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    // The address is zeroed, so refusing a path that would fill sun_path keeps its terminating
    // null byte. On Linux, with 108 bytes there, 107 is the longest path accepted.
    if (encoded.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FakeCameraPortal::FakeCameraPortal(const QDBusConnection &connection, bool offersCamera, bool cameraPresent,
                                   const QString &permission)
    : m_connection(connection),
      m_offersCamera(offersCamera),
      m_cameraPresent(cameraPresent),
      m_permission(permission)
{}

FakeCameraPortal::~FakeCameraPortal()
{
    for (const int end : std::as_const(m_remoteEnds))
        ::close(end);
}

QString FakeCameraPortal::introspect(const QString &path) const
{
    if (path != objectPath())
        return QString();
    QString xml = QStringLiteral("<interface name=\"%1\"/>").arg(controlInterface());
    if (m_offersCamera)
        xml += QStringLiteral("<interface name=\"%1\"/>").arg(cameraInterface);
    return xml;
}

bool FakeCameraPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // The handlers add what only they know: token, handle and remote. That is why the record is
    // appended after they return.
    QJsonObject record{
        {QStringLiteral("method"), message.member()},
        {QStringLiteral("interface"), message.interface()},
        {QStringLiteral("path"), message.path()},
        {QStringLiteral("sender"), message.service()},
    };

    bool handled = false;
    if (message.path() == objectPath()) {
        if (message.interface() == propertiesInterface)
            handled = handleProperties(message);
        else if (message.interface() == controlInterface())
            return handleControl(message);
        else if (m_offersCamera && message.interface() == cameraInterface)
            handled = handleCamera(message, record);
    } else if (message.interface() == requestInterface && message.member() == QLatin1StringView("Close")) {
        // A Request still open goes without a Response, as when the real portal closes its dialog.
        m_connection.send(message.createReply());
        handled = true;
    }
    // The control interface's own calls are not recorded; everything else is, answered or not.
    m_calls.append(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    return handled;
}

bool FakeCameraPortal::handleProperties(const QDBusMessage &message)
{
    const QString interface = message.arguments().value(0).toString();
    // Without the Camera interface, Get answers with an error and GetAll with an empty map,
    // whichever interface is named.
    const bool offered = m_offersCamera && interface == cameraInterface;
    const QVariantMap properties{{QStringLiteral("IsCameraPresent"), m_cameraPresent}, {QStringLiteral("version"), 1U}};
    if (message.member() == QLatin1StringView("Get")) {
        const QString name = message.arguments().value(1).toString();
        if (!offered)
            m_connection.send(message.createErrorReply(invalidArgs, QStringLiteral("No such interface")));
        else if (!properties.contains(name))
            m_connection.send(message.createErrorReply(invalidArgs, QStringLiteral("No such property")));
        else
            m_connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
        return true;
    }
    if (message.member() == QLatin1StringView("GetAll")) {
        m_connection.send(message.createReply(offered ? properties : QVariantMap()));
        return true;
    }
    // Set is not served, so after construction m_cameraPresent changes through the control
    // interface alone.
    return false;
}

bool FakeCameraPortal::handleCamera(const QDBusMessage &message, QJsonObject &record)
{
    if (message.member() == QLatin1StringView("AccessCamera"))
        accessCamera(message, record);
    else if (message.member() == QLatin1StringView("OpenPipeWireRemote"))
        openPipeWireRemote(message, record);
    else
        return false;
    return true;
}

// The reply comes after the change, so a caller whose call has returned finds it made. A missing
// argument reads as an empty string or false.
bool FakeCameraPortal::handleControl(const QDBusMessage &message)
{
    const QString method = message.member();
    const QVariant argument = message.arguments().value(0);
    if (method == QLatin1StringView("Calls")) {
        m_connection.send(message.createReply(m_calls));
    } else if (method == QLatin1StringView("SetOutcome")) {
        m_outcome = argument.toString();
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("SetPermission")) {
        m_permission = argument.toString();
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("SetCameraPresent")) {
        m_cameraPresent = argument.toBool();
        // Clients watching the property learn its new value from this signal, which is sent even
        // if the value stays the same.
        QDBusMessage changed =
            QDBusMessage::createSignal(objectPath(), propertiesInterface, QStringLiteral("PropertiesChanged"));
        changed << cameraInterface << QVariantMap{{QStringLiteral("IsCameraPresent"), m_cameraPresent}}
                << QStringList();
        m_connection.send(changed);
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("HoldResponses")) {
        // Released before the reply, so that the caller has them once its call returns.
        m_holdResponses = argument.toBool();
        if (!m_holdResponses) {
            // The list is emptied before the loop, so each response goes out once, in the order in
            // which it was held.
            for (const QDBusMessage &response : std::exchange(m_heldResponses, {}))
                m_connection.send(response);
        }
        m_connection.send(message.createReply());
    } else {
        return false;
    }
    return true;
}

void FakeCameraPortal::accessCamera(const QDBusMessage &message, QJsonObject &record)
{
    const QString sender = message.service();
    const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
    QString token = options.value(QStringLiteral("handle_token")).toString();
    // The token is recorded as the caller gave it. Without one, the record shows an empty token
    // while the handle ends in a generated one, such as generated1.
    record.insert(QStringLiteral("token"), token);
    // Refused before a Request exists, so the record of such a call has no handle.
    if (m_outcome == QLatin1StringView("notAllowed")) {
        m_connection.send(message.createErrorReply(notAllowed, QStringLiteral("Camera access disabled")));
        return;
    }
    if (token.isEmpty())
        token = QStringLiteral("generated%1").arg(++m_generatedTokens);
    // For sender ":1.42" and token "t1" the path ends in /request/1_42/t1. A client that chose the
    // token can work this out and listen for the Response before it calls.
    const QString handle =
        objectPath() + QStringLiteral("/request/") + senderPathElement(sender) + QLatin1Char('/') + token;
    record.insert(QStringLiteral("handle"), handle);
    m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));

    if (m_outcome == QLatin1StringView("grant")) {
        // The permission changes at once, even if the Response is held back, so OpenPipeWireRemote
        // can succeed before the caller has its Response.
        m_permission = QStringLiteral("yes");
        respondLater(sender, handle, 0);
    } else if (m_outcome == QLatin1StringView("deny")) {
        m_permission = QStringLiteral("no");
        respondLater(sender, handle, 2);
    } else if (m_outcome == QLatin1StringView("cancel")) {
        // Cancelling leaves the stored permission as it was.
        respondLater(sender, handle, 1);
    } else if (m_outcome == QLatin1StringView("vanish")) {
        // The name goes on a later turn, after the reply: a portal that crashed with its dialog open.
        QMetaObject::invokeMethod(
            this, [this] { m_connection.unregisterService(serviceName()); }, Qt::QueuedConnection);
    }
    // "silent" leaves the Request open until the caller closes it.
}

void FakeCameraPortal::openPipeWireRemote(const QDBusMessage &message, QJsonObject &record)
{
    // Anything but "yes" is refused, so "unset" acts like "no" here until a grant or SetPermission
    // changes it.
    if (m_permission != QLatin1StringView("yes")) {
        m_connection.send(message.createErrorReply(notAllowed, QStringLiteral("Permission denied")));
        return;
    }
    const int remote = makeRemote(record);
    if (remote < 0) {
        m_connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                   QStringLiteral("Failed to open PipeWire remote")));
        return;
    }
    // The descriptor object keeps a copy of its own until the reply has gone out.
    m_connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(remote))));
    ::close(remote);
}

int FakeCameraPortal::makeRemote(QJsonObject &record)
{
    const QString socketPath = pipeWireSocketPath();
    // An existing socket is the only choice: if connecting to it fails, the result is -1 and no
    // socket pair takes its place, though the record already names the path.
    if (!socketPath.isEmpty() && QFileInfo::exists(socketPath)) {
        record.insert(QStringLiteral("remote"), socketPath);
        return connectTo(socketPath);
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    // The number is one more than the pairs already kept, so the first remote says 1 and the
    // second 2, and a test can tell them apart.
    const QByteArray greeting = "quorvel-fake-pipewire-remote " + QByteArray::number(m_remoteEnds.size() + 1) + '\n';
    // The greeting waits in the socket's buffer, so the client can read it as soon as it has its
    // end. A partial write counts as failure, and both ends are closed because neither has been
    // handed over yet.
    if (::write(ends[1], greeting.constData(), size_t(greeting.size())) != greeting.size()) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    m_remoteEnds.append(ends[1]);
    record.insert(QStringLiteral("remote"), QStringLiteral("socketpair"));
    return ends[0];
}

void FakeCameraPortal::respondLater(const QString &receiver, const QString &requestPath, uint response)
{
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(receiver, requestPath, requestInterface, QStringLiteral("Response"));
    signal << response << QVariantMap();
    QMetaObject::invokeMethod(
        this, [this, signal] { respond(signal); }, Qt::QueuedConnection);
}

void FakeCameraPortal::respond(const QDBusMessage &response)
{
    // The flag is read when the queued call runs, not when the Response was prepared, so a hold
    // set in between still catches it.
    if (m_holdResponses)
        m_heldResponses.append(response);
    else
        m_connection.send(response);
}
