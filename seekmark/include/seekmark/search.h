#pragma once

#include <cstdint>
#include <string_view>

namespace seekmark {

// What one search found and what it cost.
struct SearchOutcome {
    bool found = false;
    std::int64_t position = 0;    // 1-based position of the first occurrence, when found
    std::int64_t comparisons = 0; // byte comparisons made
};

// The naive left-to-right search for the first occurrence of `pattern` in
// `text`, over raw bytes of any value. This is what seekmark times:
//
//   for each alignment j = 0, 1, ... up to |text| - |pattern|:
//     compare pattern[0] with text[j]; on equality go on with pattern[1] and
//     text[j + 1], and so on, one byte at a time, until a byte differs (the
//     next alignment follows) or the whole pattern matched (the search ends).
//
// Every byte comparison is counted, so a failed alignment costs the length of
// its matched prefix plus one and the matching one costs |pattern|. The loop
// makes exactly these comparisons in exactly this order, one at a time. It
// peels off the first comparison of each alignment: a scalar scan for
// pattern[0] that counts the alignments it passes, with the comparisons after
// the first byte added up separately. Its translation unit is built without
// auto-vectorisation, and CI checks that the compiled code holds no vector
// instructions, so a compiler cannot turn the scan into a different,
// many-bytes-at-a-time search.
//
// An empty pattern matches at position 1 with no comparison; a pattern longer
// than the text makes none and is not found. Allocates and prints nothing.
[[nodiscard]] SearchOutcome findFirst(std::string_view text, std::string_view pattern);

// findFirst with the pattern given by its size including a terminator, which
// is never read: the pattern's length is patternSize - 1.
[[nodiscard]] SearchOutcome bruteForceSearch(const char* text, std::int64_t textLength,
                                             const char* pattern, std::int64_t patternSize);

// findFirst, then the verdict line on standard output, "MATCH AT BYTE
// <position>\n" or "NO MATCH\n". Gives the comparison count.
std::int64_t runSearch(std::string_view text, std::string_view pattern);

} // namespace seekmark
