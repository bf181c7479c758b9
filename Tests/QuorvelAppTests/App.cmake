# The application delegate: launch, the shortcut's registration and quit, over fakes, offscreen.
quorvel_add_test(tst_AppDelegate SOURCES tst_AppDelegate.cpp LIBRARIES QuorvelApp QuorvelTestSupport)
# The quit signals, raised in the test process itself.
quorvel_add_test(tst_QuitSignalHandler SOURCES tst_QuitSignalHandler.cpp LIBRARIES QuorvelApp)
