// SPDX-License-Identifier: MIT
#include "App/AppCommandLine.h"

#include "Utilities/AppConstants.h"
#include "Utilities/BundleInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

// Turns the argument list into one action plus the text that goes with it: an error, the help, the
// version or nothing. It prints nothing and never exits itself, so acting on the result is left to
// the caller.
QString AppCommandLine::versionText()
{
    const QVariantMap info = BundleInfo::current();
    // The single arg() call fills all three places in one pass, so a percent sign in a bundle
    // value is not taken for a placeholder.
    return QCoreApplication::translate("AppCommandLine", "%1 %2 (build %3)")
        .arg(AppConstants::appName, BundleInfo::stringValue(info, BundleInfo::shortVersionKey, QStringLiteral("1.0")),
             BundleInfo::stringValue(info, BundleInfo::versionKey, QStringLiteral("1")));
}

// The first element must be the program name, because QCommandLineParser skips it.
AppCommandLine AppCommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("AppCommandLine", "A private camera mirror in the system tray."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("AppCommandLine", "Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QCoreApplication::translate("AppCommandLine", "Show the version."));
    const QCommandLineOption toggle(
        QStringLiteral("toggle"),
        QCoreApplication::translate("AppCommandLine", "Show or hide the preview of the running Quorvel."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(toggle);

    // Unlike process(), parse() reports an unknown option by returning false instead of ending the
    // process.
    if (!parser.parse(arguments))
        return {Action::reject, parser.errorText()};
    if (!parser.positionalArguments().isEmpty()) {
        return {Action::reject, QCoreApplication::translate("AppCommandLine", "Unexpected argument: %1")
                                    .arg(parser.positionalArguments().first())};
    }
    // The order of these checks sets precedence: "--toggle --help" gives showHelp, while "--help
    // extra" was already rejected above.
    if (parser.isSet(help))
        return {Action::showHelp, parser.helpText()};
    if (parser.isSet(version))
        return {Action::showVersion, versionText()};
    if (parser.isSet(toggle))
        return {Action::toggle, QString()};
    return {Action::run, QString()};
}
