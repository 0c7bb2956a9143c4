# Reproducible builds: two builds of the same sources, in any folders, at any time, give the
# same bytes in what ships (the programs, the .deb, the zip, the installer).
#
# TARION2_SOURCE_DATE_EPOCH is the time every package carries: SOURCE_DATE_EPOCH from the
# environment, else the time of the commit the sources are at, else (sources without git, as
# an archive unpacks them) the time of this project's top CMakeLists.txt.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TARION2_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE TARION2_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE git_failed ERROR_QUIET)
        # A new commit configures again, so the packages carry its time.
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(EXISTS "${git_dir}/logs/HEAD")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
        endif()
    endif()
    if(NOT GIT_FOUND OR git_failed)
        file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt TARION2_SOURCE_DATE_EPOCH "%s" UTC)
    endif()
endif()
if(NOT TARION2_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${TARION2_SOURCE_DATE_EPOCH}'")
endif()

# No build folder in what the compiler writes (debug information, file names); GCC applies
# the last map that matches, and the build folder may lie inside the sources.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/>")

# Static libraries without times, owners or modes (GNU ar's deterministic mode).
foreach(language IN ITEMS C CXX)
    set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${language}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# Windows programs and libraries carry no time in their PE header: the linker would write the
# time of the link, and strip (as CPack runs it) SOURCE_DATE_EPOCH, so the release builds are
# stripped as they are linked and the packages ship them as they are.
if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp "$<$<CONFIG:Release>:-s>")
endif()

# Installed folders are rwxr-xr-x whatever the umask, in the packages as on the disk.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every package CPack makes carries that time (cmake/CPackProjectConfig.cmake).
set(CPACK_TARION2_SOURCE_DATE_EPOCH ${TARION2_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)
