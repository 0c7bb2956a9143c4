# The Brotli decoder (the program) and encoder (the page compressor and the tests) as the
# targets brotli-decoder and brotli-encoder: Debian's libraries on Linux; for Windows, built
# from Debian's source package, which scripts/setup.sh windows fetches (Debian ships no
# mingw-w64 build of it).
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
    pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
    add_library(brotli-decoder INTERFACE)
    target_link_libraries(brotli-decoder INTERFACE PkgConfig::BROTLI_DEC)
    add_library(brotli-encoder INTERFACE)
    target_link_libraries(brotli-encoder INTERFACE PkgConfig::BROTLI_ENC)
    return()
endif()

set(TARION2_BROTLI_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/brotli
    CACHE PATH "Brotli sources from Debian's source package (scripts/fetch-brotli.sh)")
if(NOT EXISTS ${TARION2_BROTLI_SOURCE_DIR}/c/dec/decode.c)
    message(FATAL_ERROR "No Brotli sources in ${TARION2_BROTLI_SOURCE_DIR}: run scripts/setup.sh windows")
endif()

# Each is built only where something links it: the encoder only for the tests.
function(add_brotli_library name part)
    file(GLOB sources CONFIGURE_DEPENDS ${TARION2_BROTLI_SOURCE_DIR}/c/${part}/*.c)
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources})
    target_include_directories(${name} SYSTEM PUBLIC ${TARION2_BROTLI_SOURCE_DIR}/c/include)
    # Not our code: built as its authors build it, without our warning flags.
    target_compile_options(${name} PRIVATE -w)
    set_target_properties(${name} PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
endfunction()

enable_language(C)
add_brotli_library(brotli-common common)
add_brotli_library(brotli-decoder dec)
add_brotli_library(brotli-encoder enc)
target_link_libraries(brotli-decoder PUBLIC brotli-common)
target_link_libraries(brotli-encoder PUBLIC brotli-common)
