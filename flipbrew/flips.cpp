/*
 * Turns a splitmix64 sequence into '0' and '1' characters, taking each 64-bit output least
 * significant bit first. Unused bits carry over between fill calls, so the stream does not depend
 * on how it is cut into calls.
 */
#include "flipbrew/flips.h"

namespace flipbrew {

std::uint64_t FlipSource::next() {
    // splitmix64: cheap, and every seed gives a well-mixed sequence.
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

void FlipSource::fill(std::span<char> out) {
    for (char& c : out) {
        if (bitsLeft_ == 0) {
            bits_ = next();
            bitsLeft_ = 64;
        }
        c = static_cast<char>('0' + (bits_ & 1U));
        bits_ >>= 1U;
        --bitsLeft_;
    }
}

} // namespace flipbrew
