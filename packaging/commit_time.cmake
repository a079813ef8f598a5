# Each package's bytes follow from the commit alone: its time stamps are the
# commit's, unless SOURCE_DATE_EPOCH says otherwise. The commit's time comes
# from git in a checkout of this tree, from packaging/source-date in a
# source tarball (git archive writes it there), and otherwise from the day
# of the newest release in CHANGELOG.md. A checkout that merely lies inside
# another repository is not asked: that repository's commits are not this
# tree's.
function(mvmodal_commit_time out)
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/source-date archived LIMIT_COUNT 1)
    if(archived MATCHES "^[0-9]+$")
        set(${out} ${archived} PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND git rev-parse --show-toplevel
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
    endif()
    if(status EQUAL 0 AND top STREQUAL source)
        execute_process(COMMAND git log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
        # A new commit or checkout configures again, for its own time.
        execute_process(COMMAND git rev-parse --path-format=absolute --git-path logs/HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(head_log AND EXISTS "${head_log}")
            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
                CMAKE_CONFIGURE_DEPENDS ${head_log})
        endif()
        if(status EQUAL 0 AND time MATCHES "^[0-9]+$")
            set(${out} ${time} PARENT_SCOPE)
            return()
        endif()
    endif()
    file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_line
        REGEX "^## \\[[0-9.]+\\] - " LIMIT_COUNT 1)
    string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" release_day "${release_line}")
    execute_process(COMMAND date -u -d ${release_day} +%s
        OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${out} ${time} PARENT_SCOPE)
endfunction()
