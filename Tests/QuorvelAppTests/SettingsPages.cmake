# The camera, appearance, privacy and about pages of the settings window, offscreen, over the test
# environment's fakes; each also renders its pages in both schemes to look at.
foreach(name tst_CameraAppearanceSettings tst_PrivacyAboutSettings)
    quorvel_add_test(${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp LIBRARIES QuorvelApp QuorvelTestSupport)
    target_compile_definitions(${name} PRIVATE QUORVEL_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
endforeach()
