#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace inputs {

inline constexpr std::size_t PATTERN_CAPACITY = 512;

// Holds a NUL-terminated pattern of at most PATTERN_CAPACITY - 1 bytes.
using PatternBuffer = std::array<char, PATTERN_CAPACITY>;

// Both readers take the first bytes a pattern source delivered (at most
// PATTERN_CAPACITY of them; fewer means the source ended there) and fill the
// buffer. They give false when the buffer ends up without a terminator, that
// is when the pattern would be PATTERN_CAPACITY bytes or longer.

// Generated patterns: every delivered byte, up to the first NUL; every
// position after the end of the data holds 0.
[[nodiscard]] bool readPatternBlock(std::string_view delivered, PatternBuffer& buffer);

// Pattern files: the first line, which ends at a line feed, a carriage return
// or the end of the data; the line end is not kept.
[[nodiscard]] bool readPatternLine(std::string_view delivered, PatternBuffer& buffer);

// Cuts trailing blanks, line feeds and carriage returns from the pattern and
// gives the length that remains. Leading and inner blanks, tabs and every
// other byte stay. The pattern ends at the buffer's first NUL, which the
// readers above always leave; a buffer without one is taken whole, and
// trimming never reaches past it.
[[nodiscard]] std::int32_t trimPattern(PatternBuffer& buffer);

} // namespace inputs
