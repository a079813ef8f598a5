# Read by cpack for each generator: rpmbuild, dpkg-deb, tar and the staging
# take their time stamps from SOURCE_DATE_EPOCH, the one fixed at configure time unless
# the caller sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_MVMODAL_SOURCE_DATE_EPOCH})
endif()

# rpmbuild reads ~/.rpmmacros and writes ~/.rpmdb: a home of its own keeps
# the user's settings out of the package and the user's home untouched.
if(CPACK_GENERATOR STREQUAL "RPM")
    set(ENV{HOME} ${CPACK_PACKAGE_DIRECTORY}/rpm-home)
    file(MAKE_DIRECTORY $ENV{HOME})
endif()
