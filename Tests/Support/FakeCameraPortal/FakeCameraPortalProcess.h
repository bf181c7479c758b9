// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusMessage>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

class PrivateBusDaemon;

/// The fake camera portal (FakeCameraPortal) as a test runs it: started on a private bus with the
/// given arguments, driven and read through its control interface at its unique name (so that it
/// still answers after letting go of the portal's name), and stopped when this goes. Destroy it
/// after the portal clients of the test, so that it still receives what they send when they go.
class FakeCameraPortalProcess final
{
public:
    /// runtimeDirectory becomes the fake's XDG_RUNTIME_DIR, where it looks for PipeWire's socket;
    /// by default an empty one, so that the remotes it hands out are socket pairs.
    FakeCameraPortalProcess(const PrivateBusDaemon &bus, const QStringList &arguments = {},
                            const QString &runtimeDirectory = QString());
    ~FakeCameraPortalProcess();
    FakeCameraPortalProcess(const FakeCameraPortalProcess &) = delete;
    FakeCameraPortalProcess &operator=(const FakeCameraPortalProcess &) = delete;

    /// Whether the fake owns the portal's name and serves it.
    bool waitUntilReady();
    /// The fake's unique name on the bus.
    QString uniqueName() const { return m_uniqueName; }

    /// The calls received so far, of one method or all.
    QList<QJsonObject> calls(const QString &method = QString());
    int count(const QString &method);
    /// The Request path of the last AccessCamera, once the fake made it.
    QString lastHandle();

    bool setOutcome(const QString &outcome);
    bool setPermission(const QString &permission);
    /// Keeps Response signals back, or sends those kept; sent ones have reached the bus when this
    /// returns.
    bool holdResponses(bool hold);

private:
    QDBusMessage control(const QString &method, const QVariantList &arguments = {});

    const PrivateBusDaemon &m_bus;
    QProcess m_process;
    QString m_emptyRuntime;
    QString m_uniqueName;
};
