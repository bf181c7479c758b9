// SPDX-License-Identifier: MIT
#pragma once

#include "App/AppEnvironment.h"
#include "Camera/CameraManager.h"
#include "Services/DevelopmentUpdateProvider.h"
#include "Services/LaunchAtLoginService.h"
#include "Services/LoginItemService.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalShortcutManaging.h"
#include "Utilities/DesktopWorkspace.h"
#include "Utilities/TrayHostWatching.h"
#include "Utilities/WindowSystemIntegration.h"

#include "FakeCameraAuthorization.h"
#include "FakeCameraPlatform.h"
#include "ManualTaskQueue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QMetaMethod>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

/// A desktop that records what it was asked to open or start, and fails where the test says.
class RecordingDesktopWorkspace final : public DesktopWorkspace
{
public:
    bool openURL(const QUrl &url) override
    {
        openedURLs.append(url);
        return !failsToOpenURLs;
    }

    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        const QStringList commandLine = QStringList{program} + arguments;
        startRequests.append(commandLine);
        return !failingCommandLines.contains(commandLine) && !failingPrograms.contains(program);
    }

    QString currentDesktop() const override { return desktop; }

    /// Every program start asked for, as program followed by its arguments, failed ones included.
    QList<QStringList> startRequests;
    QList<QUrl> openedURLs;

    /// Starting exactly this program with exactly these arguments fails.
    QList<QStringList> failingCommandLines;
    /// Starting this program fails, whatever its arguments.
    QStringList failingPrograms;
    bool failsToOpenURLs = false;
    /// The session's desktop, as XDG_CURRENT_DESKTOP would name it.
    QString desktop = QStringLiteral("GNOME");
};

/// A window system that records its calls ("keepAbove 42 true", "allWorkspaces 42") and answers
/// what the test says.
class RecordingWindowSystemIntegration final : public WindowSystemIntegration
{
public:
    bool setKeepAbove(quintptr windowId, bool above) override
    {
        calls.append(QStringLiteral("keepAbove %1 %2")
                         .arg(windowId)
                         .arg(above ? QStringLiteral("true") : QStringLiteral("false")));
        return keepAboveSucceeds;
    }

    bool setOnAllWorkspaces(quintptr windowId) override
    {
        calls.append(QStringLiteral("allWorkspaces %1").arg(windowId));
        return allWorkspacesSucceeds;
    }

    /// As the platform the test runs on would answer.
    bool recreatesHiddenWindows() const override
    {
        return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
    }

    QStringList calls;
    bool keepAboveSucceeds = true;
    bool allWorkspacesSucceeds = true;
};

/// A tray-host watcher that the test makes announce a host.
class FakeTrayHostWatching final : public TrayHostWatching
{
public:
    bool iconWaitsForHost() const override { return waitsForHost; }

    /// Whether the icon must wait for a host, as on Wayland.
    bool waitsForHost = false;

    /// Whether anyone listens for hosts.
    bool hasHandler() const { return isSignalConnected(QMetaMethod::fromSignal(&TrayHostWatching::hostAppeared)); }
    /// Announces a host, as the watcher does when a tray host appears.
    void announceHost() { Q_EMIT hostAppeared(); }
};

/// A shortcut manager that records its calls ("register Ctrl + Alt + Super + K", "unregister"), keeps
/// the latest handler for the test to fire, and refuses registrations when the test says. Its
/// desktop may have no shortcut service, from the start or once the test says it answered so.
class RecordingShortcutManager final : public GlobalShortcutManaging
{
public:
    std::optional<QString> registrationError() const override { return m_error; }
    bool isServiceAvailable() const override { return serviceAvailable; }

    void registerShortcut(const GlobalKeyboardShortcut &shortcut, std::function<void()> handler) override
    {
        calls.append(QStringLiteral("register ") + shortcut.displayString());
        m_handler = std::move(handler);
        m_error.reset();
        registered.reset();
        if (refuses)
            m_error = QStringLiteral("Could not register ") + shortcut.displayString() +
                      QStringLiteral(". Try a different shortcut.");
        else
            registered = shortcut;
    }

    void unregister() override
    {
        calls.append(QStringLiteral("unregister"));
        registered.reset();
    }

    /// Presses the registered shortcut: the handler runs as the platform would run it.
    bool press()
    {
        if (!registered || !m_handler)
            return false;
        m_handler();
        return true;
    }

    /// The desktop's service answers late: it has global shortcuts for applications or not.
    void answerService(bool available)
    {
        serviceAvailable = available;
        Q_EMIT statusChanged();
    }

    bool hasStatusHandler() const
    {
        return isSignalConnected(QMetaMethod::fromSignal(&GlobalShortcutManaging::statusChanged));
    }

    QStringList calls;
    std::optional<GlobalKeyboardShortcut> registered;
    bool refuses = false;
    bool serviceAvailable = true;

private:
    std::function<void()> m_handler;
    std::optional<QString> m_error;
};

/// A login-item record in memory, whose changes fail when the test says.
class FakeLoginItemService final : public LoginItemService
{
public:
    LoginItemStatus status() const override { return currentStatus; }

