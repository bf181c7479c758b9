# Compile settings shared by every Quorvel target, carried by INTERFACE targets:
#   Quorvel::Warnings         warnings (errors with QUORVEL_WARNINGS_AS_ERRORS) and the Qt safety defines
#   Quorvel::CompileSettings  the above, plus the sanitizers with QUORVEL_SANITIZE
add_library(quorvel_warnings INTERFACE)
add_library(Quorvel::Warnings ALIAS quorvel_warnings)
target_compile_features(quorvel_warnings INTERFACE cxx_std_20)
target_compile_options(quorvel_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUORVEL_WARNINGS_AS_ERRORS)
    target_compile_options(quorvel_warnings INTERFACE -Werror)
endif()
target_compile_definitions(quorvel_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER)

add_library(quorvel_compile_settings INTERFACE)
add_library(Quorvel::CompileSettings ALIAS quorvel_compile_settings)
target_link_libraries(quorvel_compile_settings INTERFACE quorvel_warnings)
if(QUORVEL_SANITIZE)
    set(_quorvel_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_compile_options(quorvel_compile_settings INTERFACE ${_quorvel_sanitizers})
    target_link_options(quorvel_compile_settings INTERFACE ${_quorvel_sanitizers})
endif()
