# The preview panel and its controller: offscreen against fakes, and against a real window manager.
quorvel_add_test(tst_PreviewPanelController SOURCES tst_PreviewPanelController.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport)
quorvel_add_test(tst_PreviewPanelX11 SOURCES tst_PreviewPanelX11.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport DISPLAY)
