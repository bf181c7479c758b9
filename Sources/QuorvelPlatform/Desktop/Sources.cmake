target_sources(QuorvelPlatform PRIVATE
    Desktop/DBusSingleInstanceChannel.cpp
    Desktop/DBusSingleInstanceChannel.h
    Desktop/DeviceNodeCameraAuthorization.cpp
    Desktop/DeviceNodeCameraAuthorization.h
    Desktop/QtDesktopWorkspace.cpp
    Desktop/QtDesktopWorkspace.h
    Desktop/TrayHostWatcher.cpp
    Desktop/TrayHostWatcher.h
)
