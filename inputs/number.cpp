/*
 * Reads an optionally signed decimal number from the start of a string, after any leading
 * whitespace, stopping at the first non-digit; text with no digits gives 0.
 */
#include "inputs/number.h"

namespace inputs {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t atol32(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size() && isSpace(text[position])) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    // Digits build up unsigned, so overlong input wraps modulo 2^32 instead of overflowing. For
    // "-12x" the loop gives 12, then 0U - 12, which is read back as -12.
    std::uint32_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        value = value * 10U + static_cast<std::uint32_t>(text[position] - '0');
    }
    if (negative) {
        value = 0U - value;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace inputs
