// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

/// What the command line asks of this process. Parsed before any window system is touched, so that
/// --help and --version work without a display.
class AppCommandLine final
{
public:
    enum class Action {
        /// Start the application (or show the running one's preview).
        run,
        /// Toggle the preview of the running application (or start it, showing the preview).
        toggle,
        showHelp,
        showVersion,
        /// The arguments are wrong; errorText says why.
        reject,
    };

    /// arguments as the process received them, the program name first.
    static AppCommandLine parse(const QStringList &arguments);

    Action action() const { return m_action; }
    /// The text to print for showHelp, showVersion and reject.
    const QString &text() const { return m_text; }

    /// "Quorvel 0.1.0 (build 12)".
    static QString versionText();

private:
    AppCommandLine(Action action, const QString &text) : m_action(action), m_text(text) {}

    Action m_action;
    QString m_text;
};
