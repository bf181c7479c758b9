// SPDX-License-Identifier: MIT
#include "Desktop/WindowActivationToken.h"

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

void WindowActivationToken::runWith(const QString &token, QObject *context, const std::function<void()> &action)
{
    if (token.isEmpty()) {
        action();
        return;
    }
    qputenv(variableName(), token.toUtf8());
    action();
    // Queued after whatever action queued, so it runs once those tasks have shown their windows.
    QMetaObject::invokeMethod(
        context,
        [token] {
            if (qEnvironmentVariable(variableName()) == token)
                qunsetenv(variableName());
        },
        Qt::QueuedConnection);
}

QString WindowActivationToken::takeOfLaunch()
{
    const QString token = qEnvironmentVariable(variableName());
    qunsetenv(variableName());
    return token;
}
