# Desktops that give applications no global shortcuts, offscreen: the Keyboard page's hint and its
# button (with pictures of the page to look at), and GNOME's custom shortcuts written through
# GSettings' memory backend, never the user's dconf database.
quorvel_add_test(tst_KeyboardShortcutHint SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_KeyboardShortcutHint.cpp
    LIBRARIES QuorvelApp QuorvelTestSupport)
target_compile_definitions(tst_KeyboardShortcutHint PRIVATE
    QUORVEL_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")

quorvel_add_test(tst_GnomeCustomShortcut SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_GnomeCustomShortcut.cpp
    LIBRARIES QuorvelApp QuorvelPlatform QuorvelTestSupport PkgConfig::GIO)
# GNOME's own schemas (gnome-settings-daemon-common), compiled into a directory of the build, and no
# others: XDG_DATA_DIRS leads nowhere, so what the machine has installed besides does not count.
# Without the package, the tests that need the schemas skip.
find_program(QUORVEL_GLIB_COMPILE_SCHEMAS glib-compile-schemas)
pkg_get_variable(QUORVEL_GIO_SCHEMAS_DIR gio-2.0 schemasdir)
set(_media_keys_schema "${QUORVEL_GIO_SCHEMAS_DIR}/org.gnome.settings-daemon.plugins.media-keys.gschema.xml")
set(_test_schemas "${CMAKE_CURRENT_BINARY_DIR}/gsettings-schemas")
if(QUORVEL_GLIB_COMPILE_SCHEMAS AND EXISTS "${_media_keys_schema}")
    add_custom_command(OUTPUT "${_test_schemas}/gschemas.compiled"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_test_schemas}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${_media_keys_schema}" "${_test_schemas}/"
        COMMAND "${QUORVEL_GLIB_COMPILE_SCHEMAS}" --strict "${_test_schemas}"
        DEPENDS "${_media_keys_schema}"
        COMMENT "Compiling GNOME's media-keys schemas for the tests"
        VERBATIM)
    add_custom_target(quorvel_test_gsettings_schemas DEPENDS "${_test_schemas}/gschemas.compiled")
    add_dependencies(tst_GnomeCustomShortcut quorvel_test_gsettings_schemas)
endif()
set(_no_data_dirs "${CMAKE_CURRENT_BINARY_DIR}/no-data-dirs")
set_property(TEST tst_GnomeCustomShortcut APPEND PROPERTY ENVIRONMENT
    "GSETTINGS_BACKEND=memory" "GSETTINGS_SCHEMA_DIR=${_test_schemas}" "XDG_DATA_DIRS=${_no_data_dirs}")
# Once more where no schema is to be found: the installer stays away on every desktop.
add_test(NAME tst_GnomeCustomShortcut_withoutSchemas
    COMMAND $<TARGET_FILE:tst_GnomeCustomShortcut> availableOnlyOnGnomeWithTheSchemas)
set_tests_properties(tst_GnomeCustomShortcut_withoutSchemas PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${CMAKE_CURRENT_BINARY_DIR}/home/tst_GnomeCustomShortcut_withoutSchemas;GSETTINGS_BACKEND=memory;XDG_DATA_DIRS=${_no_data_dirs}"
    TIMEOUT 300)
quorvel_use_sanitizer_options(tst_GnomeCustomShortcut_withoutSchemas)
