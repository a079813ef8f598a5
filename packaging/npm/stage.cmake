# cmake -DTOOLS=tools.txt -DWASM=dir -DSOURCE=packaging/npm -DLICENSE=file
#   -DSTAGE=dir -DTARBALL=file -DVERSION=v -DDESCRIPTION=text -DCACHE=dir -P stage.cmake
# Lays out the npm package for every tool of the list, each its command
# (bin/TOOL.js) and its module (lib/TOOL.wasm), beside the launcher, the
# README, the licence and package.json naming each command; packs it with
# npm pack when it differs from what was packed last. npm keeps its cache
# in the build folder, never in $HOME, and asks no registry: packing needs
# none.
file(STRINGS ${TOOLS} tools)
if(NOT tools)
    message(FATAL_ERROR "${TOOLS} names no tool")
endif()
set(next ${STAGE}.next)
file(REMOVE_RECURSE ${next})
file(MAKE_DIRECTORY ${next}/bin ${next}/lib)
set(commands "")
foreach(tool IN LISTS tools)
    configure_file(${SOURCE}/bin/tool.js.in ${next}/bin/${tool}.js @ONLY)
    file(COPY ${WASM}/${tool}.wasm DESTINATION ${next}/lib)
    list(APPEND commands "    \"${tool}\": \"bin/${tool}.js\"")
endforeach()
list(JOIN commands ",\n" npm_bin)
set(MVMODAL_VERSION_npm ${VERSION})
set(PROJECT_DESCRIPTION ${DESCRIPTION})
configure_file(${SOURCE}/package.json.in ${next}/package.json @ONLY)
file(COPY ${SOURCE}/run.js DESTINATION ${next}/lib)
file(COPY ${SOURCE}/README.md ${LICENSE} DESTINATION ${next})

function(digest folder out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
    list(SORT files)
    set(all "")
    foreach(name IN LISTS files)
        file(SHA256 ${folder}/${name} hash)
        string(APPEND all "${name} ${hash}\n")
    endforeach()
    set(${out} "${all}" PARENT_SCOPE)
endfunction()
digest(${next} wanted)
if(EXISTS ${TARBALL} AND EXISTS ${STAGE}.digest)
    file(READ ${STAGE}.digest packed)
    if(packed STREQUAL wanted)
        file(REMOVE_RECURSE ${next})
        return()
    endif()
endif()
file(REMOVE_RECURSE ${STAGE} ${TARBALL})
file(RENAME ${next} ${STAGE})
get_filename_component(destination ${TARBALL} DIRECTORY)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env npm_config_cache=${CACHE} npm_config_update_notifier=false
        npm_config_offline=true npm pack --quiet --pack-destination ${destination} ${STAGE}
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${STAGE}.digest "${wanted}")
