# Read by cpack for each generator: rpmbuild, dpkg-deb and tar take their
# time stamps from SOURCE_DATE_EPOCH, the one fixed at configure time unless
# the caller sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_MVMODAL_SOURCE_DATE_EPOCH})
endif()

# The source package holds the tree itself, not under the binary packages'
# /usr.
if(DEFINED CPACK_INSTALLED_DIRECTORIES)
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
