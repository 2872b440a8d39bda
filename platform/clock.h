#pragma once

#include <cstdint>

namespace platform {

// One reading of the wall clock: whole seconds since the epoch and the
// milliseconds within that second (0 to 999).
struct ClockReading {
    std::int32_t seconds = 0;
    std::int16_t milliseconds = 0;
};

// Both functions read CLOCK_REALTIME, so a calendar second and a ClockReading
// taken at the same instant agree on the second.
[[nodiscard]] ClockReading readClock();
[[nodiscard]] std::int64_t calendarSecond();

// (later.seconds - earlier.seconds) * 1000 + (later.milliseconds -
// earlier.milliseconds), computed modulo 2^32 and read as signed, so that a
// clock that jumps back gives a negative figure rather than undefined behaviour.
[[nodiscard]] constexpr std::int32_t elapsedMilliseconds(ClockReading earlier, ClockReading later) {
    const auto seconds =
        static_cast<std::uint32_t>(later.seconds) - static_cast<std::uint32_t>(earlier.seconds);
    const auto milliseconds = static_cast<std::uint32_t>(later.milliseconds - earlier.milliseconds);
    return static_cast<std::int32_t>(seconds * 1000U + milliseconds);
}

} // namespace platform
