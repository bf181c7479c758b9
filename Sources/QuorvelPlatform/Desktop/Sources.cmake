target_sources(QuorvelPlatform PRIVATE
    Desktop/DBusSingleInstanceChannel.cpp
    Desktop/DBusSingleInstanceChannel.h
    Desktop/DeviceNodeCameraAuthorization.cpp
    Desktop/DeviceNodeCameraAuthorization.h
    Desktop/GnomeCustomShortcut.cpp
    Desktop/GnomeCustomShortcut.h
    Desktop/QtDesktopWorkspace.cpp
    Desktop/QtDesktopWorkspace.h
    Desktop/StatusNotifierWatcherSignals.cpp
    Desktop/StatusNotifierWatcherSignals.h
    Desktop/TrayHostWatcher.cpp
    Desktop/TrayHostWatcher.h
    Desktop/WindowActivationToken.cpp
    Desktop/WindowActivationToken.h
    Desktop/XkbKeysymNames.cpp
    Desktop/XkbKeysymNames.h
)
