/*
 * Copies a delivered pattern into the fixed PatternBuffer, either whole or up to its first line
 * end, and says whether a terminating zero fits; trimPattern then strips trailing spaces and line
 * ends and gives the length.
 */
#include "inputs/pattern.h"

#include <algorithm>

namespace inputs {

namespace {

bool holdsTerminator(const PatternBuffer& buffer) {
    return std::find(buffer.begin(), buffer.end(), '\0') != buffer.end();
}

} // namespace

bool readPatternBlock(std::string_view delivered, PatternBuffer& buffer) {
    const std::size_t kept = std::min(delivered.size(), buffer.size());
    std::copy_n(delivered.begin(), kept, buffer.begin());
    // Zeroing the rest means any delivery shorter than the buffer ends terminated; one that fills
    // the buffer passes only if its own bytes hold a zero.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(), '\0');
    return holdsTerminator(buffer);
}

bool readPatternLine(std::string_view delivered, PatternBuffer& buffer) {
    for (std::size_t position = 0; position < buffer.size(); ++position) {
        if (position == delivered.size()) {
            buffer[position] = '\0';
            return true;
        }
        const char c = delivered[position];
        if (c == '\n' || c == '\r') {
            buffer[position] = '\0';
            return true;
        }
        buffer[position] = c;
    }
    // The buffer filled without a line end, so the line fits only if a copied byte was zero.
    return holdsTerminator(buffer);
}

std::int32_t trimPattern(PatternBuffer& buffer) {
    std::size_t length =
        std::min(std::string_view(buffer.data(), buffer.size()).find('\0'), buffer.size());
    // For "ab \n", two bytes are zeroed and 2 is returned.
    while (length > 0 && (buffer[length - 1] == ' ' || buffer[length - 1] == '\n' ||
                          buffer[length - 1] == '\r')) {
        buffer[--length] = '\0';
    }
    return static_cast<std::int32_t>(length);
}

} // namespace inputs
