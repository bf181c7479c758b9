// SPDX-License-Identifier: MIT
#include "FakeGlobalShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaObject>

#include <utility>

namespace {

// Serves a scripted GlobalShortcuts portal over D-Bus and records the calls it gets. handleMessage
// turns a call's arguments into JSON once, hands them to the properties, shortcuts or control
// handler, and appends the record after the handler has added its paths. CreateSession enters a
// session in m_sessions, and BindShortcuts and ListShortcuts need that session open and owned by
// the caller. Their results follow as Response signals from the event loop, which HoldResponses
// can keep back, while Activate and ActivateOpenSessions send Activated signals straight away.
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

/// One element of an a(sa{sv}) shortcut list, for the lists the fake sends.
struct ListedShortcut {
    QString id;
    QVariantMap properties;
};

// The structure markers make id and properties one (sa{sv}) element; without them they would be
// written as two separate values.
QDBusArgument &operator<<(QDBusArgument &argument, const ListedShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Shortcut lists that come in are read as JSON instead, but qDBusRegisterMetaType needs both
// operators. The fields must be read in the order they are written.
const QDBusArgument &operator>>(const QDBusArgument &argument, ListedShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Declared ahead because the two converters call each other: marshalled data can hold a variant,
// and a variant can hold marshalled data.
QJsonValue toJson(const QVariant &value);

/// Any D-Bus value, taken apart by its own signature: structures and arrays become JSON arrays,
/// dictionaries JSON objects, object paths strings.
QJsonValue argumentToJson(const QDBusArgument &argument)
{
    // currentType() looks at the next element without taking it; the case then reads it and so
    // moves on. The loops below rely on this, as atEnd() turns true only once the nested calls
    // have consumed the elements.
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
        return toJson(argument.asVariant());
    case QDBusArgument::VariantType: {
        QDBusVariant variant;
        argument >> variant;
        return toJson(variant.variant());
    }
    case QDBusArgument::ArrayType: {
        QJsonArray array;
        argument.beginArray();
        while (!argument.atEnd())
            array.append(argumentToJson(argument));
        argument.endArray();
        return array;
    }
    case QDBusArgument::StructureType: {
        // Fields keep their positions: the structure ("talk", {"preferred_trigger": "F9"}) becomes
        // a two-element array, which bindShortcuts reads by index.
        QJsonArray structure;
        argument.beginStructure();
        while (!argument.atEnd())
            structure.append(argumentToJson(argument));
        argument.endStructure();
        return structure;
    }
    case QDBusArgument::MapType: {
        QJsonObject map;
        argument.beginMap();
        while (!argument.atEnd()) {
            // The key comes first in the marshalled entry, so it must be read before the value.
            argument.beginMapEntry();
            const QJsonValue key = argumentToJson(argument);
            const QJsonValue value = argumentToJson(argument);
            argument.endMapEntry();
            // JSON keys are strings, so a key of another type is converted: the number 7 becomes
            // "7".
            map.insert(key.toVariant().toString(), value);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return QJsonValue();
}

QJsonValue toJson(const QVariant &value)
{
    // QtDBus hands over structures and other types it does not convert itself still marshalled.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return argumentToJson(value.value<QDBusArgument>());
    // Variants are unwrapped at every level, so the JSON shows the inner value alone.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return toJson(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    // Converted entry by entry, because the values may themselves be D-Bus types that
    // QJsonValue::fromVariant would not take apart.
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QJsonObject map;
        const QVariantMap entries = value.toMap();
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            map.insert(entry.key(), toJson(entry.value()));
        return map;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(toJson(element));
        return array;
    }
    return QJsonValue::fromVariant(value);
}

/// The caller's unique name as the portal puts it into object paths.
QString senderPathElement(const QString &sender)
{
    // For example, ":1.42" gives "1_42", as dots and colons are not allowed in object paths.
    QString element = sender.mid(1);
    element.replace(QLatin1Char('.'), QLatin1Char('_'));
    return element;
}

} // namespace

Q_DECLARE_METATYPE(ListedShortcut)

FakeGlobalShortcutsPortal::FakeGlobalShortcutsPortal(const QDBusConnection &connection, bool offersInterface,
                                                     uint version)
    : m_connection(connection),
      m_offersInterface(offersInterface),
      m_version(version)
{
    // QtDBus cannot marshal types it does not know, so both are registered before a Response can
    // carry a shortcut list. The element comes first, as the list's signature builds on it.
    qDBusRegisterMetaType<ListedShortcut>();
    qDBusRegisterMetaType<QList<ListedShortcut>>();
}

QString FakeGlobalShortcutsPortal::introspect(const QString &path) const
{
    if (path != objectPath())
        return QString();
    QString xml = QStringLiteral("<interface name=\"%1\"/>").arg(controlInterface());
    if (m_offersInterface)
        xml += QStringLiteral("<interface name=\"%1\"/>").arg(shortcutsInterface);
    return xml;
}

bool FakeGlobalShortcutsPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // This JSON goes into the record and is also what the handlers read. An argument the caller
    // left out gives an undefined value, which reads as an empty string, false or an empty object
    // instead of failing.
    QJsonArray arguments;
    for (const QVariant &argument : message.arguments())
        arguments.append(toJson(argument));
    QJsonObject record{
        {QStringLiteral("method"), message.member()}, {QStringLiteral("interface"), message.interface()},
        {QStringLiteral("path"), message.path()},     {QStringLiteral("sender"), message.service()},
        {QStringLiteral("arguments"), arguments},
    };

    bool handled = false;
    if (message.path() == objectPath()) {
        if (message.interface() == propertiesInterface)
            handled = handleProperties(message, arguments);
        else if (message.interface() == controlInterface())
            return handleControl(message, arguments);
        else if (m_offersInterface && message.interface() == shortcutsInterface)
            handled = handleShortcuts(message, arguments, record);
    } else if (message.interface() == sessionInterface && message.member() == QLatin1StringView("Close")) {
        // The session is marked, not removed, so a later bind or list finds it closed and is
        // refused. A path that was never a session stays unhandled, and the caller gets an error.
        if (const auto session = m_sessions.find(message.path()); session != m_sessions.end()) {
            session->closed = true;
            m_connection.send(message.createReply());
            handled = true;
        }
    }
    // The control interface's own calls are not recorded; everything else is, answered or not.
    m_calls.append(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
    return handled;
}

bool FakeGlobalShortcutsPortal::handleProperties(const QDBusMessage &message, const QJsonArray &arguments)
{
    const QString interface = arguments.at(0).toString();
    // Version 0 serves the interface without its version property: Get then fails as for an
    // unknown name, and GetAll leaves it out.
    const bool offered = m_offersInterface && interface == shortcutsInterface;
    if (message.member() == QLatin1StringView("Get")) {
        if (!offered) {
            m_connection.send(message.createErrorReply(invalidArgs, QStringLiteral("No such interface")));
        } else if (arguments.at(1).toString() != QLatin1StringView("version") || m_version == 0) {
            m_connection.send(message.createErrorReply(invalidArgs, QStringLiteral("No such property")));
        } else {
            m_connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_version))));
        }
        return true;
    }
    if (message.member() == QLatin1StringView("GetAll")) {
        QVariantMap properties;
        if (offered && m_version > 0)
            properties.insert(QStringLiteral("version"), m_version);
        m_connection.send(message.createReply(properties));
        return true;
    }
    return false;
}

