// SPDX-License-Identifier: MIT
#include "Portal/PortalGlobalShortcutManager.h"

#include "Desktop/ShortcutTrigger.h"
#include "Desktop/WindowActivationToken.h"
#include "Shortcuts/ShortcutRegistrationError.h"
#include "Utilities/AppLogger.h"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>

#include <atomic>
#include <map>
#include <memory>
#include <utility>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

/// The Request's response codes: 1 is the user's refusal, 2 any other.
constexpr uint responseSuccess = 0;
constexpr uint responseOther = 2;

/// One element of the portal's a(sa{sv}) shortcut lists: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

/// A fresh Request or session token. Tokens only need to differ among the requests of one
/// connection, and every manager of the process shares it.
QString nextToken()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quorvel%1").arg(++counter);
}

QList<PortalShortcut> portalShortcuts(const GlobalKeyboardShortcut &shortcut)
{
    QVariantMap properties{
        {QStringLiteral("description"), PortalGlobalShortcutManager::tr("Show or hide the camera preview")},
    };
    if (const std::optional<QString> trigger = ShortcutTrigger::portalTrigger(shortcut))
        properties.insert(QStringLiteral("preferred_trigger"), *trigger);
    return {{PortalGlobalShortcutManager::shortcutId(), properties}};
}

/// The session's path from CreateSession's results. The portal sends it as a string, though it
/// names an object; an object path is read as well.
QString sessionHandle(const QVariantMap &results)
{
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

/// The GlobalShortcuts interface's Activated signal as a Qt signal, and a Request object's Response.
/// Made without a service name, as hooks with one make QtDBus look its owner up with a call that
/// waits for the bus. The paths are enough, since they are made of this connection's unique name
/// and fresh tokens.
class PortalShortcutSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalShortcutSignals)

public:
    explicit PortalShortcutSignals(const QDBusConnection &bus, QObject *parent = nullptr)
        : QDBusAbstractInterface(QString(), portalPath, shortcutsInterface.toLatin1().constData(), bus, parent)
    {}

Q_SIGNALS:
    /// Named and typed as on the bus, which is how QtDBus relays it.
    void Activated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);
};

class PortalRequestSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalRequestSignals)

public:
    PortalRequestSignals(const QString &path, const QDBusConnection &bus, QObject *parent = nullptr)
        : QDBusAbstractInterface(QString(), path, requestInterface.toLatin1().constData(), bus, parent)
    {}

Q_SIGNALS:
    void Response(uint response, const QVariantMap &results);
};

/// The connection, and the portal's signals, passed on to the manager.
class PortalGlobalShortcutManager::Bus final
{
public:
    Bus(PortalGlobalShortcutManager &manager, const QString &connectionName)
        : m_manager(manager),
          m_connection(connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName))
    {}
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;

    QDBusConnection &connection() { return m_connection; }

    /// The path of the Request object that a call with this token makes: the portal names it after
    /// the caller's unique name, without the colon and with its dots as underscores.
    QString requestPath(const QString &token) const { return objectPath(QStringLiteral("/request/"), token); }
    QString sessionPath(const QString &token) const { return objectPath(QStringLiteral("/session/"), token); }

    void watchActivations()
    {
        // QtDBus matches the signal's argument types by name, and Qt knows a type's name only once
        // the type has been registered.
        qRegisterMetaType<QDBusObjectPath>();
        m_activations = std::make_unique<PortalShortcutSignals>(m_connection);
        QObject::connect(
            m_activations.get(), &PortalShortcutSignals::Activated, &m_manager,
            [manager = &m_manager](const QDBusObjectPath &session, const QString &id, qulonglong,
                                   const QVariantMap &options) { manager->onActivated(session.path(), id, options); });
    }

    void watchResponse(const QString &requestPath)
    {
        auto request = std::make_unique<PortalRequestSignals>(requestPath, m_connection);
        QObject::connect(request.get(), &PortalRequestSignals::Response, &m_manager,
                         [manager = &m_manager, requestPath](uint response, const QVariantMap &results) {
                             manager->onResponse(requestPath, response, results);
                         });
        m_requests[requestPath] = std::move(request);
    }

    void unwatchResponse(const QString &requestPath) { m_requests.erase(requestPath); }

private:
    QString objectPath(const QString &kind, const QString &token) const
    {
        QString sender = m_connection.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return portalPath + kind + sender + QLatin1Char('/') + token;
    }

    PortalGlobalShortcutManager &m_manager;
    QDBusConnection m_connection;
    std::unique_ptr<PortalShortcutSignals> m_activations;
    std::map<QString, std::unique_ptr<PortalRequestSignals>> m_requests;
};

