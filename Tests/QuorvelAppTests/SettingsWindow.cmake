# The settings window, its tabs and the General and Keyboard pages, offscreen over a whole test
# environment; and pictures of every tab, in both schemes, to look at.
quorvel_add_test(tst_GeneralKeyboardSettings SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_GeneralKeyboardSettings.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)
quorvel_add_test(tst_SettingsWindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_SettingsWindow.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)
target_compile_definitions(tst_SettingsWindow PRIVATE QUORVEL_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