bool FakeGlobalShortcutsPortal::handleShortcuts(const QDBusMessage &message, const QJsonArray &arguments,
                                                QJsonObject &record)
{
    const QString method = message.member();
    if (method == QLatin1StringView("CreateSession"))
        createSession(message, arguments.at(0).toObject(), record);
    else if (method == QLatin1StringView("BindShortcuts"))
        bindShortcuts(message, arguments, record);
    else if (method == QLatin1StringView("ListShortcuts"))
        listShortcuts(message, arguments, record);
    else
        return false;
    return true;
}

bool FakeGlobalShortcutsPortal::handleControl(const QDBusMessage &message, const QJsonArray &arguments)
{
    const QString method = message.member();
    if (method == QLatin1StringView("Calls")) {
        m_connection.send(message.createReply(m_calls));
    } else if (method == QLatin1StringView("SetBindOutcome")) {
        // The outcome holds for all later binds until it is set again. A value that bindShortcuts
        // does not compare with lets binds succeed.
        m_bindOutcome = arguments.at(0).toString();
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("SetBindOncePerSession")) {
        m_bindOncePerSession = arguments.at(0).toBool();
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("HoldResponses")) {
        // Released before the reply, so that the caller has them once its call returns.
        m_holdResponses = arguments.at(0).toBool();
        if (!m_holdResponses) {
            // The list is emptied before the loop, so each response is sent once, in the order it
            // was held.
            for (const QDBusMessage &response : std::exchange(m_heldResponses, {}))
                m_connection.send(response);
        }
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("Activate")) {
        // Emitted before the reply, so that the caller has the signal once its call returns.
        activate(arguments.at(0).toString(), arguments.at(1).toString(), arguments.at(2).toString());
        m_connection.send(message.createReply());
    } else if (method == QLatin1StringView("ActivateOpenSessions")) {
        // For a caller that cannot read the session's path from Calls, such as a shell script.
        for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
            // Closed sessions are skipped here, whereas Activate sends for whatever path it is
            // given.
            if (!session->closed)
                activate(session.key(), arguments.at(0).toString(), arguments.at(1).toString());
        }
        m_connection.send(message.createReply());
    } else {
        return false;
    }
    return true;
}

