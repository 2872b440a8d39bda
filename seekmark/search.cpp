#include "seekmark/search.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

SearchOutcome bruteForceSearch(const unsigned char* text, std::int64_t textLength,
                               const unsigned char* pattern, std::int64_t patternSize) {
    const std::int64_t m = patternSize - 1;
    if (m <= 0) {
        return SearchOutcome{true, 1, 0};
    }
    const std::int64_t alignments = textLength - m + 1;
    const unsigned char first = pattern[0];
    // Every alignment examined costs one comparison of the pattern's first
    // byte; `extra` counts the comparisons after it. Keeping the two apart
    // leaves the scan over first-byte mismatches, where most alignments end,
    // nothing to do but move on.
    std::int64_t extra = 0;
    for (std::int64_t j = 0; j < alignments; ++j) {
        if (text[j] != first) {
            continue;
        }
        std::int64_t i = 1;
        while (i < m && pattern[i] == text[j + i]) {
            ++i;
        }
        if (i == m) {
            return SearchOutcome{true, j + 1, (j + 1) + extra + (m - 1)};
        }
        extra += i;
    }
    return SearchOutcome{false, 0, std::max<std::int64_t>(alignments, 0) + extra};
}

std::int64_t runSearch(const unsigned char* text, std::int64_t textLength,
                       const unsigned char* pattern, std::int64_t patternSize) {
    const SearchOutcome outcome = bruteForceSearch(text, textLength, pattern, patternSize);
    if (outcome.found) {
        std::printf("MATCH AT BYTE %" PRId64 "\n", outcome.position);
    } else {
        std::fputs("NO MATCH\n", stdout);
    }
    return outcome.comparisons;
}
