# The XDG autostart entry on real files in temporary directories, checked with the desktop's own
# validator and launcher, and the launch-at-login service over it.
quorvel_add_test(tst_XdgAutostartLoginItem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_XdgAutostartLoginItem.cpp
    LIBRARIES QuorvelPlatform QuorvelApp)
