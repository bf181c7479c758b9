# The camera, appearance, privacy and about pages of the settings window, and the addresses they open.
target_sources(QuorvelApp PRIVATE
    Settings/AboutSettingsView.cpp
    Settings/AboutSettingsView.h
    Settings/AppearanceSettingsView.cpp
    Settings/AppearanceSettingsView.h
    Settings/CameraSettingsView.cpp
    Settings/CameraSettingsView.h
    Settings/ElidingComboBox.cpp
    Settings/ElidingComboBox.h
    Settings/ExternalLinks.cpp
    Settings/ExternalLinks.h
    Settings/PrivacySettingsView.cpp
    Settings/PrivacySettingsView.h
)
