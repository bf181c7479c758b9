// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QObject;

/// XDG activation tokens: proof from the compositor that the user asked this application for a
/// window just now (a shortcut press the portal reports, a launch from a launcher), without which
/// a Wayland compositor may leave a newly shown window behind the others. Qt's Wayland plugin
/// activates the next window it is asked to with the token in XDG_ACTIVATION_TOKEN and then
/// removes the variable.
class WindowActivationToken final
{
public:
    WindowActivationToken() = delete;

    /// Runs action with token offered to the window activations it makes, at once or in tasks it
    /// queues on context's thread. A token that nothing used is withdrawn on a later turn: it is
    /// stale by the next activation, which it would make fail. An empty token runs action alone.
    static void runWith(const QString &token, QObject *context, const std::function<void()> &action);

    /// The token this process was started with (by a launcher), or an empty string; it is taken
    /// out of the environment, for runWith() to offer where it belongs.
    static QString takeOfLaunch();

    /// The environment variable that carries a token.
    static const char *variableName() { return "XDG_ACTIVATION_TOKEN"; }
};
