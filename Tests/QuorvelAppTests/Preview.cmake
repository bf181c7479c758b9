# The preview panel's content: the preview view, its control bar, the status contents and the
# utilities they draw with.
quorvel_add_test(tst_PreviewView SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PreviewView.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)

# Pictures of the content in every state, to look at: at the normal pixel density, and again at
# twice that.
quorvel_add_test(tst_PreviewScreenshots SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PreviewScreenshots.cpp
    LIBRARIES QuorvelApp QuorvelAppTestSupport QuorvelTestSupport)
target_compile_definitions(tst_PreviewScreenshots PRIVATE
    QUORVEL_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
add_test(NAME tst_PreviewScreenshots_2x COMMAND $<TARGET_FILE:tst_PreviewScreenshots>)
set_tests_properties(tst_PreviewScreenshots_2x PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2;HOME=${CMAKE_CURRENT_BINARY_DIR}/home/tst_PreviewScreenshots_2x"
    TIMEOUT 300)
if(COMMAND quorvel_use_sanitizer_options)
    quorvel_use_sanitizer_options(tst_PreviewScreenshots_2x)
endif()
quorvel_add_test(tst_PreviewControlsView SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PreviewControlsView.cpp
    LIBRARIES QuorvelApp QuorvelAppTestSupport QuorvelTestSupport)
# The framing guides' geometry and the overlay that draws them.
quorvel_add_test(tst_FramingGuides SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_FramingGuides.cpp LIBRARIES QuorvelApp)
quorvel_add_test(tst_StatusViews SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_StatusViews.cpp LIBRARIES QuorvelApp)
quorvel_add_test(tst_PreviewUtilities SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PreviewUtilities.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)
# The frame shape and hairline that the preview's pieces draw, at more densities than the pictures
# of the preview are taken at.
quorvel_add_test(tst_RoundedFrameShape SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_RoundedFrameShape.cpp LIBRARIES QuorvelApp)
# The picture controls beside the preview over a scripted model, in a real panel, and the
# lighting hint that points at them.
quorvel_add_test(tst_CameraControlsPopover SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_CameraControlsPopover.cpp
    LIBRARIES QuorvelApp QuorvelAppTestSupport QuorvelTestSupport)
