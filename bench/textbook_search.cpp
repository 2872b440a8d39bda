/*
 * Brute-force search: each alignment j compares while bytes agree, returning j + 1 on a full
 * match, else 0.
 */
#include "textbook_search.h"

std::int64_t textbookSearch(const unsigned char* text, std::int64_t n, const unsigned char* pattern,
                            std::int64_t m) {
    for (std::int64_t j = 0; j <= n - m; ++j) {
        std::int64_t i = 0;
        for (i = 0; i < m && pattern[i] == text[i + j]; ++i) {
        }
        if (i >= m) {
            return j + 1;
        }
    }
    return 0;
}
