#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A file opened for reading, owned by its descriptor. Bytes come through raw:
// no line-end translation, no end-of-data byte.
class InputFile {
  public:
    explicit InputFile(int descriptor) : descriptor_(descriptor) {}
    InputFile(InputFile&& other) noexcept : descriptor_(other.release()) {}
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    [[nodiscard]] int descriptor() const { return descriptor_; }

  private:
    int release();
    int descriptor_ = -1;
};

// Opens an existing file for reading. A directory, or anything else that
// cannot be opened, gives nullopt.
[[nodiscard]] std::optional<InputFile> openInput(const char* path);

// A whole file's bytes, exactly as many as the file held when it was opened.
struct FileBytes {
    std::unique_ptr<unsigned char[]> bytes;
    std::int64_t size = 0;
};

// Reads the file whole: the size comes from the descriptor, the buffer is
// allocated once (an allocation failure ends the process through the new
// handler) and filled by bulk reads. Gives nullopt when fewer bytes arrive
// than the size announced, or when a read fails.
[[nodiscard]] std::optional<FileBytes> readWhole(const InputFile& file);

// A whole file mapped read-only into memory, unmapped on destruction.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    MappedFile(MappedFile&& other) noexcept
        : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] std::string_view bytes() const {
        return {static_cast<const char*>(address_), size_};
    }

  private:
    void* address_ = nullptr;
    std::size_t size_ = 0;
};

// Maps the whole file, with every page read in at once: for small files that
// are read from end to end this is cheaper than copying them. When the
// address space is exhausted the process ends as on any failed allocation.
// Gives nullopt when the file cannot be mapped for another reason. The file
// must not shrink while it is mapped.
[[nodiscard]] std::optional<MappedFile> mapWhole(const InputFile& file);

// Reads the file's first bytes, at most `limit` of them (fewer at the end of
// the file). Gives nullopt when a read fails.
[[nodiscard]] std::optional<std::string> readHead(const InputFile& file, std::size_t limit);

struct OutputCloser {
    void operator()(std::FILE* stream) const;
};

// A file opened for writing through stdio; closed on destruction unless
// closeOutput took it first.
using OutputFile = std::unique_ptr<std::FILE, OutputCloser>;

// Creates or truncates a file for writing. Gives an empty pointer on failure.
[[nodiscard]] OutputFile openOutput(const char* path);

// Opens a file for writing, creating it when it does not exist, but leaves
// an existing file's contents alone until replaceContents. A run that fails
// after opening then leaves the old contents in place.
[[nodiscard]] OutputFile openOutputKeepingContents(const char* path);

// Empties the file (when it is a regular file) and writes `bytes` into it.
// False when the stream reports an error.
[[nodiscard]] bool replaceContents(std::FILE* stream, std::string_view bytes);

// Writes every byte; false when the stream reports an error.
[[nodiscard]] bool writeAll(std::FILE* stream, std::string_view bytes);

// Flushes and closes the file; false when any write so far, the flush or the
// close failed.
[[nodiscard]] bool closeOutput(OutputFile file);

} // namespace platform
