#pragma once

// Used only inside platform/: what each system provides so that the reading
// loops in files.cpp can be shared.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::system {

// One read of at most `size` bytes from the descriptor: the number of bytes
// read, 0 at the end of the file, -1 when the read fails. An interrupted read
// is retried.
[[nodiscard]] std::int64_t readSome(int descriptor, char* buffer, std::size_t size);

// How many bytes to read in one go: the size of a regular file, or 0 for
// anything to be read to its end (a pipe, a device, a file that reports size
// 0). Nullopt when the descriptor cannot be examined.
[[nodiscard]] std::optional<std::int64_t> sizeToRead(int descriptor);

} // namespace platform::system
