#include "seekmark/search.h"

#include <cinttypes>
#include <cstdio>

SearchOutcome bruteForceSearch(const unsigned char* text, std::int64_t textLength,
                               const unsigned char* pattern, std::int64_t patternSize) {
    const std::int64_t m = patternSize - 1;
    const std::int64_t lastAlignment = textLength - m;
    std::int64_t comparisons = 0;
    for (std::int64_t j = 0; j <= lastAlignment; ++j) {
        std::int64_t i = 0;
        while (i < m && pattern[i] == text[j + i]) {
            ++i;
        }
        if (i == m) {
            return SearchOutcome{true, j + 1, comparisons + m};
        }
        comparisons += i + 1;
    }
    return SearchOutcome{false, 0, comparisons};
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
