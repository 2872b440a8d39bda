#include "platform/files.h"

#include "platform/startup.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel moves at most about 2 GiB per read; larger files take several.
constexpr std::size_t LARGEST_READ = std::size_t{1} << 30;

// Reads until `size` bytes have arrived or the file ends; gives the number
// read, or -1 when a read fails.
std::int64_t readFully(int descriptor, unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(descriptor, buffer + done, std::min(size - done, LARGEST_READ));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = other.release();
    }
    return *this;
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

int InputFile::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

std::optional<InputFile> openInput(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    InputFile file(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return file;
}

std::optional<FileBytes> readWhole(const InputFile& file) {
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    FileBytes whole{std::make_unique_for_overwrite<unsigned char[]>(size), status.st_size};
    if (readFully(file.descriptor(), whole.bytes.get(), size) != whole.size) {
        return std::nullopt;
    }
    return whole;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (address_ != nullptr) {
            ::munmap(address_, size_);
        }
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (address_ != nullptr) {
        ::munmap(address_, size_);
    }
}

std::optional<MappedFile> mapWhole(const InputFile& file) {
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return MappedFile{};
    }
    void* address =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.descriptor(), 0);
    if (address == MAP_FAILED) {
        if (errno == ENOMEM) {
            terminateOnAllocationFailure();
        }
        return std::nullopt;
    }
    return MappedFile{address, size};
}

std::optional<std::string> readHead(const InputFile& file, std::size_t limit) {
    std::string head(limit, '\0');
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): read() fills raw bytes.
    const std::int64_t got =
        readFully(file.descriptor(), reinterpret_cast<unsigned char*>(head.data()), limit);
    if (got < 0) {
        return std::nullopt;
    }
    head.resize(static_cast<std::size_t>(got));
    return head;
}

void OutputCloser::operator()(std::FILE* stream) const {
    std::fclose(stream);
}

OutputFile openOutput(const char* path) {
    return OutputFile(std::fopen(path, "w"));
}

OutputFile openOutputKeepingContents(const char* path) {
    constexpr mode_t CREATION_MODE = 0666; // as fopen creates files, before the umask
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, CREATION_MODE);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(descriptor, "w");
    if (stream == nullptr) {
        ::close(descriptor);
    }
    return OutputFile(stream);
}

bool replaceContents(std::FILE* stream, std::string_view bytes) {
    struct stat status {};
    const int descriptor = ::fileno(stream);
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        ::ftruncate(descriptor, 0) != 0) {
        return false;
    }
    return writeAll(stream, bytes);
}

bool writeAll(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool closeOutput(OutputFile file) {
    std::FILE* stream = file.release();
    const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

} // namespace platform
