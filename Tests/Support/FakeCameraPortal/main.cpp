// SPDX-License-Identifier: MIT
// A stand-in for the desktop portal's Camera interface on a private session bus. Prints "ready"
// and its unique bus name once it owns the portal's name; ends when terminated or when its
// standard input closes, so that it never outlives a test that crashed.
#include "FakeCameraPortal.h"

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
    const QCommandLineOption withoutCamera(QStringLiteral("without-camera"),
                                           QStringLiteral("Serve the portal's object without the Camera interface."));
    const QCommandLineOption noCameraPresent(QStringLiteral("no-camera-present"),
                                             QStringLiteral("Report IsCameraPresent as false."));
    const QCommandLineOption permission(QStringLiteral("permission"),
                                        QStringLiteral("The stored permission: yes, no or unset."),
                                        QStringLiteral("value"), QStringLiteral("unset"));
    parser.addOptions({withoutCamera, noCameraPresent, permission});
    parser.addHelpOption();
    parser.process(application);

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeCameraPortal portal(bus, !parser.isSet(withoutCamera), !parser.isSet(noCameraPresent),
                            parser.value(permission));
    if (!bus.registerVirtualObject(FakeCameraPortal::objectPath(), &portal, QDBusConnection::SubPath) ||
        !bus.registerService(FakeCameraPortal::serviceName())) {
        QTextStream(stderr) << "Could not serve " << FakeCameraPortal::serviceName() << ": "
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
    QTextStream(stdout) << "ready " << bus.baseService() << Qt::endl;
    return QCoreApplication::exec();
}
