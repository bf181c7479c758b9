// SPDX-License-Identifier: MIT
#include "FakePortalProcess.h"

#include "FakeGlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QJsonDocument>

#ifndef QUORVEL_FAKE_PORTAL
#error "QUORVEL_FAKE_PORTAL names the fake portal's executable"
#endif

namespace {

// Runs the fake portal as a child process and turns its D-Bus control interface into plain calls
// for a test. Construction only starts the process; waitUntilReady has to succeed before the first
// control call, since the portal's name is not owned until then. Queries and settings go through
// control, a blocking call on the session bus, and the readers of sessions, triggers and closings
// filter the one JSON log that calls fetches afresh each time.
const QString createSession = QStringLiteral("CreateSession");
const QString bindShortcuts = QStringLiteral("BindShortcuts");
const QString closeSession = QStringLiteral("Close");

} // namespace

FakePortalProcess::FakePortalProcess(const QStringList &arguments)
{
    // Standard output stays a pipe for waitUntilReady to read, while the child's errors show in
    // the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUORVEL_FAKE_PORTAL), arguments);
}

FakePortalProcess::~FakePortalProcess()
{
    if (m_process.state() != QProcess::Running)
        return;
    // A round trip first: what a client sent on its way out then reaches the fake.
    calls();
    m_process.terminate();
    m_process.waitForFinished(30000);
}

bool FakePortalProcess::waitUntilReady()
{
    // Waits for a whole line, as output may arrive in pieces; each wait gets 30 seconds anew.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(30000))
            return false;
    }
    return m_process.readLine().trimmed() == "ready";
}

QList<QJsonObject> FakePortalProcess::calls(const QString &method)
{
    QList<QJsonObject> found;
    const QDBusMessage reply = control(QStringLiteral("Calls"));
    // Each entry is one JSON object as text; one that does not parse becomes an empty object,
    // which no named method matches.
    for (const QString &line : reply.arguments().value(0).toStringList()) {
        const QJsonObject call = QJsonDocument::fromJson(line.toUtf8()).object();
        if (method.isEmpty() || call.value(QStringLiteral("method")).toString() == method)
            found.append(call);
    }
    return found;
}

int FakePortalProcess::count(const QString &method)
{
    return int(calls(method).size());
}

QString FakePortalProcess::session(qsizetype index)
{
    const QList<QJsonObject> created = calls(createSession);
    // Any negative index means the newest session. With none created it becomes -1, and value()
    // then yields an empty object and so an empty path.
    if (index < 0)
        index = created.size() - 1;
    return created.value(index).value(QStringLiteral("session")).toString();
}

QList<QJsonArray> FakePortalProcess::boundLists()
{
    QList<QJsonArray> lists;
    for (const QJsonObject &call : calls(bindShortcuts))
        lists.append(call.value(QStringLiteral("arguments")).toArray().at(1).toArray());
    return lists;
}

QStringList FakePortalProcess::triggers()
{
    QStringList found;
    // Reads only the first shortcut of each list, a pair of id and properties; a missing part
    // gives an empty string, so the entries stay aligned with boundLists.
    for (const QJsonArray &list : boundLists())
        found.append(list.at(0).toArray().at(1).toObject().value(QStringLiteral("preferred_trigger")).toString());
    return found;
}

QStringList FakePortalProcess::boundSessions()
{
    QStringList found;
    for (const QJsonObject &call : calls(bindShortcuts))
        found.append(call.value(QStringLiteral("arguments")).toArray().at(0).toString());
    return found;
}

QStringList FakePortalProcess::closedSessions()
{
    QStringList found;
    for (const QJsonObject &call : calls(closeSession))
        found.append(call.value(QStringLiteral("path")).toString());
    return found;
}

bool FakePortalProcess::setBindOutcome(const QString &outcome)
{
    return control(QStringLiteral("SetBindOutcome"), {outcome}).type() == QDBusMessage::ReplyMessage;
}

bool FakePortalProcess::setBindOncePerSession(bool once)
{
    return control(QStringLiteral("SetBindOncePerSession"), {once}).type() == QDBusMessage::ReplyMessage;
}

bool FakePortalProcess::holdResponses(bool hold)
{
    return control(QStringLiteral("HoldResponses"), {hold}).type() == QDBusMessage::ReplyMessage;
}

bool FakePortalProcess::activate(const QString &session, const QString &id, const QString &activationToken)
{
    return control(QStringLiteral("Activate"), {QVariant::fromValue(QDBusObjectPath(session)), id, activationToken})
               .type() == QDBusMessage::ReplyMessage;
}

QDBusMessage FakePortalProcess::control(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(FakeGlobalShortcutsPortal::serviceName(),
                                                       FakeGlobalShortcutsPortal::objectPath(),
                                                       FakeGlobalShortcutsPortal::controlInterface(), method);
    call.setArguments(arguments);
    // Never the desktop's own portal, which the bus would start if the fake were gone.
    call.setAutoStartService(false);
    // Blocks without running the event loop; an error or a timeout comes back as an error message,
    // which the setters turn into false.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
}
