// SPDX-License-Identifier: MIT
#include "FakeCameraPortalProcess.h"

#include "FakeCameraPortal.h"
#include "PrivateBusDaemon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QJsonDocument>
#include <QProcessEnvironment>

#ifndef QUORVEL_FAKE_CAMERA_PORTAL
#error "QUORVEL_FAKE_CAMERA_PORTAL names the fake camera portal's executable"
#endif

// Runs the fake portal as a child process on the private bus and drives it with blocking D-Bus
// calls. The constructor only starts it; waitUntilReady() must succeed next, as it reads the
// unique name that control() addresses, and without that name control() sends nothing. The setters
// and calls() go through control(), while count() and lastHandle() work on what calls() returns.
// The destructor stops the child before it removes the runtime directory made for it.
FakeCameraPortalProcess::FakeCameraPortalProcess(const PrivateBusDaemon &bus, const QStringList &arguments,
                                                 const QString &runtimeDirectory)
    : m_bus(bus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // An inherited value would win over the runtime directory and could lead the fake to the
    // machine's own PipeWire.
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    QString runtime = runtimeDirectory;
    if (runtime.isEmpty()) {
        // A directory of the fake's own, which it leaves empty: no PipeWire socket to find.
        runtime =
            QDir::tempPath() + QStringLiteral("/quorvel-fake-camera-portal-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(runtime);
        m_emptyRuntime = runtime;
    }
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUORVEL_FAKE_CAMERA_PORTAL), arguments);
}

FakeCameraPortalProcess::~FakeCameraPortalProcess()
{
    if (m_process.state() == QProcess::Running) {
        // A round trip first: what a client sent on its way out then reaches the fake.
        calls();
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    // Only a directory made by the constructor is removed; one passed in belongs to the caller.
    if (!m_emptyRuntime.isEmpty())
        QDir(m_emptyRuntime).removeRecursively();
}

bool FakeCameraPortalProcess::waitUntilReady()
{
    while (!m_process.canReadLine()) {
        // The 30 seconds apply to each wait for output, not to the whole start. A child that exits
        // without a full line ends the wait with false.
        if (!m_process.waitForReadyRead(30000))
            return false;
    }
    // The expected line looks like "ready :1.3"; any other shape counts as a failed start.
    const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
    if (words.size() != 2 || words.first() != "ready")
        return false;
    m_uniqueName = QString::fromUtf8(words.last());
    return true;
}

QList<QJsonObject> FakeCameraPortalProcess::calls(const QString &method)
{
    QList<QJsonObject> found;
    const QDBusMessage reply = control(QStringLiteral("Calls"));
    for (const QString &line : reply.arguments().value(0).toStringList()) {
        const QJsonObject call = QJsonDocument::fromJson(line.toUtf8()).object();
        if (method.isEmpty() || call.value(QStringLiteral("method")).toString() == method)
            found.append(call);
    }
    return found;
}

int FakeCameraPortalProcess::count(const QString &method)
{
    return int(calls(method).size());
}

QString FakeCameraPortalProcess::lastHandle()
{
    // The result is empty when no AccessCamera has arrived, and also when the last one was refused
    // with "notAllowed", whose record has no handle.
    const QList<QJsonObject> requests = calls(QStringLiteral("AccessCamera"));
    return requests.isEmpty() ? QString() : requests.last().value(QStringLiteral("handle")).toString();
}

bool FakeCameraPortalProcess::setOutcome(const QString &outcome)
{
    // An error reply, a timeout or a fake whose name is not known yet gives another message type,
    // hence false.
    return control(QStringLiteral("SetOutcome"), {outcome}).type() == QDBusMessage::ReplyMessage;
}

bool FakeCameraPortalProcess::setPermission(const QString &permission)
{
    return control(QStringLiteral("SetPermission"), {permission}).type() == QDBusMessage::ReplyMessage;
}

bool FakeCameraPortalProcess::holdResponses(bool hold)
{
    return control(QStringLiteral("HoldResponses"), {hold}).type() == QDBusMessage::ReplyMessage;
}

QDBusMessage FakeCameraPortalProcess::control(const QString &method, const QVariantList &arguments)
{
    if (m_uniqueName.isEmpty())
        return QDBusMessage();
    QDBusMessage call = QDBusMessage::createMethodCall(m_uniqueName, FakeCameraPortal::objectPath(),
                                                       FakeCameraPortal::controlInterface(), method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return m_bus.connection().call(call, QDBus::Block, 30000);
}
