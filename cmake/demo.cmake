# One natural-mode benchmark run on the bundled sample data, in a scratch
# working folder that holds the dictionary and the sample text, with the built
# programs on PATH so the driver finds its word generator.
#
#   cmake -DBIN_DIR=... -DDATA_DIR=... -DWORK_DIR=... -P demo.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${DATA_DIR}/dictionary.txt" "${WORK_DIR}/dictionary.txt")
file(COPY_FILE "${DATA_DIR}/gpl-3.0.txt" "${WORK_DIR}/story.txt")

set(ENV{PATH} "${BIN_DIR}:$ENV{PATH}")
message(STATUS "In ${WORK_DIR}: seekmark s story.txt 3 result.txt")
execute_process(
    COMMAND "${BIN_DIR}/seekmark" s story.txt 3 result.txt
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "seekmark exited with status ${status}")
endif()
file(READ "${WORK_DIR}/result.txt" result)
string(STRIP "${result}" result)
message(STATUS "result.txt holds: ${result}")
