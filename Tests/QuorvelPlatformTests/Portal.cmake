# The system-wide shortcut through the desktop portal: on a private session bus, against the fake
# portal of the test support, which the test starts and stops itself.
quorvel_add_test(tst_PortalGlobalShortcutManager SOURCES tst_PortalGlobalShortcutManager.cpp
    LIBRARIES QuorvelPlatform QuorvelFakePortalClient QuorvelFakeCameraPortalClient Qt6::DBus SESSION_BUS)

# Camera permission through the desktop portal, and the choice between it and the device nodes: on
# a bus daemon of the test's own, against the fake camera portal of the test support.
quorvel_add_test(tst_PortalCameraAuthorization SOURCES tst_PortalCameraAuthorization.cpp
    LIBRARIES QuorvelPlatform QuorvelFakeCameraPortalClient QuorvelTestSupport Qt6::DBus PkgConfig::GIO)
quorvel_add_test(tst_CameraAuthorizationChooser SOURCES tst_CameraAuthorizationChooser.cpp
    LIBRARIES QuorvelPlatform QuorvelFakeCameraPortalClient Qt6::DBus)
