// SPDX-License-Identifier: MIT
#include "App/AppCommands.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace AppCommands {

void quit()
{
    // Queued, so that a menu or dialog that asked finishes its own event first.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace AppCommands
