#pragma once

// Used only inside platform/: the narrow calls that each system provides, so
// that the code around them is written once.

#include "platform/process.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system {

// Opens an existing file for reading, bytes as they are, not inherited by
// child processes. Gives its descriptor, or -1.
[[nodiscard]] int openForReading(const char* path);

// Whether the descriptor can be read as a file: false for a folder, and for
// a descriptor that cannot be examined.
[[nodiscard]] bool readsAsFile(int descriptor);

void closeDescriptor(int descriptor);

// One read of at most `size` bytes from the descriptor: the number of bytes
// read, 0 at the end of the file, -1 when the read fails. An interrupted read
// is retried.
[[nodiscard]] std::int64_t readSome(int descriptor, char* buffer, std::size_t size);

// How many bytes to read in one go: the size of a regular file, or 0 for
// anything to be read to its end (a pipe, a device, a file that reports size
// 0). Nullopt when the descriptor cannot be examined.
[[nodiscard]] std::optional<std::int64_t> sizeToRead(int descriptor);

// What separates the folders of the search path.
extern const char PATH_LIST_SEPARATOR;

// The path of the program `name` in `directory` (one entry of the search path,
// as written there), as this system looks for it; nullopt when there is none.
[[nodiscard]] std::optional<std::string> findIn(std::string_view directory, std::string_view name);

// Starts the program at `path`, found under `name`, and waits for it, as
// runProgram describes.
[[nodiscard]] ProgramRun runFound(const std::string& path, std::string_view name,
                                  const std::vector<std::string>& arguments);

// Gives standard streams that arrived closed a placeholder, and makes writes
// to a closed pipe or past the file-size limit fail rather than end the
// process.
void prepareStandardStreams();

// Writes `message` to standard error without stdio or the heap, either of
// which may be unusable; whether it arrives is not checked.
void writeToStandardError(std::string_view message);

} // namespace platform::system
