# The build-machine tools of src/tools as executable targets: tarion2-embed-pages, and for
# the Windows program tarion2-embed-pixels. A cross build builds them with the build
# machine's compiler in a build of their own (host-tools/), so they run where the build runs.
if(NOT CMAKE_CROSSCOMPILING)
    add_subdirectory(${PROJECT_SOURCE_DIR}/src/tools ${PROJECT_BINARY_DIR}/src/tools)
    return()
endif()

include(ExternalProject)
set(host_tools_dir ${PROJECT_BINARY_DIR}/host-tools)
set(host_tools tarion2-embed-pages tarion2-embed-pixels)
list(TRANSFORM host_tools PREPEND ${host_tools_dir}/ OUTPUT_VARIABLE host_tool_files)
ExternalProject_Add(host-tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/tools
    BINARY_DIR ${host_tools_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON # its own build decides what changed
    BUILD_BYPRODUCTS ${host_tool_files})
foreach(tool IN LISTS host_tools)
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${host_tools_dir}/${tool} CROSSCOMPILING_EMULATOR "")
    add_dependencies(${tool} host-tools)
endforeach()
