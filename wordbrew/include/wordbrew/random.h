#pragma once

#include <cstdint>
#include <vector>

namespace wordbrew {

// Word numbers are drawn from 1 to DICTIONARY_WORDS. This is the draw range, not
// the dictionary's size: the copy shifts one word further per entry written, so
// the dictionary holds more words than this (see data/README.md).
inline constexpr std::int32_t DICTIONARY_WORDS = 174786;

// A linear congruential source: state = state * 22695477 + 1 (mod 2^32), and
// each draw is bits 16 to 30 of the new state, 0 to 32767. The same seed
// always gives the same draws.
struct RandomState {
    std::uint32_t state = 0;
};

// Sets the state to `seed` and discards one draw.
void seedRandom(RandomState& random, std::uint32_t seed);

[[nodiscard]] std::int32_t nextRandom(RandomState& random);

// Draws `count` word numbers, each from two draws: the first gives the high
// 15 bits and the second the low 15 bits of r, and the number is
// r mod DICTIONARY_WORDS + 1.
[[nodiscard]] std::vector<std::int32_t> drawWordNumbers(RandomState& random, std::int32_t count);

} // namespace wordbrew
