target_sources(QuorvelPlatform PRIVATE
    X11/X11Connection.cpp
    X11/X11Connection.h
    X11/X11GlobalShortcutManager.cpp
    X11/X11GlobalShortcutManager.h
    X11/X11TrayManagerWatch.cpp
    X11/X11TrayManagerWatch.h
    X11/X11WindowSystemIntegration.cpp
    X11/X11WindowSystemIntegration.h
)