    bool registerItem() override
    {
        calls.append(QStringLiteral("register"));
        if (registerFails)
            return false;
        currentStatus = statusAfterRegister;
        return true;
    }

    bool unregisterItem() override
    {
        calls.append(QStringLiteral("unregister"));
        if (unregisterFails)
            return false;
        currentStatus = LoginItemStatus::notRegistered;
        return true;
    }

    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    /// What the desktop records once registered: enabled, or waiting for the user's approval.
    LoginItemStatus statusAfterRegister = LoginItemStatus::enabled;
    bool registerFails = false;
    bool unregisterFails = false;
    QStringList calls;
};

/// The application's actions as a test sees them: each call is recorded ("showSettings", "quit",
/// "configureShortcut", "showPreview").
class RecordingAppActions final : public AppActions
{
public:
    void showSettings() override { calls.append(QStringLiteral("showSettings")); }
    void quit() override { calls.append(QStringLiteral("quit")); }
    void configureShortcut() override { calls.append(QStringLiteral("configureShortcut")); }
    void showPreview() override { calls.append(QStringLiteral("showPreview")); }

    QStringList calls;
};

/// A whole application environment over fakes and real services: settings in memory, a real
/// camera manager over the fake camera platform and authorization, its session work on a queue
/// that runs only when the test says, and recording desktop services. Build it before any view.
struct AppTestEnvironment {
    /// The platform lists devices, and the user's permission is permission, from the start: the
    /// manager builds its camera list in its constructor.
    explicit AppTestEnvironment(const QList<CameraDevice> &devices = {},
                                CameraPermissionState permission = CameraPermissionState::authorized)
        : cameraManager(makeCameraManager(devices, permission)),
          services{settings,     cameraAuthorization, *cameraManager,  updateProvider, workspace,
                   windowSystem, trayHostWatcher,     shortcutManager, launchAtLogin},
          environment{services, actions}
    {}

    AppTestEnvironment(const AppTestEnvironment &) = delete;
    AppTestEnvironment &operator=(const AppTestEnvironment &) = delete;

    /// Runs the queued session work and applies its results, until nothing is left to do.
    void settle()
    {
        do {
            sessionQueue->runAll();
            QCoreApplication::sendPostedEvents();
        } while (sessionQueue->pendingCount() > 0);
    }

    CameraManager &manager() { return *cameraManager; }

    /// Walks the manager into kind the way the application gets there, and leaves it there. Every
    /// kind but noDevice needs a camera listed (failed makes the first one fail to start); noDevice
    /// needs none. discoveringDevices is only ever passed through, so it cannot be held. False when
    /// the manager did not end up in kind.
    bool holdIn(CameraSessionState::Kind kind)
    {
        using Kind = CameraSessionState::Kind;
        CameraManager &camera = manager();
        const QString firstID = camera.devices().isEmpty() ? QString() : camera.devices().first().id;
        switch (kind) {
        case Kind::idle:
        case Kind::noDevice:
        case Kind::discoveringDevices:
            camera.refreshDevices();
            break;
        case Kind::requestingPermission:
        case Kind::permissionDenied:
        case Kind::permissionRestricted:
            cameraAuthorization.setState(kind == Kind::requestingPermission ? CameraPermissionState::notDetermined
                                         : kind == Kind::permissionDenied   ? CameraPermissionState::denied
                                                                            : CameraPermissionState::restricted);
            camera.start();
            break;
        case Kind::starting:
            camera.start();
            break;
        case Kind::running:
        case Kind::switchingDevice:
        case Kind::stopping:
            camera.start();
            settle();
            if (kind == Kind::switchingDevice)
                camera.switchCamera(firstID);
            else if (kind == Kind::stopping)
                camera.stop();
            break;
        case Kind::failed:
            cameraPlatform.failStartRunning(firstID, QStringLiteral("Device or resource busy"));
            camera.start();
            settle();
            break;
        }
        return camera.state().kind() == kind;
    }

    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    FakeCameraPlatform cameraPlatform;
    FakeCameraAuthorization cameraAuthorization;
    /// Owned by the manager.
    ManualTaskQueue *sessionQueue = nullptr;
    std::unique_ptr<CameraManager> cameraManager;
    DevelopmentUpdateProvider updateProvider;
    RecordingDesktopWorkspace workspace;
    RecordingWindowSystemIntegration windowSystem;
    FakeTrayHostWatching trayHostWatcher;
    RecordingShortcutManager shortcutManager;
    FakeLoginItemService loginItems;
    LaunchAtLoginService launchAtLogin{loginItems};
    /// The parts, for a delegate of the test's own, which then hands out its own actions.
    AppServices services;
    /// What a view under test calls, where no delegate is made.
    RecordingAppActions actions;
    AppEnvironment environment;

private:
    std::unique_ptr<CameraManager> makeCameraManager(const QList<CameraDevice> &devices,
                                                     CameraPermissionState permission)
    {
        cameraPlatform.setDevices(devices);
        cameraAuthorization.setState(permission);
        auto queue = std::make_unique<ManualTaskQueue>();
        sessionQueue = queue.get();
        return std::make_unique<CameraManager>(settings, cameraPlatform, cameraAuthorization, std::move(queue));
    }
};
