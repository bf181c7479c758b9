// SPDX-License-Identifier: MIT
// The one place where the concrete parts are made and wired together.
#include "App/AppCommandLine.h"
#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "App/AppTranslations.h"
#include "App/QuitSignalHandler.h"
#include "App/UnexpectedExitGuard.h"
#include "Camera/CameraAuthorizationService.h"
#include "Camera/CameraControlsController.h"
#include "Camera/CameraControlsPlatform.h"
#include "Camera/CameraControlsRouter.h"
#include "Camera/CameraManager.h"
#include "Desktop/DBusSingleInstanceChannel.h"
#include "Desktop/GnomeCustomShortcut.h"
#include "Desktop/QtDesktopWorkspace.h"
#include "Desktop/TrayHostWatcher.h"
#include "Desktop/WindowActivationToken.h"
#include "GStreamer/GStreamerCameraPlatform.h"
#include "PipeWire/PipeWireCameraControls.h"
#include "Portal/CameraAuthorizationChooser.h"
#include "Portal/PortalCameraAuthorization.h"
#include "Portal/PortalGlobalShortcutManager.h"
#include "Services/DevelopmentUpdateProvider.h"
#include "Services/LaunchAtLoginService.h"
#include "Settings/SettingsService.h"
#include "Settings/UserDefaultsStore.h"
#include "Utilities/AppConstants.h"
#include "Utilities/SymbolIcon.h"
#include "Utilities/WorkerThreadTaskQueue.h"
#include "V4l2/V4l2CameraControlsPlatform.h"
#include "X11/X11GlobalShortcutManager.h"
#include "X11/X11WindowSystemIntegration.h"
#include "Xdg/QSettingsUserDefaultsStore.h"
#include "Xdg/XdgAutostartLoginItem.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTextStream>

#include <memory>

#include <malloc.h>

