# One instance per session over the session bus, and the activation tokens its requests carry.
find_package(Qt6 6.4 REQUIRED COMPONENTS Concurrent)
quorvel_add_test(tst_DBusSingleInstanceChannel SOURCES tst_DBusSingleInstanceChannel.cpp
    LIBRARIES QuorvelPlatform Qt6::DBus Qt6::Concurrent SESSION_BUS)
quorvel_add_test(tst_WindowActivationToken SOURCES tst_WindowActivationToken.cpp LIBRARIES QuorvelPlatform)
