#pragma once

#include <cstdint>
#include <span>

namespace flipbrew {

// A stream of random '0' and '1' characters. The same seed always gives the
// same stream, however it is cut into calls.
class FlipSource {
  public:
    explicit FlipSource(std::uint64_t seed) : state_(seed) {}

    // Fills `out` with the next characters of the stream.
    void fill(std::span<char> out);

  private:
    std::uint64_t next();

    std::uint64_t state_;
    std::uint64_t bits_ = 0;
    int bitsLeft_ = 0;
};

} // namespace flipbrew
