# Compile settings shared by every Quorvel target, carried by one INTERFACE target.
add_library(quorvel_compile_settings INTERFACE)
add_library(Quorvel::CompileSettings ALIAS quorvel_compile_settings)

target_compile_features(quorvel_compile_settings INTERFACE cxx_std_20)
target_compile_options(quorvel_compile_settings INTERFACE -Wall -Wextra -Wpedantic)
if(QUORVEL_WARNINGS_AS_ERRORS)
    target_compile_options(quorvel_compile_settings INTERFACE -Werror)
endif()
target_compile_definitions(quorvel_compile_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER)

if(QUORVEL_SANITIZE)
    set(_quorvel_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(quorvel_compile_settings INTERFACE ${_quorvel_sanitizers})
    target_link_options(quorvel_compile_settings INTERFACE ${_quorvel_sanitizers})
endif()
