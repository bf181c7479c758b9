// SPDX-License-Identifier: MIT
#include "App/AppCommandLine.h"
#include "Utilities/AppConstants.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(AppConstants::appName);
    // The command line is read before any window system is touched, so that --help and --version
    // work without a display.
    const AppCommandLine commandLine = [&] {
        const QCoreApplication probe(argc, argv);
        return AppCommandLine::parse(QCoreApplication::arguments());
    }();
    switch (commandLine.action()) {
    case AppCommandLine::Action::showHelp:
    case AppCommandLine::Action::showVersion:
        QTextStream(stdout) << commandLine.text() << Qt::endl;
        return 0;
    case AppCommandLine::Action::reject:
        QTextStream(stderr) << commandLine.text() << Qt::endl;
        return 2;
    case AppCommandLine::Action::run:
        break;
    }

    QTextStream(stderr) << AppCommandLine::versionText() << Qt::endl;
    return 0;
}
