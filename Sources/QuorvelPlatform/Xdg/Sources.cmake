target_sources(QuorvelPlatform PRIVATE
    Xdg/QSettingsUserDefaultsStore.cpp
    Xdg/QSettingsUserDefaultsStore.h
    Xdg/XdgAutostartLoginItem.cpp
    Xdg/XdgAutostartLoginItem.h
)
