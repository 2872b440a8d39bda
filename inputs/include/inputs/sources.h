#pragma once

#include "inputs/mode.h"
#include "inputs/pattern.h"
#include "platform/files.h"

#include <optional>
#include <string>

namespace inputs {

// The generators hand their output over through these files in the working
// directory. Each is removed just before the generator that writes it
// starts, created by that generator, and left in place after the run.
inline constexpr const char* TEXT_FILE = "temp_file_text";
inline constexpr const char* PATTERN_FILE = "temp_file_pattern";

// An opened text, not yet read, and the name to report it by.
struct TextSource {
    platform::InputFile file;
    std::string name;
};

// A loaded text: every byte the file held, of any value.
using Text = platform::FileBytes;

// Each function below prints its failure message on standard error (two
// lines for a generator that cannot be found) before giving nullopt or
// false; the caller then exits with status 1.

// Binary mode runs the binary generator into TEXT_FILE and opens that;
// natural mode opens the file named by `argument`.
[[nodiscard]] std::optional<TextSource> openTextSource(SearchMode mode, const char* argument);

// Reads the whole text and closes it: a regular file gives exactly the bytes
// its size announces; a pipe, a device or a file that reports size 0 is read
// to its end.
[[nodiscard]] std::optional<Text> loadText(TextSource source);

// Fills the buffer with the pattern. Binary mode generates it; natural mode
// generates words when `argument` converts to a nonzero number, and otherwise
// reads the first line of the file it names.
[[nodiscard]] bool preparePattern(SearchMode mode, const char* argument, PatternBuffer& buffer);

} // namespace inputs
