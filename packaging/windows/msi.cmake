# Makes the per-user installer, <name>-<version>-win64.msi, from the files CPack staged (the
# zip's files), with wixl and tarion2.wxs. Run by cpack's External generator
# (CPACK_EXTERNAL_PACKAGE_SCRIPT); the CPACK_TARION2_* settings come from CMakeLists.txt here.
# What would differ from build to build comes from the sources instead: the files' times in
# the installer's cabinet and in its summary are SOURCE_DATE_EPOCH (the sources' time, set by
# cmake/CPackProjectConfig.cmake); the product and package codes follow the version and the
# package's contents, so a package rebuilt with other contents is another product, which
# replaces the installed one of the same version.
set(name ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(work ${CPACK_TOPLEVEL_DIRECTORY}/msi)
set(files ${work}/files)
file(REMOVE_RECURSE ${work})
file(COPY ${CPACK_TEMPORARY_DIRECTORY}/ DESTINATION ${files})
file(COPY_FILE ${CPACK_TARION2_ICON} ${files}/tarion2.ico)
file(GLOB packaged LIST_DIRECTORIES false ${files}/*)
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${packaged} COMMAND_ERROR_IS_FATAL ANY)

# Each version, and each different package of one version, is another product with another
# package code.
set(contents "${CPACK_PACKAGE_VERSION}")
foreach(file IN LISTS packaged ITEMS ${CPACK_TARION2_MSI_SOURCE} ${CMAKE_CURRENT_LIST_FILE})
    file(SHA256 ${file} hash)
    cmake_path(GET file FILENAME file_name)
    string(APPEND contents " ${file_name}:${hash}")
endforeach()
string(UUID product_code NAMESPACE ${CPACK_TARION2_UPGRADE_CODE} NAME "product ${contents}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${CPACK_TARION2_UPGRADE_CODE} NAME "package ${contents}" TYPE SHA1 UPPER)

# The refusal of an older version on a Korean Windows; tarion2.wxs has the English one.
set(downgrade_message_korean
    "[ProductName]의 더 새로운 버전이 이미 설치되어 있습니다. 이 버전을 설치하려면 먼저 설치된 버전을 제거해 주세요.")

set(package ${work}/${name}.msi)
execute_process(
    COMMAND ${CPACK_TARION2_WIXL} --arch x64 --output ${package}
            --define Version=${CPACK_PACKAGE_VERSION} --define Maker=${CPACK_PACKAGE_VENDOR}
            --define UpgradeCode=${CPACK_TARION2_UPGRADE_CODE} --define ProductCode=${product_code}
            ${CPACK_TARION2_MSI_SOURCE}
    WORKING_DIRECTORY ${files} # wixl finds the files named in the source here
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CPACK_TARION2_MSI_STAMP} ${package} $ENV{SOURCE_DATE_EPOCH} {${package_code}}
                        ${downgrade_message_korean}
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${package})
