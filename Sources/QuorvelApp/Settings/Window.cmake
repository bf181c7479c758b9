# The settings window's tabs, and its General and Keyboard pages.
target_sources(QuorvelApp PRIVATE
    Settings/AppSettingsView.cpp
    Settings/AppSettingsView.h
    Settings/GeneralSettingsView.cpp
    Settings/GeneralSettingsView.h
    Settings/KeyboardSettingsView.cpp
    Settings/KeyboardSettingsView.h
)
