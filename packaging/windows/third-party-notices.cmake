# Writes THIRD-PARTY-NOTICES.txt from what tarion2.exe really contains: every object file and
# every static library that gave it a member, as the linker's map of the program names them.
# Each belongs to the program itself (its objects and the build's tarion2-* libraries) or to a
# component below, listed with its version, the files of it that were linked and its licence;
# a file of no known component stops the build, named, so that nothing is linked in without
# its notice.
# Usage: cmake -D MAP=<linker map> -D BUILD_DIR=<the folder the link ran in> -D OUTPUT=<notices file>
#              -D BROTLI_SOURCE_DIR=<dir> -D PROGRAM=<name> -D VERSION=<version> -P third-party-notices.cmake

cmake_minimum_required(VERSION 3.25)

# The components, each "name|the Debian packages its files come from|what it is". Their licences
# are the copyright files of those packages, which name every licence of the package's files.
set(debian_components
    "The mingw-w64 runtime|mingw-w64-x86-64-dev|The C run-time start-up code, mingw-w64's additions to the C library, winpthreads (POSIX threads) and the import libraries of Windows' own DLLs"
    "GCC's runtime libraries|gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix|Libgcc, libgcc_eh, libstdc++ and libssp (the stack protector), with GCC's start-up objects (crtbegin.o, crtend.o), under GPL 3 with the GCC Runtime Library Exception")
# Brotli's decoder, built by this build from Debian's source package (cmake/Brotli.cmake).
set(brotli_libraries libbrotli-common.a libbrotli-decoder.a)

foreach(setting IN ITEMS MAP BUILD_DIR OUTPUT BROTLI_SOURCE_DIR PROGRAM VERSION)
    if(NOT DEFINED ${setting})
        message(FATAL_ERROR "third-party-notices.cmake: ${setting} is not set")
    endif()
endforeach()
cmake_path(GET OUTPUT PARENT_PATH output_dir)

# What the program contains: the object files loaded and the archives that gave a member.
file(STRINGS ${MAP} loaded REGEX "^LOAD ")
list(TRANSFORM loaded REPLACE "^LOAD " "")
list(FILTER loaded INCLUDE REGEX "\\.(o|obj|res)$")
file(STRINGS ${MAP} members REGEX "^[^ \t(][^(]*\\.a\\(")
list(TRANSFORM members REPLACE "^([^(]*\\.a)\\(.*" "\\1")
set(linked ${loaded} ${members})
list(REMOVE_DUPLICATES linked)
if(NOT linked)
    message(FATAL_ERROR "third-party-notices.cmake: no linked files in ${MAP}")
endif()

# The files of the build itself are the program's own or Brotli's; every other is a Debian
# package's.
set(system_files)
set(brotli_linked)
foreach(file IN LISTS linked)
    cmake_path(GET file FILENAME name)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${BUILD_DIR} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX BUILD_DIR "${path}" NORMALIZE in_build)
    if(in_build)
        if(file MATCHES "(^|/)CMakeFiles/tarion2\\.dir/" OR name MATCHES "^libtarion2-.*\\.a$")
            continue()
        elseif(name IN_LIST brotli_libraries)
            list(APPEND brotli_linked ${name})
            continue()
        endif()
        message(FATAL_ERROR "${PROGRAM}.exe links ${file}, a library of this build that THIRD-PARTY-NOTICES.txt has "
                            "no notice for: add its component to packaging/windows/third-party-notices.cmake")
    endif()
    file(REAL_PATH ${file} real)
    list(APPEND system_files ${real})
endforeach()
list(REMOVE_DUPLICATES system_files)

# The Debian package of each system file.
# dpkg-query fails for files of no package, which are reported below.
execute_process(COMMAND dpkg-query --search ${system_files} OUTPUT_VARIABLE owners ERROR_QUIET)
string(REPLACE "\n" ";" owners "${owners}")
foreach(line IN LISTS owners)
    if(NOT line MATCHES "^diversion " AND line MATCHES "^(.+): (/.*)$")
        string(SHA1 key "${CMAKE_MATCH_2}")
        # The first package, without its architecture: a file of two (multi-arch) is the same.
        string(REGEX REPLACE "[:,].*" "" package_of_${key} "${CMAKE_MATCH_1}")
    endif()
endforeach()

# Usage: add_section(<title> <description> <variable: the files linked>)
function(add_section title description files_variable)
    list(JOIN ${files_variable} ", " file_list)
    set(sections "${sections}${rule}${title}\n${description}\nLinked into ${PROGRAM}.exe: ${file_list}\n" PARENT_SCOPE)
