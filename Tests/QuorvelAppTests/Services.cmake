# The launch-at-login service's states over a scripted login-item record.
quorvel_add_test(tst_LaunchAtLoginService SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_LaunchAtLoginService.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)
