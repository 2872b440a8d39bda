/*
 * Windows VirtualAlloc and VirtualFree back the two-stage reservations of system.h.
 */
#include "platform/system.h"

#include <windows.h>

namespace platform {

char* system::reserveMemory(std::size_t size) {
    return static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

bool system::commitMemory(char* start, std::size_t size) {
    return ::VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

// MEM_RELEASE takes size zero and frees the whole reservation, so `size` goes unused.
void system::releaseMemory(char* start, std::size_t /*size*/) {
    ::VirtualFree(start, 0, MEM_RELEASE);
}

} // namespace platform
