# The system-wide shortcut: against the real X server of a private Xvfb, pressed with xdotool, and
# once more on the offscreen platform, where there is no X11 connection to install it on.
pkg_check_modules(QUORVEL_SHORTCUT_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
quorvel_add_test(tst_X11GlobalShortcutManager SOURCES tst_X11GlobalShortcutManager.cpp
    LIBRARIES QuorvelPlatform Qt6::Gui PkgConfig::QUORVEL_SHORTCUT_TEST_XCB DISPLAY)

add_test(NAME tst_X11GlobalShortcutManager_offscreen COMMAND tst_X11GlobalShortcutManager)
set_tests_properties(tst_X11GlobalShortcutManager_offscreen PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DISPLAY=;HOME=${CMAKE_CURRENT_BINARY_DIR}/home/tst_X11GlobalShortcutManager_offscreen"
    TIMEOUT 300)
quorvel_use_sanitizer_options(tst_X11GlobalShortcutManager_offscreen)

# The shortcut's text for the desktops that bind it: a pure function of the shortcut.
quorvel_add_test(tst_ShortcutTrigger SOURCES tst_ShortcutTrigger.cpp LIBRARIES QuorvelPlatform)
