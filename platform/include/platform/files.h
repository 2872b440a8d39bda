#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A whole file's bytes, in memory taken from the system, given back when the
// FileBytes goes.
class FileBytes {
  public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    [[nodiscard]] std::string_view view() const { return {start_, size_}; }

  private:
    friend class GrowingBytes;

    char* start_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t size_ = 0;
};

// A file opened for reading, owned by its descriptor. Bytes come through raw:
// no line-end translation, no end-of-data byte.
class InputFile {
  public:
    InputFile(InputFile&& other) noexcept : descriptor_(other.release()) {}
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

  private:
    explicit InputFile(int descriptor) : descriptor_(descriptor) {}
    [[nodiscard]] int descriptor() const { return descriptor_; }
    int release();

    friend std::optional<InputFile> openInput(const char* path);
    friend std::optional<FileBytes> readWhole(const InputFile& file);
    friend std::optional<std::string> readHead(const InputFile& file, std::size_t limit,
                                               std::string_view ends);

    int descriptor_ = -1;
};

// Opens an existing file for reading. A directory, or anything else that
// cannot be opened, gives nullopt.
[[nodiscard]] std::optional<InputFile> openInput(const char* path);

// Reads the file whole, its bytes exactly as they are.
// - A regular file that reports a size above 0 gives exactly that many bytes,
//   read into memory of that size taken up front; nullopt when fewer arrive.
// - Anything else (a pipe, a character device, a file that reports size 0,
//   as those under /proc do) is read until its end, into memory that grows
//   in place, 8 MiB at a time, without copying what it holds: the memory
//   used stays below the bytes read plus 8 MiB. (Only where the system grants
//   less address space than the bytes need are they copied once into room
//   twice as large; see GrowingBytes.) An endless source runs out of memory
//   and ends the process as any failed allocation does.
// Gives nullopt when a read fails.
[[nodiscard]] std::optional<FileBytes> readWhole(const InputFile& file);

// Reads the file's first bytes, at most `limit` of them: fewer at the end of
// the file, or once a read has delivered one of the bytes in `ends`, so that
// a pipe whose writer stays open after that byte is not waited on. Gives
// nullopt when a read fails.
[[nodiscard]] std::optional<std::string> readHead(const InputFile& file, std::size_t limit,
                                                  std::string_view ends = {});

struct OutputCloser {
    void operator()(std::FILE* stream) const;
};

// A file opened for writing through stdio; closed on destruction unless
// closeOutput took it first.
using OutputFile = std::unique_ptr<std::FILE, OutputCloser>;

// Creates or truncates a file for writing; bytes go out as given, with no
// line-end translation on any system. Gives an empty pointer on failure.
[[nodiscard]] OutputFile openOutput(const char* path);

// Writes every byte; false when the stream reports an error.
[[nodiscard]] bool writeAll(std::FILE* stream, std::string_view bytes);

// Flushes and closes the file; false when any write so far, the flush or the
// close failed.
[[nodiscard]] bool closeOutput(OutputFile file);

// A file whose new contents replace the old ones all at once, or not at all.
//
// open() checks, without changing anything, that the path can be written:
// the name must not be empty, an existing file must open for writing, and a
// new one's folder must let a file be created. commit() then writes the
// contents to a temporary file beside the target, made relative to the
// opened folder (so that a path that fits the system's limit never fails
// because the temporary name would not), and renames it over the target; the
// replacement takes the old file's permissions, and a symbolic link is
// written through, not replaced. A special file (a device, a FIFO that
// someone reads) and a file that is this process's own standard output or
// error are written directly. A file in a folder where no file can be made
// (no permission, no free inodes), or that may be written but not replaced
// (another user's file in a folder with the sticky bit), is rewritten in
// place without being cut short first: the new contents go over its start
// and it is then cut to their length; when a step before the cut fails, its
// old bytes and length are put back (a file that cannot be read, and so not
// restored, is refused).
//
// Until commit() succeeds the path keeps exactly its old contents, and a path
// that did not exist still does not exist; no temporary file outlives commit().
// On POSIX systems SIGINT, SIGTERM and SIGHUP wait while commit() (or the
// probe of open()) has anything to undo; one that arrives meanwhile makes it
// undo everything before the signal ends the process. After a successful
// commit() they stay held, so the process ends as a success.
//
// On Windows the contents are written in text mode (each line feed as CR LF),
// a file with the read-only attribute cannot be written, and the replacement
// takes the old file's attributes and access rights.
class StagedOutput {
  public:
    StagedOutput(StagedOutput&& other) noexcept = default;
    StagedOutput& operator=(StagedOutput&& other) = delete;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput() = default;

    // Nullopt when the path cannot be written (a directory, a missing
    // folder, no permission, a FIFO without a reader).
    [[nodiscard]] static std::optional<StagedOutput> open(const char* path);

    // Writes `contents` and puts them in place. False when any of that
    // fails; the path then keeps its old contents.
    [[nodiscard]] bool commit(std::string_view contents);

  private:
    StagedOutput(OutputFile direct, std::filesystem::path targetPath)
        : direct_(std::move(direct)), targetPath_(std::move(targetPath)) {}

    // What each system does: open() for a name that is not empty, and
    // commit() for a target that is not written directly.
    [[nodiscard]] static std::optional<StagedOutput> openNamed(const char* path);
    [[nodiscard]] bool replaceTarget(std::string_view contents);

    OutputFile direct_; // set when the target is written directly
    std::filesystem::path targetPath_;
};

} // namespace platform