void FakeGlobalShortcutsPortal::createSession(const QDBusMessage &message, const QJsonObject &options,
                                              QJsonObject &record)
{
    const QString sender = message.service();
    // Both kinds of token draw on one counter: if the first call gives neither, the Request ends
    // in generated1 and the session in generated2.
    const QString handle = requestPath(sender, options.value(QStringLiteral("handle_token")).toString());
    QString sessionToken = options.value(QStringLiteral("session_handle_token")).toString();
    if (sessionToken.isEmpty())
        sessionToken = QStringLiteral("generated%1").arg(++m_generatedTokens);
    const QString sessionPath =
        objectPath() + QStringLiteral("/session/") + senderPathElement(sender) + QLatin1Char('/') + sessionToken;
    // The session exists before its Response goes out, so it can be used even while that is held.
    // A repeated path replaces the earlier session along with its bind count, closed mark and
    // shortcuts.
    m_sessions.insert(sessionPath, Session{sender, 0, false, {}});
    record.insert(QStringLiteral("handle"), handle);
    record.insert(QStringLiteral("session"), sessionPath);

    m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
    // The real portal sends the session's path as a string.
    respondLater(sender, handle, 0, {{QStringLiteral("session_handle"), sessionPath}});
}

void FakeGlobalShortcutsPortal::bindShortcuts(const QDBusMessage &message, const QJsonArray &arguments,
                                              QJsonObject &record)
{
    const QString sender = message.service();
    const QString sessionPath = arguments.at(0).toString();
    const auto session = m_sessions.find(sessionPath);
    // An unknown, closed or foreign session is refused before anything changes, so the record has
    // no handle and no Response follows.
    if (session == m_sessions.end() || session->closed || session->owner != sender) {
        m_connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                   QStringLiteral("Invalid session")));
        return;
    }
    // This refusal comes before the count below, so it does not use up the session's one bind
    // under m_bindOncePerSession.
    if (m_bindOutcome == QLatin1StringView("error")) {
        m_connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                                   QStringLiteral("Binding refused")));
        return;
    }
    const QString handle =
        requestPath(sender, arguments.at(3).toObject().value(QStringLiteral("handle_token")).toString());
    record.insert(QStringLiteral("handle"), handle);
    m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));

    uint response = 0;
    // The limit is checked before the outcome, and cancelled or failed binds count towards it.
    // With the limit on and outcome "cancelled", the first bind answers 1 and the second 2.
    if (m_bindOncePerSession && session->binds > 0)
        response = 2;
    else if (m_bindOutcome == QLatin1StringView("cancelled"))
        response = 1;
    else if (m_bindOutcome == QLatin1StringView("failed"))
        response = 2;
    ++session->binds;
    QVariantMap results;
    if (response == 0) {
        // A successful bind replaces the whole list; a cancelled or failed one leaves the earlier
        // shortcuts in place.
        session->shortcuts.clear();
        for (const QJsonValue &shortcut : arguments.at(1).toArray()) {
            const QJsonArray pair = shortcut.toArray();
            // Of each pair only the id and the preferred trigger are kept. A shortcut without a
            // trigger gets an empty string, which shortcutList checks for.
            session->shortcuts.append(
                {pair.at(0).toString(), pair.at(1).toObject().value(QStringLiteral("preferred_trigger")).toString()});
        }
        results.insert(QStringLiteral("shortcuts"), shortcutList(*session));
    }
    respondLater(sender, handle, response, results);
}

