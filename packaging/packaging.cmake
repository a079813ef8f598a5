# What `cmake --install` puts where, and the packages CPack makes of it:
# a .deb on Linux, a .zip on Windows. The version is the project's.

include(GNUInstallDirs)

# Debian's name for the processor the build is for, which need not be the
# build machine's: the package is labelled with it, and the tarball named.
# Processors not listed are called by their own name, as riscv64 is.
set(MVMODAL_DEBIAN_ARCH ${CMAKE_SYSTEM_PROCESSOR})
string(TOLOWER "${MVMODAL_DEBIAN_ARCH}" MVMODAL_DEBIAN_ARCH)
foreach(pair x86_64:amd64 aarch64:arm64 armv7l:armhf armv7:armhf arm:armhf
        i486:i386 i586:i386 i686:i386 x86:i386 ppc64le:ppc64el)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 processor)
    if(MVMODAL_DEBIAN_ARCH STREQUAL processor)
        list(GET pair 1 MVMODAL_DEBIAN_ARCH)
        break()
    endif()
endforeach()

if(WIN32)
    # A zip to unpack anywhere: the program and its two texts, side by side.
    install(TARGETS MVMODAL RUNTIME DESTINATION .)
    install(FILES README.md LICENSE DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "MVMODAL-${PROJECT_VERSION}-windows-x64")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    configure_file(man/MVMODAL.1.in MVMODAL.1 @ONLY)
    file(READ LICENSE licence)
    configure_file(packaging/copyright.in copyright @ONLY)
    file(APPEND ${PROJECT_BINARY_DIR}/copyright "${licence}")

    # Debian keeps a package's documents under its lower-case name.
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/mvmodal)
    install(TARGETS MVMODAL RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/MVMODAL.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_BINARY_DIR}/copyright README.md DESTINATION ${doc_dir})

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MVMODAL_DEBIAN_ARCH})
    # A static MVMODAL needs nothing; a dynamic one, what it links.
    if(NOT MVMODAL_STATIC)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    endif()
endif()

set(CPACK_PACKAGE_NAME mvmodal)
set(CPACK_PACKAGE_VENDOR "The MVMODAL developers")
set(CPACK_PACKAGE_CONTACT "The MVMODAL developers <mvmodal@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "MVMODAL ImageFile Model writes the code of one of eight models as a\n\
4-byte little-endian integer 8 bytes before the end of an image file, in\n\
place, and flushes it to storage. Nothing else in the file changes.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
