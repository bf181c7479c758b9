target_sources(QuorvelApp PRIVATE
    Settings/SettingsForm.cpp
    Settings/SettingsForm.h
)
# The window with its tabs and first pages, and the other pages, each listing their own files.
include(Settings/Window.cmake)
include(Settings/Pages.cmake)
