# Fails when the compiled search holds vector instructions: any use of an SSE,
# AVX or AVX-512 register (xmm, ymm, zmm) in its disassembly.
#
#   cmake -DOBJDUMP=<objdump> -DOBJECTS=<object files> -P check-scalar.cmake

if(NOT OBJDUMP OR NOT OBJECTS)
    message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DOBJECTS=... -P check-scalar.cmake")
endif()
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}"
                    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]*%[xyz]mm[0-9]+[^\n]*" vector_lines "${listing}")
    if(vector_lines)
        list(JOIN vector_lines "\n" shown)
        message(FATAL_ERROR "vector instructions in ${object}:\n${shown}")
    endif()
    string(REGEX MATCHALL "\n[0-9a-f]+ <[^>]+>:" functions "${listing}")
    list(LENGTH functions function_count)
    message(STATUS "${object}: ${function_count} functions, no vector instructions")
endforeach()
