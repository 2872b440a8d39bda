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

void closeDescriptor(int descriptor);

// One read of at most `size` bytes from the descriptor: the number of bytes
// read, 0 at the end of the file, -1 when the read fails. An interrupted read
// is retried.
[[nodiscard]] std::int64_t readSome(int descriptor, char* buffer, std::size_t size);

// What an open descriptor refers to.
struct FileFacts {
    bool regular = false;
    bool folder = false;
    std::int64_t size = 0;
};

// Nullopt when the descriptor cannot be examined.
[[nodiscard]] std::optional<FileFacts> examine(int descriptor);

// One write of the start of `bytes` at `offset` in the file: the number of
// bytes written, or -1 when the write fails. An interrupted write is retried.
[[nodiscard]] std::int64_t writeSome(int descriptor, std::string_view bytes, std::int64_t offset);

// Makes what was written to the file reach the disk.
[[nodiscard]] bool flushToDisk(int descriptor);

// Sets the file's length to `length`, cutting or extending it.
[[nodiscard]] bool cutTo(int descriptor, std::int64_t length);

// True when a termination signal arrived while such signals were held back:
// the process is being ended, and must undo what it was doing. Always false
// on a system without them.
[[nodiscard]] bool stopPending();

// Address space for bytes, taken in two stages so that bytes can grow in
// place: reserveMemory sets aside `size` bytes of addresses without taking
// memory (nullptr when the system refuses); commitMemory makes `size` bytes
// from `start` within a reservation readable and writable (false when the
// system has no memory for them), and a committed page takes memory only
// once it is written; releaseMemory gives the whole reservation back.
// Offsets and sizes within a reservation are multiples of 64 KiB, except the
// end of the last commit.
[[nodiscard]] char* reserveMemory(std::size_t size);
[[nodiscard]] bool commitMemory(char* start, std::size_t size);
void releaseMemory(char* start, std::size_t size);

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

namespace platform {

// Rewrites the regular file open for reading and writing at `descriptor`
// (its start) in place, without ever cutting it short first: the new contents
// go over its start and reach the disk, and only then is it cut to their
// length, the last step, which leaves nothing to undo. When a step before
// fails (a full disk, a file-size limit), or a stop is pending, the bytes that
// were overwritten are written back and the old length restored; every byte
// past them is still the old one. A file that cannot be read, and so cannot be
// restored, is refused. Written once, for both systems, in files.cpp.
[[nodiscard]] bool rewriteInPlace(int descriptor, std::string_view contents);

} // namespace platform
