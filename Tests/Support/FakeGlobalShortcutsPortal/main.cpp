// SPDX-License-Identifier: MIT
// A stand-in for the desktop portal's GlobalShortcuts interface on a private session bus. Prints
// "ready" once it owns the portal's name; ends when terminated or when its standard input closes,
// so that it never outlives a test that crashed.
#include "FakeGlobalShortcutsPortal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusError>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption withoutInterface(
        QStringLiteral("without-global-shortcuts"),
        QStringLiteral("Serve the portal's object without the GlobalShortcuts interface."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("The interface's version property; 0 leaves it out."),
                                     QStringLiteral("number"), QStringLiteral("1"));
    parser.addOptions({withoutInterface, version});
    parser.addHelpOption();
    parser.process(application);

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeGlobalShortcutsPortal portal(bus, !parser.isSet(withoutInterface), parser.value(version).toUInt());
    if (!bus.registerVirtualObject(FakeGlobalShortcutsPortal::objectPath(), &portal, QDBusConnection::SubPath) ||
        !bus.registerService(FakeGlobalShortcutsPortal::serviceName())) {
        QTextStream(stderr) << "Could not serve " << FakeGlobalShortcutsPortal::serviceName() << ": "
                            << bus.lastError().message() << Qt::endl;
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QTextStream(stdout) << "ready" << Qt::endl;
    return QCoreApplication::exec();
}
