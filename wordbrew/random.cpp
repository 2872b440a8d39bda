/*
 * Implements the linear congruential source and turns pairs of its 15-bit draws into word numbers.
 */
#include "wordbrew/random.h"

namespace wordbrew {

void seedRandom(RandomState& random, std::uint32_t seed) {
    random.state = seed;
    [[maybe_unused]] const std::int32_t discarded = nextRandom(random);
}

std::int32_t nextRandom(RandomState& random) {
    // Unsigned arithmetic wraps, which gives the mod 2^32 step.
    random.state = random.state * 22695477U + 1U;
    return static_cast<std::int32_t>((random.state >> 16U) & 0x7FFFU);
}

std::vector<std::int32_t> drawWordNumbers(RandomState& random, std::int32_t count) {
    std::vector<std::int32_t> numbers(static_cast<std::size_t>(count));
    for (std::int32_t& number : numbers) {
        const std::int32_t high = nextRandom(random);
        const std::int32_t low = nextRandom(random);
        // r = high * 32768 + low is at most 2^30 - 1, so it fits in int32; for example, high 1 and
        // low 0 give 32768 % 174786 + 1 = 32769.
        number = (high * 32768 + low) % DICTIONARY_WORDS + 1;
    }
    return numbers;
}

} // namespace wordbrew
