// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/CustomShortcutInstalling.h"

#include <QObject>

#include <memory>

class WorkerThreadTaskQueue;

/// GNOME's custom shortcuts, as its Settings app keeps them: the GSettings list
/// org.gnome.settings-daemon.plugins.media-keys custom-keybindings names one path per shortcut, and
/// each path holds the relocatable org.gnome.settings-daemon.plugins.media-keys.custom-keybinding
/// schema with a name, a command and a binding. GNOME's shell grabs the binding and runs the command.
///
/// Lives on the GUI thread; the settings are read and written on a worker thread of its own, which
/// is made on the first installation and joined when this object goes.
class GnomeCustomShortcut final : public QObject, public CustomShortcutInstalling
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GnomeCustomShortcut)

public:
    /// Looks once, here, for GNOME (in XDG_CURRENT_DESKTOP) and for both schemas.
    explicit GnomeCustomShortcut(QObject *parent = nullptr);
    ~GnomeCustomShortcut() override;

    bool isAvailable() const override { return m_available; }
    QString settingsName() const override;
    void install(const Binding &binding, std::function<void(Result)> done) override;

    /// The command as GNOME parses it (shell rules, no shell): each word quoted only where it must be.
    static QString commandLine(const QString &program, const QStringList &arguments);

private:
    bool m_available = false;
    std::unique_ptr<WorkerThreadTaskQueue> m_queue;
};
