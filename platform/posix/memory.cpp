#include "platform/system.h"

#include <sys/mman.h>

namespace platform {

char* system::reserveMemory(std::size_t size) {
    // Inaccessible pages count against no memory limit, not even with strict
    // overcommit accounting; MAP_NORESERVE says so where it is heeded. An
    // anonymous mapping takes the descriptor -1, as POSIX asks.
    void* start = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         // cppcheck-suppress invalidFunctionArg
                         -1, 0);
    return start == MAP_FAILED ? nullptr : static_cast<char*>(start);
}

bool system::commitMemory(char* start, std::size_t size) {
    return ::mprotect(start, size, PROT_READ | PROT_WRITE) == 0;
}

void system::releaseMemory(char* start, std::size_t size) {
    ::munmap(start, size);
}

} // namespace platform
