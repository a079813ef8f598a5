# The npm package (MVMODAL_NPM): MVMODAL.wasm and MVSHOW.wasm, built for
# WASI preview 1 by a build of their own with cmake/wasi.cmake, and the node
# launcher that runs them, packed with npm pack into
# mvmodal-VERSION.tgz at the top of this build.
include(ExternalProject)

set(wasm_dir ${PROJECT_BINARY_DIR}/wasm)
ExternalProject_Add(wasm_modules
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${wasm_dir}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasi.cmake
        -DCMAKE_BUILD_TYPE=Release -DMVMODAL_BUILD_TESTS=OFF
        -DMVMODAL_WARNINGS_AS_ERRORS=${MVMODAL_WARNINGS_AS_ERRORS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${wasm_dir}/MVMODAL.wasm ${wasm_dir}/MVSHOW.wasm ${wasm_dir}/mvmodal_web.wasm)

set(npm_source ${PROJECT_SOURCE_DIR}/packaging/npm)
set(npm_stage ${PROJECT_BINARY_DIR}/npm/package)
set(MVMODAL_NPM_TARBALL ${PROJECT_BINARY_DIR}/mvmodal-${MVMODAL_VERSION_npm}.tgz)
configure_file(${npm_source}/package.json.in ${PROJECT_BINARY_DIR}/npm/package.json @ONLY)
set(npm_files ${npm_source}/run.js ${npm_source}/bin/MVMODAL.js ${npm_source}/bin/MVSHOW.js
    ${npm_source}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/npm/package.json)
# npm keeps its cache in the build folder, never in $HOME, and asks no
# registry: packing needs none.
set(npm_env ${CMAKE_COMMAND} -E env npm_config_cache=${PROJECT_BINARY_DIR}/npm/cache
    npm_config_update_notifier=false npm_config_offline=true)
add_custom_command(OUTPUT ${MVMODAL_NPM_TARBALL}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${npm_stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_stage}/bin ${npm_stage}/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${npm_source}/bin/MVMODAL.js ${npm_source}/bin/MVSHOW.js
        ${npm_stage}/bin
    COMMAND ${CMAKE_COMMAND} -E copy ${npm_source}/run.js ${wasm_dir}/MVMODAL.wasm
        ${wasm_dir}/MVSHOW.wasm ${npm_stage}/lib
    COMMAND ${CMAKE_COMMAND} -E copy ${npm_source}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        ${PROJECT_BINARY_DIR}/npm/package.json ${npm_stage}
    COMMAND ${npm_env} npm pack --quiet --pack-destination ${PROJECT_BINARY_DIR} ${npm_stage}
    DEPENDS ${npm_files} ${wasm_dir}/MVMODAL.wasm ${wasm_dir}/MVSHOW.wasm wasm_modules
    COMMENT "Packing mvmodal-${MVMODAL_VERSION_npm}.tgz"
    VERBATIM)
add_custom_target(npm_package ALL DEPENDS ${MVMODAL_NPM_TARBALL})
include(${PROJECT_SOURCE_DIR}/packaging/web/web.cmake)
