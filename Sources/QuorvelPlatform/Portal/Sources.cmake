target_sources(QuorvelPlatform PRIVATE
    Portal/PortalGlobalShortcutManager.cpp
    Portal/PortalGlobalShortcutManager.h
)
