# What `cmake --install` puts where, and the packages CPack makes of it:
# a .deb on Linux, a .zip on Windows and DOS. The version is the project's.

include(GNUInstallDirs)

if(MVMODAL_DOS)
    # A zip for a DOS disk: the program and a short text, both with 8.3 names,
    # the text with DOS line ends.
    file(READ ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT dos_readme)
    string(REPLACE "\n" "\r\n" dos_readme "${dos_readme}")
    string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" dos_readme "${dos_readme}")
    file(WRITE ${PROJECT_BINARY_DIR}/README.TXT "${dos_readme}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT)
    install(FILES ${PROJECT_BINARY_DIR}/MVMODAL.COM ${PROJECT_BINARY_DIR}/README.TXT
        DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "MVMODAL-${PROJECT_VERSION}-dos")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(WIN32)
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
