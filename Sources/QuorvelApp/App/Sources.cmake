target_sources(QuorvelApp PRIVATE
    App/AppCommandLine.cpp
    App/AppCommandLine.h
    App/AppCommands.cpp
    App/AppCommands.h
    App/AppDelegate.cpp
    App/AppDelegate.h
    App/AppEnvironment.h
    App/AppTranslations.cpp
    App/AppTranslations.h
    App/QuitSignalHandler.cpp
    App/QuitSignalHandler.h
    App/SettingsWindowController.cpp
    App/SettingsWindowController.h
    App/UnexpectedExitGuard.cpp
    App/UnexpectedExitGuard.h
)
