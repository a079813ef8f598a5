# What `cmake --install` puts where, and the packages CPack makes of it:
# on Linux a .deb, an .rpm, a tarball, a wheel for pip and their
# SHA256SUMS; on Windows and DOS a .zip. The version is the project's.

include(GNUInstallDirs)

# The tools, as src/cli/ added them.
get_property(mvmodal_tools GLOBAL PROPERTY MVMODAL_TOOLS)

include(${CMAKE_CURRENT_LIST_DIR}/commit_time.cmake)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(MVMODAL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    mvmodal_commit_time(MVMODAL_SOURCE_DATE_EPOCH)
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${MVMODAL_SOURCE_DATE_EPOCH})
string(TIMESTAMP MVMODAL_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# Who answers for the packages, and where the project lives: every package,
# the copyright file and the changelogs take them from here.
set(MVMODAL_MAINTAINER "The MVMODAL developers <mvmodal@example.invalid>" CACHE STRING
    "The packages' Maintainer and Upstream-Contact: NAME <ADDRESS>")
set(MVMODAL_HOMEPAGE "${PROJECT_HOMEPAGE_URL}" CACHE STRING "The packages' Homepage and Source")
set(MVMODAL_CONTACT "${MVMODAL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION
    "MVMODAL ImageFile Model writes the code of one of eight models as a
4-byte little-endian integer 8 bytes before the end of an image file, in
place, and flushes it to storage. Nothing else in the file changes.
MVSHOW ImageFile... reads the code back and prints which model it names.")

# The models as the model table lists them, for the manual page, the
# completions and README.TXT: no second list to keep.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/cli/model_table.h)
file(STRINGS src/cli/model_table.h model_rows REGEX "^ *\\{\"[^\"]+\", *0x[0-9A-Fa-f]+\\},")
set(MVMODAL_MODELS "")
set(MVMODAL_MAN_MODELS "")
set(MVMODAL_DOS_MODELS "")
foreach(row IN LISTS model_rows)
    string(REGEX REPLACE "^ *\\{\"([^\"]+)\", *0x([0-9A-Fa-f]+)\\},.*" "\\1;\\2" row "${row}")
    list(GET row 0 keyword)
    list(GET row 1 code)
    string(TOUPPER "${code}" code)
    list(APPEND MVMODAL_MODELS ${keyword})
    string(APPEND MVMODAL_MAN_MODELS "${keyword}\t0x${code}\n")
    string(LENGTH "${keyword}" width)
    math(EXPR pad "11 - ${width}")
    string(REPEAT " " ${pad} blanks)
    string(APPEND MVMODAL_DOS_MODELS "    ${keyword}${blanks}${code}h\n")
endforeach()
if(NOT MVMODAL_MODELS)
    message(FATAL_ERROR "found no rows in src/cli/model_table.h")
endif()
list(JOIN MVMODAL_MODELS " " MVMODAL_MODELS_SPACED)
string(STRIP "${MVMODAL_MAN_MODELS}" MVMODAL_MAN_MODELS)
string(REGEX REPLACE "\n$" "" MVMODAL_DOS_MODELS "${MVMODAL_DOS_MODELS}")

if(MVMODAL_DOS)
    # A zip for a DOS disk: the programs and a short text, all with 8.3
    # names, the text with DOS line ends.
    file(READ ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT dos_readme)
    string(REPLACE "@MVMODAL_VERSION@" "${MVMODAL_VERSION}" dos_readme "${dos_readme}")
    string(REPLACE "@MVMODAL_DOS_MODELS@" "${MVMODAL_DOS_MODELS}" dos_readme "${dos_readme}")
    string(REPLACE "\n" "\r\n" dos_readme "${dos_readme}")
    file(WRITE ${PROJECT_BINARY_DIR}/README.TXT "${dos_readme}")
    # The MIT licence goes with every copy.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE dos_licence)
    string(REPLACE "\n" "\r\n" dos_licence "${dos_licence}")
    file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.TXT "${dos_licence}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT ${PROJECT_SOURCE_DIR}/LICENSE)
    list(TRANSFORM mvmodal_tools REPLACE "^(.+)$" "${PROJECT_BINARY_DIR}/\\1.COM"
        OUTPUT_VARIABLE programs)
    install(FILES ${programs} ${PROJECT_BINARY_DIR}/README.TXT ${PROJECT_BINARY_DIR}/LICENSE.TXT
        DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "mvmodal-${MVMODAL_VERSION}-dos")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(WIN32)
    # A zip to unpack anywhere: the programs and their texts, side by side.
    install(TARGETS ${mvmodal_tools} RUNTIME DESTINATION .)
    install(FILES README.md LICENSE DESTINATION .)
    install(FILES docs/windows.md DESTINATION . RENAME WINDOWS.md)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "mvmodal-${MVMODAL_VERSION}-windows-x64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    # The package is labelled with Debian's name for the processor the build
    # is for, which need not be the build machine's, and the tarball named;
    # the rpm takes its own name from the same row of the table.
    if(NOT mvmodal_linux_found)
        message(FATAL_ERROR "no row for the Linux architecture \"${MVMODAL_DEBIAN_ARCH}\" "
                            "(${CMAKE_SYSTEM_PROCESSOR}) in ${mvmodal_linux_architectures_file}")
    endif()
    set(MVMODAL_RPM_ARCH ${mvmodal_linux_rpm})
    # A Debian revision of 1: the packaging is this tree's own.
    set(MVMODAL_PACKAGE_RELEASE 1)

    # A static MVMODAL over the C library holds some of it, and of the
    # compiler's runtime, for the .deb to declare; the build with no C
    # library holds nothing of either.
    set(MVMODAL_BUILT_USING "")
    if(MVMODAL_STATIC AND NOT MVMODAL_NO_LIBC)
        include(${CMAKE_CURRENT_LIST_DIR}/built_using.cmake)
    endif()

    file(STRINGS LICENSE licence)
    configure_file(packaging/copyright.in copyright @ONLY)
    # DEP-5 wants the licence text indented, an empty line as " .".
    set(licence_started OFF)
    foreach(line IN LISTS licence)
        if(line MATCHES "^Permission is hereby granted")
            set(licence_started ON)
        endif()
        if(NOT licence_started)
            continue()
        elseif(line STREQUAL "")
            file(APPEND ${PROJECT_BINARY_DIR}/copyright " .\n")
        else()
            file(APPEND ${PROJECT_BINARY_DIR}/copyright " ${line}\n")
        endif()
    endforeach()

    # Each tool's manual page, compressed as distributions ship them (no
    # name, no time stamp), and its completions, as each shell names them;
    # a completion that lists the models is a template (.in), the others
    # take file names alone and are copied.
    set(completions ${PROJECT_BINARY_DIR}/completions)
    set(pages "")
    set(bash_completions "")
    set(zsh_completions "")
    set(fish_completions "")
    foreach(tool IN LISTS mvmodal_tools)
        configure_file(man/${tool}.1.in ${tool}.1 @ONLY)
        add_custom_command(OUTPUT ${tool}.1.gz
            COMMAND gzip -9nc ${tool}.1 > ${tool}.1.gz
            DEPENDS ${PROJECT_BINARY_DIR}/${tool}.1)
        list(APPEND pages ${PROJECT_BINARY_DIR}/${tool}.1.gz)
        foreach(shell_file IN ITEMS "bash:${tool}.bash:${tool}" "zsh:_${tool}:_${tool}"
                "fish:${tool}.fish:${tool}.fish")
            string(REPLACE ":" ";" shell_file ${shell_file})
            list(GET shell_file 0 shell)
            list(GET shell_file 1 source)
            list(GET shell_file 2 installed)
            if(EXISTS ${PROJECT_SOURCE_DIR}/completions/${source}.in)
                configure_file(completions/${source}.in ${completions}/${installed} @ONLY)
            else()
                configure_file(completions/${source} ${completions}/${installed} COPYONLY)
            endif()
            list(APPEND ${shell}_completions ${completions}/${installed})
        endforeach()
    endforeach()
    add_custom_command(OUTPUT changelog.gz
        COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog.gz
        DEPENDS CHANGELOG.md)
    add_custom_target(mvmodal_docs ALL DEPENDS ${pages} ${PROJECT_BINARY_DIR}/changelog.gz)

    # Modes set here, not taken from the umask of whoever installs.
    set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    # Debian keeps a package's documents under its lower-case name.
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/mvmodal)
    install(TARGETS ${mvmodal_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_BINARY_DIR}/copyright README.md ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${doc_dir})
    install(FILES ${bash_completions}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
    install(FILES ${zsh_completions}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions)
    install(FILES ${fish_completions}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d)

    # CPack makes the .rpm; the .deb, the tarball and SHA256SUMS are made
    # by packaging/external.cmake from CPack's staged tree, with what CPack
    # 3.25 cannot give: Built-Using, modes whatever the umask, ownership by
    # root, time stamps from the commit. They land in packages/; CPack's own
    # output stays in its package folder (cpack/ for the release preset).
    # The rpm needs no stripping or compressing of rpmbuild's: the install
    # has done both.
    set(CPACK_GENERATOR RPM External)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/external.cmake)
    set(CPACK_MVMODAL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
    set(CPACK_MVMODAL_PACKAGES ${PROJECT_BINARY_DIR}/packages)
    set(CPACK_MVMODAL_DEBIAN_ARCH ${MVMODAL_DEBIAN_ARCH})
    # The wheel's tags follow uname -m, and it carries the tools by the list.
    set(CPACK_MVMODAL_PROCESSOR ${mvmodal_linux_processor})
    list(JOIN mvmodal_tools " " CPACK_MVMODAL_TOOLS)
    set(CPACK_MVMODAL_RELEASE ${MVMODAL_PACKAGE_RELEASE})
    # A development version's changelogs open with what CHANGELOG.md holds
    # as unreleased, under that version.
    set(unreleased "")
    if(NOT MVMODAL_VERSION_released)
        set(unreleased ${MVMODAL_VERSION})
    endif()
    set(CPACK_MVMODAL_UNRELEASED "${unreleased}")
    set(CPACK_MVMODAL_BUILT_USING "${MVMODAL_BUILT_USING}")
    foreach(switch STATIC NO_LIBC)
        if(MVMODAL_${switch})
            set(CPACK_MVMODAL_${switch} ON)
        else()
            set(CPACK_MVMODAL_${switch} OFF)
        endif()
    endforeach()

    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_RELEASE ${MVMODAL_PACKAGE_RELEASE})
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${MVMODAL_RPM_ARCH})
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_USER_FILELIST "%license /usr/share/doc/mvmodal/copyright")
    # The package's changelog, from CHANGELOG.md.
    # The package's changelog, from CHANGELOG.md.
    set(rpm_changelog ${PROJECT_BINARY_DIR}/rpm-changelog)
    execute_process(
        COMMAND awk -v format=rpm -v release=${MVMODAL_PACKAGE_RELEASE}
            -v maintainer=${MVMODAL_CONTACT} -v unreleased=${unreleased}
            -v unreleased_time=${MVMODAL_SOURCE_DATE_EPOCH}
            -f ${PROJECT_SOURCE_DIR}/packaging/changelog.awk
            ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        OUTPUT_FILE ${rpm_changelog} COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/changelog.awk)
    set(CPACK_RPM_CHANGELOG_FILE ${rpm_changelog})
    set(CPACK_RPM_PACKAGE_GROUP "Applications/File")
    set(CPACK_RPM_PACKAGE_URL ${MVMODAL_HOMEPAGE})
    set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    set(CPACK_RPM_DEFAULT_USER root)
    set(CPACK_RPM_DEFAULT_GROUP root)
    set(CPACK_RPM_DEFAULT_DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    # The folders above the package's own files belong to the system and to
    # the shells' packages.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        /usr/share/man /usr/share/man/man1
        /usr/share/bash-completion /usr/share/bash-completion/completions
        /usr/share/zsh /usr/share/zsh/site-functions
        /usr/share/fish /usr/share/fish/vendor_completions.d)
    # The same rpm from the same commit: build time and host fixed, file
    # times no later than the commit.
    set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${MVMODAL_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define __os_install_post %{nil}")
    if(NOT MVMODAL_STATIC)
        set(CPACK_RPM_PACKAGE_AUTOREQ ON)
    else()
        set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
    endif()

endif()

# Every package, the zips too: time stamps from SOURCE_DATE_EPOCH, and modes
# that no umask chose.
set(CPACK_MVMODAL_SOURCE_DATE_EPOCH ${MVMODAL_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/settle_staging.cmake)

set(CPACK_PACKAGE_NAME mvmodal)
set(CPACK_PACKAGE_VERSION ${MVMODAL_VERSION})
set(CPACK_PACKAGE_VENDOR "The MVMODAL developers")
set(CPACK_PACKAGE_CONTACT "${MVMODAL_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
