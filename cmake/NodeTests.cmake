# add_node_test(NAME <name> FILES <test files...> LABELS <labels...> [DISPLAY] [TIMEOUT <s>])
# Registers a Node test-runner suite with ctest. DISPLAY runs it under its own Xvfb server.
# The suites find the build through TARION2_BUILD_DIR (laid out as installed: TARION2_BINDIR,
# TARION2_LIBDIR), the sources through TARION2_SOURCE_DIR and the program's identity through
# TARION2_APP_ID and TARION2_VERSION. The same settings are written to node-tests.env in the
# build folder for the scripts that use the suites' helpers outside ctest (bench/).
find_program(NODE_EXECUTABLE node REQUIRED)

set(TARION2_NODE_ENVIRONMENT
    "TARION2_BUILD_DIR=${PROJECT_BINARY_DIR}"
    "TARION2_BINDIR=${CMAKE_INSTALL_BINDIR}"
    "TARION2_LIBDIR=${CMAKE_INSTALL_LIBDIR}"
    "TARION2_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "TARION2_APP_ID=${TARION2_APP_ID}"
    "TARION2_VERSION=${PROJECT_VERSION}")
list(JOIN TARION2_NODE_ENVIRONMENT "\n" node_environment_lines)
file(WRITE ${PROJECT_BINARY_DIR}/node-tests.env "${node_environment_lines}\n")

function(add_node_test)
    cmake_parse_arguments(ARG "DISPLAY" "NAME;TIMEOUT" "FILES;LABELS" ${ARGN})
    set(command ${NODE_EXECUTABLE} --test --test-reporter=spec ${ARG_FILES})
    if(ARG_DISPLAY)
        find_program(XVFB_RUN xvfb-run REQUIRED)
        # -noreset: by default the server resets whenever its last client leaves and drops
        # whoever connects meanwhile, e.g. the program starting while a probe disconnects.
        set(command ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" ${command})
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${command} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES
        LABELS "${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${TARION2_NODE_ENVIRONMENT}")
endfunction()
