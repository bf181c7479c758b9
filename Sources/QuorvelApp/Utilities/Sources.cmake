target_sources(QuorvelApp PRIVATE
    Utilities/AppearanceColorScheme.cpp
    Utilities/AppearanceColorScheme.h
    Utilities/ColorContrast.cpp
    Utilities/ColorContrast.h
    Utilities/LinkButton.cpp
    Utilities/LinkButton.h
    Utilities/RoundedFrameShape.cpp
    Utilities/RoundedFrameShape.h
    Utilities/SymbolDrawing.cpp
    Utilities/SymbolDrawing.h
    Utilities/SymbolIcon.cpp
    Utilities/SymbolIcon.h
    Utilities/SymbolIconEngine.cpp
    Utilities/SymbolIconEngine.h
    Utilities/SystemSettingsOpener.cpp
    Utilities/SystemSettingsOpener.h
    Utilities/WindowScreenFit.cpp
    Utilities/WindowScreenFit.h
)
# The own drawings of the symbols, for desktops whose icon theme has no match. One file per symbol
# name used anywhere in the application, found as ":/symbols/<name>.svg".
qt_add_resources(QuorvelApp "symbols"
    PREFIX "/symbols"
    BASE Utilities/Symbols
    FILES
        Utilities/Symbols/aspectratio.svg
        Utilities/Symbols/circle.lefthalf.filled.svg
        Utilities/Symbols/exclamationmark.triangle.svg
        Utilities/Symbols/gearshape.svg
        Utilities/Symbols/hand.raised.svg
        Utilities/Symbols/info.circle.svg
        Utilities/Symbols/keyboard.svg
        Utilities/Symbols/lock.shield.fill.svg
        Utilities/Symbols/lock.shield.svg
        Utilities/Symbols/person.crop.rectangle.svg
        Utilities/Symbols/pin.fill.svg
        Utilities/Symbols/rectangle.lefthalf.inset.filled.arrow.left.svg
        Utilities/Symbols/rectangle.split.3x3.svg
        Utilities/Symbols/slider.horizontal.3.svg
        Utilities/Symbols/video.badge.plus.svg
        Utilities/Symbols/video.fill.svg
        Utilities/Symbols/video.slash.svg
        Utilities/Symbols/video.svg
        Utilities/Symbols/web.camera.svg
        Utilities/Symbols/xmark.svg
)