PortalGlobalShortcutManager::PortalGlobalShortcutManager(const QString &connectionName, QObject *parent)
    : GlobalShortcutManaging(parent),
      m_bus(std::make_unique<Bus>(*this, connectionName))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();

    if (!m_bus->connection().isConnected()) {
        // Reported like any answer, on a later turn, once the owner has installed its handler.
        QMetaObject::invokeMethod(
            this, [this] { onProbeFinished(false); }, Qt::QueuedConnection);
        return;
    }
    m_bus->watchActivations();

    // The interface is there exactly when its version property is. The call starts the portal
    // where it is activatable and not yet running.
    QDBusMessage probe =
        QDBusMessage::createMethodCall(portalService, portalPath, propertiesInterface, QStringLiteral("Get"));
    probe << shortcutsInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus->connection().asyncCall(probe), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        bool isNumber = false;
        const uint version = reply.isValid() ? reply.value().variant().toUInt(&isNumber) : 0;
        if (!isNumber || version == 0) {
            qCDebug(AppLogger::shortcut) << "The desktop portal offers no global shortcuts:"
                                         << (reply.isError() ? reply.error().message() : QStringLiteral("no version"));
        }
        onProbeFinished(isNumber && version > 0);
    });
}

PortalGlobalShortcutManager::~PortalGlobalShortcutManager()
{
    dropRequest();
    closeSession();
}

std::optional<QString> PortalGlobalShortcutManager::registrationError() const
{
    return m_registrationError;
}

void PortalGlobalShortcutManager::registerShortcut(const GlobalKeyboardShortcut &shortcut,
                                                   std::function<void()> handler)
{
    m_handler = std::move(handler);
    m_wanted = shortcut;
    m_closePending = false;
    m_registrationError.reset();
    if (m_availability == Availability::unavailable) {
        m_registrationError = errorDescription(ShortcutRegistrationError::handlerUnavailable, shortcut);
        return;
    }
    advance();
}

void PortalGlobalShortcutManager::unregister()
{
    m_wanted.reset();
    if (m_closePending || (m_sessionPath.isEmpty() && !m_request))
        return;
    m_closePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::exchange(m_closePending, false))
                closeSessionIfUnwanted();
        },
        Qt::QueuedConnection);
}

bool PortalGlobalShortcutManager::isServiceAvailable() const
{
    return m_availability != Availability::unavailable;
}

void PortalGlobalShortcutManager::onProbeFinished(bool offered)
{
    if (offered) {
        m_availability = Availability::available;
        advance();
        return;
    }
    m_availability = Availability::unavailable;
    if (m_wanted)
        m_registrationError = errorDescription(ShortcutRegistrationError::handlerUnavailable, *m_wanted);
    notifyStatus();
}

void PortalGlobalShortcutManager::advance()
{
    if (m_request || m_availability != Availability::available || !m_wanted)
        return;
    if (m_sessionPath.isEmpty())
        createSession(*m_wanted);
    else if (m_bound != m_wanted)
        bindShortcut(*m_wanted);
}

void PortalGlobalShortcutManager::createSession(const GlobalKeyboardShortcut &shortcut)
{
    const QString token = nextToken();
    const QString sessionToken = nextToken();
    m_request = PendingRequest{m_bus->requestPath(token), RequestKind::createSession, shortcut,
                               m_bus->sessionPath(sessionToken)};
    // Plasma 5.27 takes the session's shortcuts from these options and ignores the later bind.
    const QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("session_handle_token"), sessionToken},
        {QStringLiteral("shortcuts"), QVariant::fromValue(portalShortcuts(shortcut))},
    };
    sendRequest(QStringLiteral("CreateSession"), {options});
}

void PortalGlobalShortcutManager::bindShortcut(const GlobalKeyboardShortcut &shortcut)
{
    const QString token = nextToken();
    m_request = PendingRequest{m_bus->requestPath(token), RequestKind::bindShortcuts, shortcut, QString()};
    ++m_bindsOnSession;
    const QVariantMap options{{QStringLiteral("handle_token"), token}};
    // No parent window: the preview is not in front when the shortcut is set, and a Wayland
    // window would have to be exported to be named.
    sendRequest(QStringLiteral("BindShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_sessionPath)),
                                                  QVariant::fromValue(portalShortcuts(shortcut)), QString(), options});
}

void PortalGlobalShortcutManager::sendRequest(const QString &method, const QVariantList &arguments)
{
    const QString expectedPath = m_request->path;
    // Watched before the call goes out, since the Response may follow its reply at once.
    m_bus->watchResponse(expectedPath);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->connection().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, expectedPath](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> handle = *reply;
        if (handle.isError()) {
            qCWarning(AppLogger::shortcut) << "The desktop portal refused a shortcut request:" << handle.error().name()
                                           << handle.error().message();
            onRequestCallFinished(expectedPath, std::nullopt);
            return;
        }
        onRequestCallFinished(expectedPath, handle.value().path());
    });
}

void PortalGlobalShortcutManager::onRequestCallFinished(const QString &expectedPath,
                                                        const std::optional<QString> &returnedPath)
{
    // Answered already, or dropped.
    if (!m_request || m_request->path != expectedPath)
        return;
    if (!returnedPath) {
        finishRequest(responseOther, {});
        return;
    }
    // Portals before 0.9 chose the path themselves.
    if (*returnedPath != expectedPath) {
        m_bus->unwatchResponse(expectedPath);
        m_request->path = *returnedPath;
        m_bus->watchResponse(*returnedPath);
    }
}

