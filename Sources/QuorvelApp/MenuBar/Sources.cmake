target_sources(QuorvelApp PRIVATE
    MenuBar/AboutDialog.cpp
    MenuBar/AboutDialog.h
    MenuBar/ApplicationShortcuts.cpp
    MenuBar/ApplicationShortcuts.h
    MenuBar/MenuBarController.cpp
    MenuBar/MenuBarController.h
    MenuBar/PreviewPanel.cpp
    MenuBar/PreviewPanel.h
    MenuBar/PreviewPanelController.cpp
    MenuBar/PreviewPanelController.h
    # The Qt side of the panel's placement; it lives with the panel that it places.
    Utilities/ScreenPositioningQt.cpp
    Utilities/ScreenPositioningQt.h
)
