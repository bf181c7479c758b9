// SPDX-License-Identifier: MIT
#include "App/AppCommands.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace AppCommands {

void quit()
{
    // Queued, so that a menu or dialog that asked finishes its own event first. exit(), not quit():
    // quit() first asks every window to close and gives up if one declines, and the preview panel
    // declines, since closing it only hides it. Quitting is never refused.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace AppCommands
