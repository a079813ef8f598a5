# The npm package (MVMODAL_NPM): a WASI preview 1 module for each tool of
# the list of tools, built by a build of their own with cmake/wasi.cmake,
# which also writes that list (tools.txt, packaging/npm/tools.cmake), and
# the node launcher that runs them, packed with npm pack into
# mvmodal-VERSION.tgz at the top of this build.
include(ExternalProject)

set(wasm_dir ${PROJECT_BINARY_DIR}/wasm)
set(MVMODAL_NPM_TOOLS_FILE ${wasm_dir}/tools.txt)
ExternalProject_Add(wasm_modules
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${wasm_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasi.cmake
        -DCMAKE_BUILD_TYPE=Release -DMVMODAL_BUILD_TESTS=OFF
        -DMVMODAL_WARNINGS_AS_ERRORS=${MVMODAL_WARNINGS_AS_ERRORS}
        -DCMAKE_PROJECT_MVMODAL_INCLUDE=${PROJECT_SOURCE_DIR}/packaging/npm/tools.cmake
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${MVMODAL_NPM_TOOLS_FILE} ${wasm_dir}/mvmodal_web.wasm)

# Which modules there are is known once their build has read its tree: the
# package is laid out anew on every build, and packed only when it differs.
set(MVMODAL_NPM_TARBALL ${PROJECT_BINARY_DIR}/mvmodal-${MVMODAL_VERSION_npm}.tgz)
add_custom_target(npm_package ALL
    COMMAND ${CMAKE_COMMAND} -DTOOLS=${MVMODAL_NPM_TOOLS_FILE} -DWASM=${wasm_dir}
        -DSOURCE=${PROJECT_SOURCE_DIR}/packaging/npm -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
        -DSTAGE=${PROJECT_BINARY_DIR}/npm/package -DTARBALL=${MVMODAL_NPM_TARBALL}
        -DVERSION=${MVMODAL_VERSION_npm} -DDESCRIPTION=${PROJECT_DESCRIPTION}
        -DCACHE=${PROJECT_BINARY_DIR}/npm/cache
        -P ${PROJECT_SOURCE_DIR}/packaging/npm/stage.cmake
    BYPRODUCTS ${MVMODAL_NPM_TARBALL}
    DEPENDS wasm_modules
    COMMENT "Laying out the npm package"
    VERBATIM)
include(${PROJECT_SOURCE_DIR}/packaging/web/web.cmake)
