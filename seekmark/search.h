#pragma once

#include <cstdint>

// What one search found and what it cost.
struct SearchOutcome {
    bool found = false;
    std::int64_t position = 0;    // 1-based position of the first occurrence, when found
    std::int64_t comparisons = 0; // byte comparisons made
};

// The naive left-to-right search for the first occurrence of the pattern:
// for each alignment from the start of the text, compare one byte at a time
// until a mismatch, then move to the next alignment and start again at the
// pattern's first byte. Every comparison is counted. `patternSize` is the
// pattern's length plus one (its terminator, which is never read). Reads
// text[0 .. textLength) and pattern[0 .. patternSize - 1) only; allocates and
// prints nothing. An empty pattern matches at position 1 with no comparison.
[[nodiscard]] SearchOutcome bruteForceSearch(const unsigned char* text, std::int64_t textLength,
                                             const unsigned char* pattern,
                                             std::int64_t patternSize);

// bruteForceSearch, then the verdict line on standard output,
// "MATCH AT BYTE <position>\n" or "NO MATCH\n". Gives the comparison count.
std::int64_t runSearch(const unsigned char* text, std::int64_t textLength,
                       const unsigned char* pattern, std::int64_t patternSize);
