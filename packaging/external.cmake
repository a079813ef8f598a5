# CPack's External generator runs this with the install staged under
# CPACK_TEMPORARY_DIRECTORY. packaging/make_packages.sh makes the .deb and
# the tarball from that tree, into CPACK_MVMODAL_PACKAGES (the build's
# packages/ folder unless `cpack -D` says otherwise), and
# packaging/wheel/make_wheel.sh the wheel; the .rpm that CPack's RPM
# generator has just made joins them, and SHA256SUMS covers all four.
# CPack's own folder keeps what else it writes (its staging, a JSON that
# names build paths).

set(version ${CPACK_PACKAGE_VERSION})
set(out ${CPACK_MVMODAL_PACKAGES})
file(REMOVE_RECURSE ${out})
file(MAKE_DIRECTORY ${out})

set(ENV{MVMODAL_VERSION} ${version})
set(ENV{MVMODAL_RELEASE} ${CPACK_MVMODAL_RELEASE})
set(ENV{MVMODAL_UNRELEASED} "${CPACK_MVMODAL_UNRELEASED}")
set(ENV{MVMODAL_DEBIAN_ARCH} ${CPACK_MVMODAL_DEBIAN_ARCH})
set(ENV{MVMODAL_BUILT_USING} "${CPACK_MVMODAL_BUILT_USING}")
set(ENV{MVMODAL_STATIC} ${CPACK_MVMODAL_STATIC})
set(ENV{MVMODAL_NO_LIBC} ${CPACK_MVMODAL_NO_LIBC})
set(ENV{MVMODAL_MAINTAINER} "${CPACK_PACKAGE_CONTACT}")
set(ENV{MVMODAL_HOMEPAGE} "${CPACK_RPM_PACKAGE_URL}")
set(ENV{MVMODAL_SUMMARY} "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
set(ENV{MVMODAL_DESCRIPTION} "${CPACK_PACKAGE_DESCRIPTION}")
execute_process(
    COMMAND bash ${CPACK_MVMODAL_SOURCE_DIR}/packaging/make_packages.sh
        ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}
        ${CPACK_MVMODAL_SOURCE_DIR} ${out}
    COMMAND_ERROR_IS_FATAL ANY)
# The wheel for pip, of the same programs and manual pages. Its tags
# promise any C library, which only static programs keep.
if(CPACK_MVMODAL_STATIC)
    set(ENV{MVMODAL_TOOLS} "${CPACK_MVMODAL_TOOLS}")
    execute_process(
        COMMAND bash ${CPACK_MVMODAL_SOURCE_DIR}/packaging/wheel/make_wheel.sh
            ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}
            ${CPACK_MVMODAL_SOURCE_DIR} ${out} ${CPACK_MVMODAL_PROCESSOR}
        COMMAND_ERROR_IS_FATAL ANY)
else()
    message(STATUS "no wheel: the programs are not static")
endif()

file(GLOB rpm ${CPACK_PACKAGE_DIRECTORY}/mvmodal-${version}-${CPACK_MVMODAL_RELEASE}.*.rpm)
if(rpm)
    file(COPY ${rpm} DESTINATION ${out})
else()
    message(WARNING "no .rpm in ${CPACK_PACKAGE_DIRECTORY} (run the RPM generator first): "
        "SHA256SUMS leaves it out")
endif()
file(GLOB artifacts RELATIVE ${out} ${out}/*)
list(SORT artifacts)
set(sums "")
foreach(artifact IN LISTS artifacts)
    file(SHA256 ${out}/${artifact} sum)
    string(APPEND sums "${sum}  ${artifact}\n")
    message(STATUS "- package: ${out}/${artifact}")
endforeach()
file(WRITE ${out}/SHA256SUMS "${sums}")
message(STATUS "- checksums: ${out}/SHA256SUMS")
