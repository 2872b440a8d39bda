#include "platform/clock.h"

#include <windows.h>

namespace platform {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01.
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t EPOCH_IN_TICKS = 116'444'736'000'000'000;

// Ticks since 1970-01-01 UTC, from one reading of the calendar clock.
std::int64_t now() {
    FILETIME reading{};
    ::GetSystemTimePreciseAsFileTime(&reading);
    const auto ticks =
        (static_cast<std::uint64_t>(reading.dwHighDateTime) << 32) | reading.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) - EPOCH_IN_TICKS;
}

} // namespace

ClockReading readClock() {
    // Both calls always succeed on Windows XP and later.
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    const std::int64_t perSecond = frequency.QuadPart;
    const std::int64_t ticks = counter.QuadPart;
    return ClockReading{static_cast<std::int32_t>(ticks / perSecond),
                        static_cast<std::int16_t>(ticks % perSecond * 1000 / perSecond)};
}

std::int64_t calendarSecond() {
    return now() / TICKS_PER_SECOND;
}

} // namespace platform
