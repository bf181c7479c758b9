# The build number shown beside the version: the number of commits, or 1 outside a git checkout.
set(QUORVEL_BUILD_NUMBER 1)
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${CMAKE_SOURCE_DIR}/.git")
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
        OUTPUT_VARIABLE _quorvel_commit_count
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE _quorvel_git_result)
    if(_quorvel_git_result EQUAL 0 AND _quorvel_commit_count MATCHES "^[0-9]+$")
        set(QUORVEL_BUILD_NUMBER "${_quorvel_commit_count}")
    endif()
endif()
