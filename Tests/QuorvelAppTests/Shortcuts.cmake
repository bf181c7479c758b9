# The shortcut recorder, offscreen: recording from key presses, focus, and pictures of it to look at.
quorvel_add_test(tst_ShortcutRecorderView SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ShortcutRecorderView.cpp
    LIBRARIES QuorvelApp)
target_compile_definitions(tst_ShortcutRecorderView PRIVATE
    QUORVEL_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
# The pictures again at twice the pixel density.
add_test(NAME tst_ShortcutRecorderView_2x COMMAND $<TARGET_FILE:tst_ShortcutRecorderView> writesScreenshots)
set_tests_properties(tst_ShortcutRecorderView_2x PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;HOME=${CMAKE_CURRENT_BINARY_DIR}/home/tst_ShortcutRecorderView_2x"
    TIMEOUT 300)
quorvel_use_sanitizer_options(tst_ShortcutRecorderView_2x)
# The recorder on the keyboard page with the real X11 shortcut grab, keys and clicks from xdotool.
quorvel_add_test(tst_ShortcutRecorderX11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_ShortcutRecorderX11.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport DISPLAY)
