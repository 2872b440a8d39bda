#include "platform/clock.h"

#include <windows.h>

namespace platform {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01.
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t TICKS_PER_MILLISECOND = 10'000;
constexpr std::int64_t EPOCH_IN_TICKS = 116'444'736'000'000'000;

// Ticks since 1970-01-01 UTC, from one reading of the system time.
std::int64_t now() {
    FILETIME reading{};
    ::GetSystemTimePreciseAsFileTime(&reading);
    const auto ticks =
        (static_cast<std::uint64_t>(reading.dwHighDateTime) << 32) | reading.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) - EPOCH_IN_TICKS;
}

} // namespace

ClockReading readClock() {
    const std::int64_t ticks = now();
    return ClockReading{
        static_cast<std::int32_t>(ticks / TICKS_PER_SECOND),
        static_cast<std::int16_t>(ticks % TICKS_PER_SECOND / TICKS_PER_MILLISECOND)};
}

std::int64_t calendarSecond() {
    return now() / TICKS_PER_SECOND;
}

} // namespace platform
