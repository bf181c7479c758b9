# The system-wide shortcut through the desktop portal: on a private session bus, against the fake
# portal of the test support, which the test starts and stops itself.
quorvel_add_test(tst_PortalGlobalShortcutManager SOURCES tst_PortalGlobalShortcutManager.cpp
    LIBRARIES QuorvelPlatform QuorvelFakePortalClient Qt6::DBus SESSION_BUS)
