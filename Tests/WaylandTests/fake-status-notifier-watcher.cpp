// SPDX-License-Identifier: MIT
// A tray's StatusNotifierWatcher on the session bus, for tests: fake-status-notifier-watcher
// [--no-host]. Prints "ready" once it owns the name. Lines on standard input: "host" registers a
// tray host (with --no-host there is none until then), "activate" and "context" click the newest
// item at 100,100 as a left and a right click. Runs until it is killed.
#include "FakeStatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const bool withHost = !QCoreApplication::arguments().contains(QStringLiteral("--no-host"));
    FakeStatusNotifierWatcher watcher(withHost);
    if (!watcher.start()) {
        QTextStream(stderr) << "could not take the StatusNotifierWatcher name" << Qt::endl;
        return 1;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &watcher, [&watcher, &input] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Standard input may be closed from the start (a watcher started in the background).
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QByteArray &line : QByteArray(buffer, int(count)).split('\n')) {
            if (line == "host")
                watcher.registerHost();
            else if (line == "activate")
                watcher.clickNewestItem(QStringLiteral("Activate"), 100, 100);
            else if (line == "context")
                watcher.clickNewestItem(QStringLiteral("ContextMenu"), 100, 100);
        }
    });
    QTextStream(stdout) << "ready" << Qt::endl;
    return QCoreApplication::exec();
}
