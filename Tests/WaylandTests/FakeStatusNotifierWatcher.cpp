// SPDX-License-Identifier: MIT
#include "FakeStatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTextStream>

namespace {

// Stands in for the tray's watcher on the session bus and reports what it sees on standard output,
// one line for each event. An item that registers is stored as bus name and object path in one
// string, announced by signal, and then asked for its title without blocking. Clicks go to the
// item that registered last, whose address is split out of that string again.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

void say(const QString &line)
{
    // Qt::endl flushes, so a process that reads the output through a pipe gets each line at once.
    QTextStream(stdout) << line << Qt::endl;
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(bool hostRegistered, QObject *parent)
    : QObject(parent),
      m_bus(QDBusConnection::sessionBus()),
      m_hostRegistered(hostRegistered)
{}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() = default;

bool FakeStatusNotifierWatcher::start()
{
    // The object is exported before the name is claimed, so a client that sees the name appear
    // already finds the object behind it.
    return m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties) &&
           m_bus.registerService(watcherService);
}

void FakeStatusNotifierWatcher::registerHost()
{
    // The flag is set before the signal, so a receiver that looks at it during the signal finds it
    // true.
    m_hostRegistered = true;
    Q_EMIT StatusNotifierHostRegistered();
}

void FakeStatusNotifierWatcher::clickNewestItem(const QString &method, int x, int y)
{
    if (m_items.isEmpty())
        return;
    const QString &item = m_items.constLast();
    // A bus name has no slash, so the first one begins the path: ":1.42/StatusNotifierItem" splits
    // into ":1.42" and "/StatusNotifierItem".
    const qsizetype pathStart = item.indexOf(QLatin1Char('/'));
    QDBusMessage click =
        QDBusMessage::createMethodCall(item.left(pathStart), item.mid(pathStart), itemInterface, method);
    click << x << y;
    // Sent without waiting for an answer, so the item can call the watcher while it handles the
    // click.
    m_bus.call(click, QDBus::NoBlock);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // Items name their own bus name (the object then at /StatusNotifierItem), or only an object path
    // on the caller's connection.
    const QString sender = message().service();
    // "/Tray" sent by ":1.42" becomes ":1.42/Tray", while "org.example.App" becomes
    // "org.example.App/StatusNotifierItem".
    const bool pathOnly = service.startsWith(QLatin1Char('/'));
    const QString itemService = pathOnly ? sender : service;
    const QString path = pathOnly ? service : QStringLiteral("/StatusNotifierItem");
    const QString item = itemService + path;
    // Appended at the end, where clickNewestItem looks for the newest.
    m_items.append(item);
    say(QStringLiteral("item ") + item);
    Q_EMIT StatusNotifierItemRegistered(item);
    readTitle(itemService, path);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    registerHost();
}

void FakeStatusNotifierWatcher::readTitle(const QString &service, const QString &path)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << itemInterface << QStringLiteral("Title");
    // The item may still be waiting for the answer to its registration, and a blocking call here
    // could leave both sides waiting.
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // An error still prints the line, with an empty title, so a reader waiting for it is not
        // left without one.
        say(QStringLiteral("title ") + (reply.isValid() ? reply.value().variant().toString() : QString()));
    });
}
