# The first-run window: its pages, buttons and keys, the delegate's launch step, and pictures of
# every page in both schemes to look at.
quorvel_add_test(tst_Onboarding SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_Onboarding.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)
target_compile_definitions(tst_Onboarding PRIVATE QUORVEL_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")

# The onboarding's "Allow Camera Access" and the panel's through the desktop portal's camera
# permission, against the fake camera portal on a bus daemon of the test's own.
quorvel_add_test(tst_PortalCameraPermission SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PortalCameraPermission.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport QuorvelFakeCameraPortalClient Qt6::DBus)
