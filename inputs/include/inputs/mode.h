#pragma once

#include <optional>

namespace inputs {

enum class SearchMode { Binary, Natural };

// Picks the mode from the first character of the mode word: 'b' or 'B' for
// Binary, 's' or 'S' for Natural; the rest of the word is ignored.
[[nodiscard]] std::optional<SearchMode> parseMode(const char* word);

// parseMode, printing "***Argument 1 not one of sSbB\n\n" on standard error
// when the word selects no mode.
[[nodiscard]] std::optional<SearchMode> selectMode(const char* word);

} // namespace inputs
