# Included by the build of the WASI modules (CMAKE_PROJECT_MVMODAL_INCLUDE):
# once the whole tree is read, the list of tools (the global property
# MVMODAL_TOOLS, which src/cli/ fills) goes to tools.txt at the top of that
# build, one a line, for the npm package, which is made of it, and its
# tests.
function(mvmodal_npm_write_tools)
    get_property(tools GLOBAL PROPERTY MVMODAL_TOOLS)
    list(JOIN tools "\n" lines)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tools.txt CONTENT "${lines}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mvmodal_npm_write_tools)