void FakeGlobalShortcutsPortal::listShortcuts(const QDBusMessage &message, const QJsonArray &arguments,
                                              QJsonObject &record)
{
    const QString sender = message.service();
    const auto session = m_sessions.constFind(arguments.at(0).toString());
    if (session == m_sessions.cend() || session->closed || session->owner != sender) {
        m_connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                   QStringLiteral("Invalid session")));
        return;
    }
    const QString handle =
        requestPath(sender, arguments.at(1).toObject().value(QStringLiteral("handle_token")).toString());
    record.insert(QStringLiteral("handle"), handle);
    m_connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
    // The list is built now, so a held Response still shows the shortcuts as they were at the time
    // of the call. The bind outcome has no effect here.
    respondLater(sender, handle, 0, {{QStringLiteral("shortcuts"), shortcutList(*session)}});
}

void FakeGlobalShortcutsPortal::activate(const QString &sessionPath, const QString &id, const QString &activationToken)
{
    QVariantMap options;
    if (!activationToken.isEmpty())
        options.insert(QStringLiteral("activation_token"), activationToken);
    // Like the real portal, to the session's owner only; an unknown session's press goes to all.
    const QString owner = m_sessions.value(sessionPath).owner;
    QDBusMessage signal =
        owner.isEmpty()
            ? QDBusMessage::createSignal(objectPath(), shortcutsInterface, QStringLiteral("Activated"))
            : QDBusMessage::createTargetedSignal(owner, objectPath(), shortcutsInterface, QStringLiteral("Activated"));
    // The counter goes up before use, so each signal carries a later timestamp than the one
    // before.
    signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << QVariant::fromValue(++m_timestamp) << options;
    m_connection.send(signal);
}

QString FakeGlobalShortcutsPortal::requestPath(const QString &sender, const QString &token)
{
    // A given token is used as it is; without one, each call gets a path of its own.
    const QString element = token.isEmpty() ? QStringLiteral("generated%1").arg(++m_generatedTokens) : token;
    return objectPath() + QStringLiteral("/request/") + senderPathElement(sender) + QLatin1Char('/') + element;
}

void FakeGlobalShortcutsPortal::respondLater(const QString &receiver, const QString &requestPath, uint response,
                                             const QVariantMap &results)
{
    // The signal goes to the caller alone and comes from the Request's path, where the client
    // listens. The handlers send their reply before calling this, and the queued call then runs on
    // a later turn, so the client knows the path first.
    QDBusMessage signal =
        QDBusMessage::createTargetedSignal(receiver, requestPath, requestInterface, QStringLiteral("Response"));
    signal << response << results;
    QMetaObject::invokeMethod(
        this, [this, signal] { respond(signal); }, Qt::QueuedConnection);
}

void FakeGlobalShortcutsPortal::respond(const QDBusMessage &response)
{
    // Checked when the queued call runs, so a hold set after the Response was prepared still
    // applies to it.
    if (m_holdResponses)
        m_heldResponses.append(response);
    else
        m_connection.send(response);
}

QVariant FakeGlobalShortcutsPortal::shortcutList(const Session &session) const
{
    QList<ListedShortcut> shortcuts;
    for (const auto &[id, trigger] : session.shortcuts) {
        // The description is the id, not the text the caller passed when binding.
        QVariantMap properties{{QStringLiteral("description"), id}};
        // A preferred trigger "CTRL+a" is reported as "Press CTRL+a"; without one the entry is
        // left out, not sent empty.
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("trigger_description"), QStringLiteral("Press %1").arg(trigger));
        shortcuts.append({id, properties});
    }
    return QVariant::fromValue(shortcuts);
}
