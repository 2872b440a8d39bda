#include "seekmark/search.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace seekmark {

SearchOutcome findFirst(std::string_view text, std::string_view pattern) {
    const auto n = static_cast<std::int64_t>(text.size());
    const auto m = static_cast<std::int64_t>(pattern.size());
    if (m == 0) {
        return SearchOutcome{true, 1, 0};
    }
    const std::int64_t alignments = n - m + 1;
    const char first = pattern[0];
    // Every alignment examined costs one comparison of the pattern's first
    // byte; `extra` counts the comparisons after it. Keeping the two apart
    // leaves the scan over first-byte mismatches, where most alignments end,
    // nothing to do but move on.
    std::int64_t extra = 0;
    for (std::int64_t j = 0; j < alignments; ++j) {
        if (text[static_cast<std::size_t>(j)] != first) {
            continue;
        }
        std::int64_t i = 1;
        while (i < m &&
               pattern[static_cast<std::size_t>(i)] == text[static_cast<std::size_t>(j + i)]) {
            ++i;
        }
        if (i == m) {
            return SearchOutcome{true, j + 1, (j + 1) + extra + (m - 1)};
        }
        extra += i;
    }
    return SearchOutcome{false, 0, std::max<std::int64_t>(alignments, 0) + extra};
}

SearchOutcome bruteForceSearch(const char* text, std::int64_t textLength, const char* pattern,
                               std::int64_t patternSize) {
    return findFirst(
        {text, static_cast<std::size_t>(std::max<std::int64_t>(textLength, 0))},
        {pattern, static_cast<std::size_t>(std::max<std::int64_t>(patternSize - 1, 0))});
}

std::int64_t runSearch(std::string_view text, std::string_view pattern) {
    const SearchOutcome outcome = findFirst(text, pattern);
    if (outcome.found) {
        std::printf("MATCH AT BYTE %" PRId64 "\n", outcome.position);
    } else {
        std::fputs("NO MATCH\n", stdout);
    }
    return outcome.comparisons;
}

} // namespace seekmark
