// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QString>
#include <QStringList>

#include <functional>

/// Puts a key combination into the desktop's own keyboard settings, bound to a command: the way to a
/// system-wide shortcut where the desktop offers applications none. Called on the GUI thread only.
class CustomShortcutInstalling
{
public:
    /// The shortcut as the desktop keeps it: a name to list it under, the combination and the
    /// command it runs.
    struct Binding {
        QString name;
        GlobalKeyboardShortcut shortcut;
        /// An absolute path, so that the binding works whatever the desktop's search path.
        QString program;
        QStringList arguments;
    };

    /// What an installation did.
    enum class Result {
        /// A new custom shortcut now runs the command.
        added,
        /// A custom shortcut that ran the command already has the new combination.
        updated,
        /// The desktop's settings could not be changed; they are as they were.
        failed,
    };

    CustomShortcutInstalling() = default;
    virtual ~CustomShortcutInstalling() = default;
    CustomShortcutInstalling(const CustomShortcutInstalling &) = delete;
    CustomShortcutInstalling &operator=(const CustomShortcutInstalling &) = delete;

    /// Whether this desktop keeps custom shortcuts where this can add one. Fixed for the run.
    virtual bool isAvailable() const = 0;
    /// The name under which users know the desktop's keyboard settings ("GNOME Settings").
    virtual QString settingsName() const = 0;
    /// Makes binding one of the desktop's custom shortcuts. A custom shortcut that runs the same
    /// program (by file name) with the same arguments is changed, and only that one; otherwise one is
    /// added, and the user's other shortcuts are left alone. The desktop's settings are read and
    /// written away from the GUI thread; done runs on it afterwards, unless this object is gone.
    virtual void install(const Binding &binding, std::function<void(Result)> done) = 0;
};
