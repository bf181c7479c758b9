// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/SingleInstanceChannel.h"

#include <QObject>
#include <QString>

#include <memory>

class QDBusConnection;

/// One instance per session over the D-Bus session bus: the instance owns the well-known name
/// app.quorvel.Quorvel and serves ShowPreview and TogglePreview at /app/quorvel/Quorvel; a later
/// launch calls one of them and exits. Only processes of the same user reach a session bus.
///
/// Both methods take an a{sv} of platform data as org.freedesktop.Application's methods do: an
/// "activation-token" string there is the later launch's window activation token.
class DBusSingleInstanceChannel final : public QObject, public SingleInstanceChannel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBusSingleInstanceChannel)

public:
    /// serviceName names the instance on the bus; tests give their own, and may send over a
    /// QDBusConnection of theirs by its name.
    explicit DBusSingleInstanceChannel(const QString &serviceName = QStringLiteral("app.quorvel.Quorvel"),
                                       const QString &connectionName = QString(), QObject *parent = nullptr);
    ~DBusSingleInstanceChannel() override;

    Claim claim(std::function<void(Request, const QString &activationToken)> handler) override;
    /// Waits a few seconds at most for the instance to answer: called only by a launch that is about
    /// to exit, before any window exists.
    bool send(Request request, const QString &activationToken = QString()) override;

    static QString objectPath() { return QStringLiteral("/app/quorvel/Quorvel"); }
    static QString interfaceName() { return QStringLiteral("app.quorvel.Quorvel"); }

private:
    class Adaptor;

    QDBusConnection bus() const;

    QString m_serviceName;
    QString m_connectionName;
    std::unique_ptr<Adaptor> m_adaptor;
    bool m_claimed = false;
};
