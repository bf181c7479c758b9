target_sources(QuorvelPlatform PRIVATE
    Desktop/DBusSingleInstanceChannel.cpp
    Desktop/DBusSingleInstanceChannel.h
    Desktop/DeviceNodeCameraAuthorization.cpp
    Desktop/DeviceNodeCameraAuthorization.h
    Desktop/GnomeCustomShortcut.cpp
    Desktop/GnomeCustomShortcut.h
    Desktop/QtDesktopWorkspace.cpp
    Desktop/QtDesktopWorkspace.h
    Desktop/ShortcutTrigger.cpp
    Desktop/ShortcutTrigger.h
    Desktop/StatusNotifierWatcherSignals.cpp
    Desktop/StatusNotifierWatcherSignals.h
    Desktop/TrayHostWatcher.cpp
    Desktop/TrayHostWatcher.h
    Desktop/WindowActivationToken.cpp
    Desktop/WindowActivationToken.h
)

# Keysym names for the shortcut's triggers.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
target_link_libraries(QuorvelPlatform PRIVATE PkgConfig::XKBCOMMON)
