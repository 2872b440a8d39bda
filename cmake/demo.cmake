# The demo: in a fresh scratch folder set up by seekmark-setup, with the built
# programs on PATH so the drivers find their generators,
#   1. natural mode: three random dictionary words in the sample text;
#   2. binary mode: a random 64-character 0/1 pattern in a random 0/1 text of
#      60,000,000 characters, which takes a few hundred milliseconds to search
#      (about two comparisons per alignment, and no match).
#
#   cmake -DBIN_DIR=... -DWORK_DIR=... -P demo.cmake

set(BINARY_TEXT_LENGTH 60000000)
set(BINARY_PATTERN_LENGTH 64)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
    COMMAND "${BIN_DIR}/seekmark-setup" "${WORK_DIR}"
    OUTPUT_QUIET
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "seekmark-setup exited with status ${status}")
endif()

set(ENV{PATH} "${BIN_DIR}:$ENV{PATH}")

function(run_seekmark)
    list(JOIN ARGN " " arguments)
    message(STATUS "In ${WORK_DIR}: seekmark ${arguments}")
    execute_process(
        COMMAND "${BIN_DIR}/seekmark" ${ARGN}
        WORKING_DIRECTORY "${WORK_DIR}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "seekmark exited with status ${status}")
    endif()
endfunction()

run_seekmark(s gpl-3.0.txt 3 result.txt)
file(READ "${WORK_DIR}/result.txt" result)
string(STRIP "${result}" result)
message(STATUS "result.txt holds: ${result}")

run_seekmark(b ${BINARY_TEXT_LENGTH} ${BINARY_PATTERN_LENGTH} result.txt)

message("Each run prints >>the pattern<<, then MATCH AT BYTE <position from 1> or NO MATCH, "
        "then the number of byte comparisons and the milliseconds the search took.")
