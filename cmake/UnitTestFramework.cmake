# GoogleTest: Debian's library natively; for Windows built from the sources Debian's
# libgtest-dev installs under /usr/src/googletest. Either way GTest::gtest_main and
# gtest_discover_tests(); cross-built tests are listed when ctest runs them, under Wine.
if(CMAKE_CROSSCOMPILING)
    set(TARION2_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: libgtest-dev)")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TARION2_GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    set(TARION2_GTEST_DISCOVERY_MODE PRE_TEST)
else()
    find_package(GTest REQUIRED)
    set(TARION2_GTEST_DISCOVERY_MODE POST_BUILD)
endif()
include(GoogleTest)
