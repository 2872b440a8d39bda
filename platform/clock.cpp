/*
 * Reads the steady clock as whole seconds plus milliseconds, and the calendar clock as whole
 * seconds.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

ClockReading readClock() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceStart);
    // This gives the milliseconds within the second: 12.3456 s since the clock's start gives {12,
    // 345}.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(sinceStart - seconds);
    return ClockReading{static_cast<std::int32_t>(seconds.count()),
                        static_cast<std::int16_t>(milliseconds.count())};
}

std::int64_t calendarSecond() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::floor<std::chrono::seconds>(sinceEpoch).count();
}

} // namespace platform
