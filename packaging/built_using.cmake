# Built-Using for the Debian package: the source packages, at the versions
# installed here, of the C library and compiler runtime that a static
# MVMODAL holds. The compiler says which archives it links, dpkg which
# package ships each, so a cross build finds its -cross packages by itself.
# Sets MVMODAL_BUILT_USING. packaging/packaging.cmake includes it for a
# static build over the C library only.

find_program(DPKG_QUERY dpkg-query)
if(NOT DPKG_QUERY)
    message(WARNING "no dpkg-query here: the .deb gets no Built-Using")
    return()
endif()
set(archives "")
foreach(option -print-file-name=libc.a -print-libgcc-file-name
        -print-file-name=libgcc_eh.a -print-file-name=libstdc++.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${option}
        OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    if(IS_ABSOLUTE "${archive}" AND EXISTS "${archive}")
        file(REAL_PATH "${archive}" archive)
        list(APPEND archives "${archive}")
    endif()
endforeach()
set(sources "")
foreach(archive IN LISTS archives)
    execute_process(COMMAND ${DPKG_QUERY} -S ${archive}
        OUTPUT_VARIABLE owner RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(WARNING "${archive} is in no package: left out of Built-Using")
        continue()
    endif()
    string(REGEX REPLACE ":[^:]*$" "" owner "${owner}")
    execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})" ${owner}
        OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " MVMODAL_BUILT_USING)
message(STATUS "Built-Using: ${MVMODAL_BUILT_USING}")
