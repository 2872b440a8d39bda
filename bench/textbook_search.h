#pragma once

#include <cstdint>

// The brute-force search as string-matching research tools write and build
// it: for each alignment, compare the pattern with the text left to right
// until a byte differs or the whole pattern matched. It counts nothing.
// Built alone, with -O3 -msse4 (see CMakeLists.txt), so that nothing of the
// benchmark is inlined into it. Gives the 1-based position of the first
// occurrence of the pattern, or 0.
[[nodiscard]] std::int64_t textbookSearch(const unsigned char* text, std::int64_t n,
                                          const unsigned char* pattern, std::int64_t m);
