# The application delegate: launch, the shortcut's registration and quit, over fakes, offscreen.
quorvel_add_test(tst_AppDelegate SOURCES tst_AppDelegate.cpp LIBRARIES QuorvelApp QuorvelTestSupport)
