#pragma once

#include <optional>

namespace inputs {

enum class SearchMode { Binary, Natural };

// Picks the mode from the first character of the mode word: 'b' or 'B' for
// Binary, 's' or 'S' for Natural; the rest of the word is ignored.
[[nodiscard]] std::optional<SearchMode> parseMode(const char* word);

// Reads a driver's command line: `expected` arguments after the program's
// name, the first of them the mode word. When it is not so, prints why on
// standard error and gives nullopt:
// - a wrong count: "***Invalid syntax. Expecting E arguments, recieved R.",
//   then "***Correct syntax is:", a blank line, `usage` and a blank line;
// - a word that selects no mode: "***Argument 1 not one of sSbB" and a blank
//   line.
[[nodiscard]] std::optional<SearchMode> readCommandLine(int argc, char** argv, int expected,
                                                        const char* usage);

} // namespace inputs
