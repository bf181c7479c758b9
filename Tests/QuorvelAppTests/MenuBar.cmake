# The tray icon and its menu: the controller offscreen over fakes, then the real icon in a real
# XEmbed tray (trayer) under a private Xvfb and session bus, clicked with xdotool.
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)

quorvel_add_test(tst_MenuBarController SOURCES tst_MenuBarController.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport Qt6::DBus)
# No session bus at all: the tray watcher's D-Bus half must stay inert, and nothing waits for a bus.
set_property(TEST tst_MenuBarController APPEND PROPERTY ENVIRONMENT
    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quorvel-no-session-bus")

# The test finds the icon's window in the tray through Qt's own X11 connection.
pkg_check_modules(QUORVEL_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
quorvel_add_test(tst_TrayIconX11 SOURCES tst_TrayIconX11.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport Qt6::DBus PkgConfig::QUORVEL_TEST_XCB
    DISPLAY SESSION_BUS)
