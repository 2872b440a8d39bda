// Both pattern readers and the trimming on arbitrary byte streams. The first
// byte picks the reader; the rest is the stream, of which the readers see at
// most the buffer's capacity, as from a file.

#include "inputs/pattern.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool lineReader = (data[0] & 1U) != 0;
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string_view delivered = stream.substr(0, inputs::PATTERN_CAPACITY);

    inputs::PatternBuffer buffer{};
    buffer.fill('#');
    const bool fits = lineReader ? inputs::readPatternLine(delivered, buffer)
                                 : inputs::readPatternBlock(delivered, buffer);
    // The pattern ends at the first NUL, and for the line reader at the first line end.
    const std::string_view ends =
        lineReader ? std::string_view("\0\n\r", 3) : std::string_view("\0", 1);
    const std::size_t expectedLength = std::min(delivered.find_first_of(ends), delivered.size());
    if (!fits) {
        check(expectedLength >= inputs::PATTERN_CAPACITY);
        return 0;
    }
    check(expectedLength < inputs::PATTERN_CAPACITY);
    const std::string pattern(buffer.data());
    check(pattern == delivered.substr(0, expectedLength));

    const std::int32_t m = inputs::trimPattern(buffer);
    const auto length = static_cast<std::size_t>(m);
    check(m >= 0 && length <= pattern.size());
    check(buffer[length] == '\0');
    check(length == 0 || !isTrimmed(buffer[length - 1]));
    check(std::all_of(pattern.begin() + static_cast<std::ptrdiff_t>(length), pattern.end(),
                      [](char c) { return isTrimmed(c); }));
    return 0;
}
