// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

/// A StatusNotifierWatcher as a tray host runs it (org.kde.StatusNotifierWatcher at
/// /StatusNotifierWatcher), standing in for a desktop's tray on a private session bus. It keeps the
/// items that register and tells about each on standard output: "item <service><path>" at once,
/// then "title <title>" once it has read the item's Title back from the application.
class FakeStatusNotifierWatcher final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeStatusNotifierWatcher)
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    /// With hostRegistered false, the watcher says it has no host until registerHost().
    explicit FakeStatusNotifierWatcher(bool hostRegistered, QObject *parent = nullptr);
    ~FakeStatusNotifierWatcher() override;

    /// Takes the watcher's name and path on the session bus.
    bool start();
    /// A tray host registers: the property turns true and the watcher announces it.
    void registerHost();
    /// Clicks the newest item as a tray host does: Activate for a left click, ContextMenu for a
    /// right one, both at the given screen position.
    void clickNewestItem(const QString &method, int x, int y);

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return m_hostRegistered; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &item);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString &item);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    void readTitle(const QString &service, const QString &path);

    QDBusConnection m_bus;
    QStringList m_items;
    bool m_hostRegistered;
};