namespace {

/// The allocator's defaults suit a program that stays busy, not one that spends most of its life
/// hidden. Once a picture-sized block has been freed, glibc raises its threshold for mapping blocks
/// of their own to that size, and from then on keeps pictures and what is freed around them in its
/// heaps, out of reach of a trim; a fixed threshold hands every big block back as it is freed. A
/// few arenas are enough for the handful of threads that allocate, and each arena a thread leaves
/// behind keeps its free pages.
void keepHeapSmall()
{
    constexpr int ownMappingFrom = 256 * 1024;
    constexpr int arenas = 2;
    mallopt(M_MMAP_THRESHOLD, ownMappingFrom);
    mallopt(M_ARENA_MAX, arenas);
}

void warn(const QString &text)
{
    QTextStream(stderr) << AppConstants::appName << ": " << text << Qt::endl;
}

/// Whether the desktop runs on Wayland, even where this process itself talks X11 through Xwayland:
/// the compositor then owns the keyboard, and an X11 grab would only see keys pressed in X11 windows.
bool isWaylandSession()
{
    if (QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        return true;
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1StringView("wayland") &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

/// The service behind the system-wide shortcut: the desktop portal on Wayland, where no client may
/// grab keys (it finds out by itself whether the desktop offers global shortcuts); key grabs on X11.
std::unique_ptr<GlobalShortcutManaging> makeShortcutManager()
{
    if (isWaylandSession())
        return std::make_unique<PortalGlobalShortcutManager>();
    return std::make_unique<X11GlobalShortcutManager>();
}

} // namespace

int main(int argc, char *argv[])
{
    keepHeapSmall();
    QCoreApplication::setApplicationName(AppConstants::appName);
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvel.app"));
    // The command line is read before any window system is touched, so that --help and --version
    // work without a display.
    const AppCommandLine commandLine = [&] {
        QCoreApplication probe(argc, argv);
        // Its texts are said in the user's language too.
        AppTranslations::install(probe);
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
    case AppCommandLine::Action::toggle:
        break;
    }
    const bool toggle = commandLine.action() == AppCommandLine::Action::toggle;
    const SingleInstanceChannel::Request request =
        toggle ? SingleInstanceChannel::Request::togglePreview : SingleInstanceChannel::Request::showPreview;

    QApplication application(argc, argv);
    AppTranslations::install(application);
    // A tray utility: no main window, and closing the last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(AppConstants::bundleIdentifier);
    // The installed icon where there is one; a build run from its tree shows the camera symbol.
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(AppConstants::bundleIdentifier, SymbolIcon::icon(AppConstants::menuBarSymbolName)));

    DBusSingleInstanceChannel instanceChannel;
    AppDelegate *delegateForRequests = nullptr;
    const SingleInstanceChannel::Claim claim =
        instanceChannel.claim([&](SingleInstanceChannel::Request later, const QString &activationToken) {
            if (!delegateForRequests)
                return;
            // The later launch's token lets the instance bring the preview forward on Wayland.
            WindowActivationToken::runWith(activationToken, &application,
                                           [&] { delegateForRequests->handleInstanceRequest(later); });
        });
    if (claim == SingleInstanceChannel::Claim::alreadyRunning) {
        if (instanceChannel.send(request, WindowActivationToken::takeOfLaunch()))
            return 0;
        warn(QCoreApplication::translate("main", "Quorvel is already running but did not answer."));
        return 1;
    }

    QSettingsUserDefaultsStore settingsFile;
    UserDefaultsStore store(settingsFile);
    SettingsService settings(store);
    // The desktop portal's camera permission in a sandbox, the device nodes' outside one.
    const CameraAuthorizationChooser authorizationChoice;
    CameraAuthorizationService cameraAuthorization(authorizationChoice.platform());
    GStreamerCameraPlatform cameraPlatform;
    if (PortalCameraAuthorization *portal = authorizationChoice.portal()) {
        // In a sandbox the portal's remote is the only way to the cameras PipeWire shows.
        const auto useRemote = [portal, &cameraPlatform] {
            cameraPlatform.usePipeWireRemote(portal->pipeWireRemoteFd());
        };
        QObject::connect(portal, &PortalCameraAuthorization::pipeWireRemoteChanged, &cameraPlatform, useRemote);
        useRemote();
    }
    CameraManager cameraManager(
        settings, cameraPlatform, cameraAuthorization,
        std::make_unique<WorkerThreadTaskQueue>(AppConstants::bundleIdentifier + QStringLiteral(".camera.session")));
    // A camera's controls on its V4L2 device node, else through its PipeWire node. In a sandbox
    // only the portal's remote reaches PipeWire, and that connection belongs to the picture, so
    // there a camera's controls are reached on its device node or not at all.
    CameraControlsRouter controlsPlatform;
    controlsPlatform.setBackend(CameraControlsAddress::Kind::v4l2Node, std::make_unique<V4l2CameraControlsPlatform>());
    if (!authorizationChoice.portal()) {
        controlsPlatform.setBackend(CameraControlsAddress::Kind::pipeWireNode,
                                    std::make_unique<PipeWireCameraControlsPlatform>());
    }
    // A queue of its own: a slow control never holds up the picture.
    CameraControlsController cameraControls(
        settings, cameraManager, cameraPlatform, cameraAuthorization, controlsPlatform,
        std::make_unique<WorkerThreadTaskQueue>(AppConstants::bundleIdentifier + QStringLiteral(".camera.controls")));
    if (PortalCameraAuthorization *portal = authorizationChoice.portal()) {
        // The portal says when its answer changes (it left the bus, say): no camera stays held
        // until the next camera event.
        QObject::connect(portal, &PortalCameraAuthorization::authorizationStatusChanged, &cameraControls,
                         &CameraControlsController::cameraAccessChanged);
    }
    DevelopmentUpdateProvider updateProvider;
    QtDesktopWorkspace workspace;
    X11WindowSystemIntegration windowSystem;
    TrayHostWatcher trayHostWatcher;
    const std::unique_ptr<GlobalShortcutManaging> shortcutManager = makeShortcutManager();
    XdgAutostartLoginItem loginItems;
    LaunchAtLoginService launchAtLogin(loginItems);

    GnomeCustomShortcut customShortcuts;
    const AppServices services{settings,      cameraAuthorization, cameraManager,   updateProvider,
                               workspace,     windowSystem,        trayHostWatcher, *shortcutManager,
                               launchAtLogin, &customShortcuts,    &cameraControls};
    AppDelegate delegate(services);

    QuitSignalHandler quitSignals;
    QObject::connect(&quitSignals, &QuitSignalHandler::quitRequested, &delegate, &AppDelegate::quit);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });

    // The launcher's token is for the first window this launch shows (the welcome, or the preview
    // of --toggle); kept for a later one it would be stale and spoil that activation.
    WindowActivationToken::runWith(WindowActivationToken::takeOfLaunch(), &application, [&] {
        delegate.applicationDidFinishLaunching();
        if (toggle)
            delegate.handleInstanceRequest(request);
    });
    delegateForRequests = &delegate;

    // What is missing is said once; the application still does all it can without it.
    if (claim == SingleInstanceChannel::Claim::unavailable)
        warn(QCoreApplication::translate("main", "No D-Bus session bus: a second launch cannot reach this one."));
    // Not asked on Wayland: Qt settles on a tray backend at the first question, and an answer given
    // before the tray has started would keep the icon out for the whole run.
    if (settings.showMenuBarIcon() && !trayHostWatcher.iconWaitsForHost() &&
        !QSystemTrayIcon::isSystemTrayAvailable()) {
        warn(QCoreApplication::translate("main", "No system tray was found; run quorvel --toggle to show the "
                                                 "preview. The icon appears when a tray starts."));
    }
    // Said for a registration that failed at once, and again each time a later answer (the portal's,
    // on Wayland) turns out to be a failure.
    const auto reportShortcutError = [&manager = *shortcutManager] {
        if (const std::optional<QString> shortcutError = manager.registrationError()) {
            warn(*shortcutError + QLatin1Char(' ') +
                 QCoreApplication::translate("main", "Run quorvel --toggle to show the preview."));
        }
    };
    reportShortcutError();
    QObject::connect(shortcutManager.get(), &GlobalShortcutManaging::statusChanged, &delegate, reportShortcutError);
    // Said once the first look for cameras is over, which the start does not wait for.
    bool missingCameraSaid = false;
    const auto reportMissingCamera = [&cameraManager, &cameraPlatform, &missingCameraSaid] {
        if (missingCameraSaid || !cameraPlatform.hasListedDevices())
            return;
        missingCameraSaid = true;
        if (cameraManager.devices().isEmpty())
            warn(QCoreApplication::translate("main", "No camera was found."));
    };
    QObject::connect(&cameraManager, &CameraManager::devicesChanged, &delegate, reportMissingCamera);
    reportMissingCamera();
    // Settings that cannot be saved are said by the store, at the start and whenever a write
    // fails anew, and in the settings window.

    // Qt's xcb layer ends the process with exit(1) when the X server goes away, from inside the
    // event loop: the quit sequence never runs, so the guard does what it can of it.
    const UnexpectedExitGuard lastSteps([&delegate] { delegate.applicationWillEndAbruptly(); });
    return QApplication::exec();
}
