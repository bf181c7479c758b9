target_sources(QuorvelPlatform PRIVATE
    Portal/CameraAuthorizationChooser.cpp
    Portal/CameraAuthorizationChooser.h
    Portal/PortalCameraAuthorization.cpp
    Portal/PortalCameraAuthorization.h
    Portal/PortalGlobalShortcutManager.cpp
    Portal/PortalGlobalShortcutManager.h
)
