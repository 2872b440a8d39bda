/*
 * Checks that inputs::atol32 reads a table of texts with leading whitespace, signs, stray
 * characters and values past 32 bits. It also checks that elapsedMilliseconds subtracts readings
 * made of seconds and milliseconds, and that successive readClock readings keep milliseconds in 0
 * to 999 and never go back.
 */
#include "inputs/number.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// Overflow wraps modulo 2^32: "2147483648" comes back as the lowest int32, and "4294967297" (2^32
// + 1) comes back as 1.
TEST(Atol32, FollowsThe32BitLibraryRule) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"3", 3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-2", -2},
        {"+7", 7},
        {" \t\n42", 42},
        {"3 x", 3},
        {"- 5", 0},
        {"--5", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"4294967297", 1},
        {"-2147483648", -2147483647 - 1},
        {"-4294967295", 1},
        {"100000000000000000000", 1661992960}, // 10^20 mod 2^32
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inputs::atol32(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ElapsedMilliseconds, CombinesSecondsAndMilliseconds) {
    using platform::ClockReading;
    EXPECT_EQ(platform::elapsedMilliseconds({100, 250}, {100, 250}), 0);
    EXPECT_EQ(platform::elapsedMilliseconds({100, 250}, {100, 266}), 16);
    // The milliseconds borrow across a second: 101.001 minus 100.999 gives 2 ms.
    EXPECT_EQ(platform::elapsedMilliseconds({100, 999}, {101, 1}), 2);
    EXPECT_EQ(platform::elapsedMilliseconds({100, 0}, {103, 500}), 3500);
}

TEST(Clock, ReadingsNeverGoBack) {
    platform::ClockReading previous = platform::readClock();
    for (int i = 0; i < 1000; ++i) {
        const platform::ClockReading reading = platform::readClock();
        EXPECT_GE(reading.milliseconds, 0);
        EXPECT_LE(reading.milliseconds, 999);
        EXPECT_GE(platform::elapsedMilliseconds(previous, reading), 0);
        previous = reading;
    }
}

} // namespace
