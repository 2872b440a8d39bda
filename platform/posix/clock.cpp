#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

// Both clocks always exist, so clock_gettime cannot fail here.
timespec now(clockid_t clock) {
    timespec reading{};
    ::clock_gettime(clock, &reading);
    return reading;
}

} // namespace

ClockReading readClock() {
    const timespec reading = now(CLOCK_MONOTONIC);
    return ClockReading{static_cast<std::int32_t>(reading.tv_sec),
                        static_cast<std::int16_t>(reading.tv_nsec / 1'000'000)};
}

std::int64_t calendarSecond() {
    return now(CLOCK_REALTIME).tv_sec;
}

} // namespace platform