void PortalGlobalShortcutManager::onResponse(const QString &requestPath, uint response, const QVariantMap &results)
{
    if (m_request && m_request->path == requestPath)
        finishRequest(response, results);
}

void PortalGlobalShortcutManager::finishRequest(uint response, const QVariantMap &results)
{
    const PendingRequest request = *m_request;
    dropRequest();
    if (request.kind == RequestKind::createSession)
        onSessionCreated(request, response, results);
    else
        onShortcutBound(request, response);
}

void PortalGlobalShortcutManager::onSessionCreated(const PendingRequest &request, uint response,
                                                   const QVariantMap &results)
{
    if (response != responseSuccess) {
        qCWarning(AppLogger::shortcut).nospace().noquote()
            << "The desktop portal created no shortcut session (response " << response << ")";
        // Not tried again until the next registration, which would only be refused the same way.
        if (m_wanted)
            reportError(errorDescription(ShortcutRegistrationError::handlerUnavailable, *m_wanted));
        return;
    }
    const QString session = sessionHandle(results);
    m_sessionPath = session.isEmpty() ? request.sessionPath : session;
    m_bound.reset();
    m_bindsOnSession = 0;
    if (!m_wanted) {
        closeSession();
        return;
    }
    advance();
}

void PortalGlobalShortcutManager::onShortcutBound(const PendingRequest &request, uint response)
{
    if (response == responseSuccess) {
        m_bound = request.shortcut;
        if (request.shortcut == m_wanted)
            reportError(std::nullopt);
        advance();
        return;
    }
    // Whatever the session still binds is not what was asked for: nothing stays registered.
    const bool wasRebind = m_bindsOnSession > 1;
    closeSession();
    // A portal that lets a session bind only once answers a second bind so; a fresh session takes it.
    // Its first bind is not retried, so this happens once.
    if (response == responseOther && wasRebind && m_wanted) {
        qCDebug(AppLogger::shortcut) << "The desktop portal did not bind again; binding on a new session";
        advance();
        return;
    }
    qCWarning(AppLogger::shortcut).nospace().noquote()
        << "The desktop portal did not bind " << request.shortcut.displayString() << " (response " << response << ")";
    if (request.shortcut == m_wanted)
        reportError(errorDescription(ShortcutRegistrationError::combinationRefused, request.shortcut));
    else
        advance();
}

void PortalGlobalShortcutManager::onActivated(const QString &sessionPath, const QString &id, const QVariantMap &options)
{
    // A press that the portal sent before a close it had not yet seen belongs to nobody.
    if (m_sessionPath.isEmpty() || sessionPath != m_sessionPath || id != shortcutId())
        return;
    const QString activationToken = options.value(QStringLiteral("activation_token")).toString();
    // Never from inside the bus's delivery: the handler may show windows or register again.
    QMetaObject::invokeMethod(
        this, [this, activationToken] { deliverActivation(activationToken); }, Qt::QueuedConnection);
}

void PortalGlobalShortcutManager::deliverActivation(const QString &activationToken)
{
    // Released since the press arrived.
    if (!m_wanted)
        return;
    // A copy, because the handler may register again and so replace the stored one while it runs.
    const std::function<void()> handler = m_handler;
    if (!handler)
        return;
    // Without the token the compositor may refuse to bring the preview forward.
    WindowActivationToken::runWith(activationToken, this, handler);
}

void PortalGlobalShortcutManager::closeSessionIfUnwanted()
{
    if (m_wanted)
        return;
    // A session still being created is closed as soon as it exists.
    if (m_request && m_request->kind == RequestKind::createSession)
        return;
    dropRequest();
    closeSession();
}

void PortalGlobalShortcutManager::closeSession()
{
    if (m_sessionPath.isEmpty())
        return;
    QDBusMessage close =
        QDBusMessage::createMethodCall(portalService, m_sessionPath, sessionInterface, QStringLiteral("Close"));
    // A portal that is no longer running took its sessions with it; it is not started to close one.
    close.setAutoStartService(false);
    // Sent without waiting: the portal's answer changes nothing here.
    m_bus->connection().send(close);
    m_sessionPath.clear();
    m_bound.reset();
    m_bindsOnSession = 0;
}

void PortalGlobalShortcutManager::dropRequest()
{
    if (!m_request)
        return;
    m_bus->unwatchResponse(m_request->path);
    m_request.reset();
}

void PortalGlobalShortcutManager::reportError(const std::optional<QString> &error)
{
    if (error == m_registrationError)
        return;
    m_registrationError = error;
    notifyStatus();
}

void PortalGlobalShortcutManager::notifyStatus()
{
    Q_EMIT statusChanged();
}

#include "PortalGlobalShortcutManager.moc"
