# Run by cpack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS). CPack gives the
# package's three members (debian-binary, control.tar.gz, data.tar.gz) the modes of the files
# it wrote them from, so the umask of the build would show in the package; they become 0644,
# as dpkg-deb writes them. An ar member header is 60 ASCII bytes: the mode is the 8 bytes at
# offset 40, the size the 10 bytes at offset 48; the member follows, padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    file(READ ${package} magic LIMIT 8)
    if(NOT magic STREQUAL "!<arch>\n")
        message(FATAL_ERROR "${package} is not an ar archive")
    endif()
    file(SIZE ${package} package_size)
    set(header_at 8)
    while(header_at LESS package_size)
        file(READ ${package} header OFFSET ${header_at} LIMIT 60)
        string(SUBSTRING "${header}" 48 10 member_size)
        string(STRIP "${member_size}" member_size)
        if(NOT member_size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${package}: no ar member header at byte ${header_at}")
        endif()
        math(EXPR mode_at "${header_at} + 40")
        execute_process(COMMAND printf "%-8s" 100644
                        COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
                        COMMAND_ERROR_IS_FATAL ANY)
        math(EXPR header_at "${header_at} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
endforeach()
