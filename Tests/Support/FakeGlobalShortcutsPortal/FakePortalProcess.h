// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

/// The fake desktop portal (FakeGlobalShortcutsPortal) as a test runs it: started on the test's
/// session bus with the given arguments, driven and read through its control interface, and
/// stopped when this goes. Destroy it after the portal clients of the test, so that it still
/// receives what they send when they go.
class FakePortalProcess final
{
public:
    explicit FakePortalProcess(const QStringList &arguments = {});
    ~FakePortalProcess();
    FakePortalProcess(const FakePortalProcess &) = delete;
    FakePortalProcess &operator=(const FakePortalProcess &) = delete;

    /// Whether the fake owns the portal's name and serves it.
    bool waitUntilReady();

    /// The calls received so far, of one method or all.
    QList<QJsonObject> calls(const QString &method = QString());
    int count(const QString &method);

    /// The path of the session that the last (or the index-th) CreateSession made.
    QString session(qsizetype index = -1);
    /// The shortcut list (id and properties) that each BindShortcuts carried, in order.
    QList<QJsonArray> boundLists();
    /// The preferred trigger of each BindShortcuts, in order; empty where it had none.
    QStringList triggers();
    /// The session each BindShortcuts named, in order.
    QStringList boundSessions();
    QStringList closedSessions();

    bool setBindOutcome(const QString &outcome);
    bool setBindOncePerSession(bool once);
    /// Keeps Response signals back, or sends those kept; sent ones have reached this process's bus
    /// connection when this returns.
    bool holdResponses(bool hold);
    /// Emits Activated, for the application's shortcut unless id names another; the signal has
    /// reached this process's bus connection when this returns.
    bool activate(const QString &session, const QString &id = QStringLiteral("toggle-preview"),
                  const QString &activationToken = QString());

private:
    QDBusMessage control(const QString &method, const QVariantList &arguments = {});

    QProcess m_process;
};
