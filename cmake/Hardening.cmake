# Hardened programs. On Linux every optimised build without sanitizers (the release, the
# package's and the dev build, which the packaging tests package) takes the hardening flags of
# the Debian release it is built on, read from dpkg-buildflags at configure time, so each
# release gets its own (Debian 13 adds stack clash protection and CET, for one). Only the
# hardening comes along: the flags dpkg-buildflags gives with every hardening feature on, less
# those it gives with none, so its optimisation, debug and path settings stay out.
# The Windows program gets the stack protector, which mingw-w64 links from GCC's libssp.
if(WIN32)
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>")
    add_link_options(-fstack-protector-strong)
    return()
endif()
if(TARION2_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return() # _FORTIFY_SOURCE needs optimisation, and the sanitizers check the same
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (Debian's dpkg-dev) gives the release's hardening flags: "
                        "scripts/setup.sh installs it")
endif()

# Usage: dpkg_buildflags(<variable> <hardening features> <out variable>)
function(dpkg_buildflags name features out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${features}
                            ${DPKG_BUILDFLAGS} --get ${name}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

# Usage: hardening_flags(<variable> <out variable>)
function(hardening_flags name out)
    dpkg_buildflags(${name} +all hardened)
    dpkg_buildflags(${name} -all plain)
    if(plain)
        list(REMOVE_ITEM hardened ${plain})
    endif()
    set(${out} ${hardened} PARENT_SCOPE)
endfunction()

hardening_flags(CPPFLAGS TARION2_HARDENING_CPPFLAGS)
hardening_flags(CFLAGS TARION2_HARDENING_CFLAGS)
hardening_flags(CXXFLAGS TARION2_HARDENING_CXXFLAGS)
hardening_flags(LDFLAGS TARION2_HARDENING_LDFLAGS)
list(JOIN TARION2_HARDENING_CXXFLAGS " " shown_cxxflags)
list(JOIN TARION2_HARDENING_LDFLAGS " " shown_ldflags)
message(STATUS "Hardening (dpkg-buildflags): ${TARION2_HARDENING_CPPFLAGS} ${shown_cxxflags} ${shown_ldflags}")
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${TARION2_HARDENING_CPPFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:C>:${TARION2_HARDENING_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${TARION2_HARDENING_CXXFLAGS}>")
add_link_options(${TARION2_HARDENING_LDFLAGS})