endfunction()
# Usage: add_licence(<variable: its text>), after the section's add_section
function(add_licence text_variable)
    set(sections "${sections}${thin_rule}${${text_variable}}\n" PARENT_SCOPE)
endfunction()
string(REPEAT "=" 76 rule)
string(REPEAT "-" 76 thin_rule)
string(APPEND rule "\n")
string(APPEND thin_rule "\n")
set(sections)

if(brotli_linked)
    file(READ ${BROTLI_SOURCE_DIR}/.debian-version debian_version)
    string(STRIP "${debian_version}" debian_version)
    string(REGEX REPLACE "-[^-]*$" "" upstream_version "${debian_version}")
    file(READ ${BROTLI_SOURCE_DIR}/LICENSE text)
    list(SORT brotli_linked)
    add_section("Brotli ${upstream_version} (Debian's source package brotli ${debian_version})"
                "Its decoder, which expands the editor page built into the program." brotli_linked)
    add_licence(text)
endif()

set(claimed)
foreach(component IN LISTS debian_components)
    string(REPLACE "|" ";" component "${component}")
    list(GET component 0 title)
    list(GET component 1 packages)
    list(GET component 2 description)
    string(REPLACE " " ";" packages "${packages}")
    set(files)
    set(used_packages)
    foreach(file IN LISTS system_files)
        string(SHA1 key "${file}")
        if(DEFINED package_of_${key} AND package_of_${key} IN_LIST packages)
            cmake_path(GET file FILENAME name)
            list(APPEND files ${name})
            list(APPEND used_packages ${package_of_${key}})
            list(APPEND claimed ${file})
        endif()
    endforeach()
    if(NOT files)
        continue()
    endif()
    list(SORT files)
    list(REMOVE_DUPLICATES used_packages)
    set(versions)
    foreach(package IN LISTS used_packages)
        execute_process(COMMAND dpkg-query --show --showformat=\${Version} ${package}
                        OUTPUT_VARIABLE version COMMAND_ERROR_IS_FATAL ANY)
        list(APPEND versions "${package} ${version}")
    endforeach()
    list(JOIN versions ", " versions)
    add_section("${title} (from Debian: ${versions})" "${description}." files)
    # The packages' copyright files, each text once (those of one source package are alike).
    set(hashes)
    foreach(package IN LISTS used_packages)
        set(copyright /usr/share/doc/${package}/copyright)
        if(NOT EXISTS ${copyright})
            message(FATAL_ERROR "third-party-notices.cmake: ${copyright}, the licence of ${title}, is missing")
        endif()
        file(READ ${copyright} text)
        string(SHA256 hash "${text}")
        if(NOT hash IN_LIST hashes)
            list(APPEND hashes ${hash})
            add_licence(text)
        endif()
    endforeach()
endforeach()

if(claimed)
    list(REMOVE_ITEM system_files ${claimed})
endif()
foreach(file IN LISTS system_files)
    string(SHA1 key "${file}")
    set(owner "of no Debian package")
    if(DEFINED package_of_${key})
        set(owner "of the Debian package ${package_of_${key}}")
    endif()
    message(SEND_ERROR "${PROGRAM}.exe links ${file} (${owner}), which THIRD-PARTY-NOTICES.txt has no notice for: "
                       "add its component to packaging/windows/third-party-notices.cmake")
endforeach()
if(system_files)
    message(FATAL_ERROR "third-party-notices.cmake: ${PROGRAM}.exe links files without a notice")
endif()

set(head "${PROGRAM} ${VERSION} - 함께 들어 있는 소프트웨어의 고지 / third-party notices\n\n")
string(APPEND head "${PROGRAM}.exe에는 아래 소프트웨어의 일부가 들어 있습니다. 각각의 버전, 들어 있는 파일, 라이선스를 적었습니다.\n")
string(APPEND head "${PROGRAM} 자체의 라이선스(MIT)는 LICENSE.txt에 있습니다.\n\n")
string(APPEND head "${PROGRAM}.exe contains parts of the software below, linked into it when it was built: each\n"
                   "with its version, the files of it that were linked and its licence (for the Debian packages,\n"
                   "their copyright file, which names the licence of each of their files). ${PROGRAM}'s own\n"
                   "licence (MIT) is in LICENSE.txt.\n\n")
string(REGEX REPLACE "\r?\n" "\r\n" notices "${head}${sections}")
file(MAKE_DIRECTORY ${output_dir})
# UTF-8 with a byte order mark and Windows line endings, as the read-me, for every Notepad.
string(ASCII 239 187 191 bom)
file(WRITE ${OUTPUT} "${bom}${notices}")
