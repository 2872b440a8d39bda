#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel moves at most about 2 GiB per read; larger files take several.
constexpr std::size_t LARGEST_READ = std::size_t{1} << 30;
// The first buffer for a source of unknown size; it doubles as it fills.
constexpr std::size_t FIRST_CHUNK = std::size_t{1} << 16;
// As many symbolic links as the kernel follows before it gives up (ELOOP).
constexpr int LINK_HOPS = 40;

// Reads until `size` bytes have arrived or the file ends; gives the number
// read, or -1 when a read fails.
std::int64_t readFully(int descriptor, char* buffer, std::size_t size) {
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

std::optional<FileBytes> readKnownSize(int descriptor, std::int64_t size) {
    FileBytes whole{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size)), size};
    if (readFully(descriptor, whole.bytes.get(), static_cast<std::size_t>(size)) != size) {
        return std::nullopt;
    }
    return whole;
}

std::optional<FileBytes> readToEnd(int descriptor) {
    std::size_t capacity = FIRST_CHUNK;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::copy_n(buffer.get(), size, larger.get());
            buffer = std::move(larger);
            capacity *= 2;
        }
        const std::int64_t got = readFully(descriptor, buffer.get() + size, capacity - size);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return FileBytes{std::move(buffer), static_cast<std::int64_t>(size)};
        }
        size += static_cast<std::size_t>(got);
    }
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `path` to the name they end at, which need not
// exist yet (a dangling link names the file to create).
std::string followLinks(std::string path) {
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            break;
        }
        std::string target(PATH_MAX, '\0');
        ssize_t length = 0;
        while ((length = ::readlink(path.c_str(), target.data(), target.size())) ==
               static_cast<ssize_t>(target.size())) {
            target.resize(target.size() * 2); // the link may have been cut short
        }
        if (length < 0) {
            break;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.starts_with('/')) {
            path = target;
        } else {
            path = folderOf(path);
            path += '/';
            path += target;
        }
    }
    return path;
}

// A name for a new file in the folder of `path`, as a template for mkstemp.
// Short, so that it fits wherever the target's own name does.
std::string temporaryNameBeside(const std::string& path) {
    return folderOf(path) + "/.seekmark.XXXXXX";
}

mode_t creationMask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool sameFile(const struct stat& file, int descriptor) {
    struct stat other {};
    return ::fstat(descriptor, &other) == 0 && other.st_dev == file.st_dev &&
           other.st_ino == file.st_ino;
}

OutputFile streamFor(int descriptor) {
    std::FILE* stream = ::fdopen(descriptor, "w");
    if (stream == nullptr) {
        ::close(descriptor);
    }
    return OutputFile(stream);
}

bool writeInPlace(const std::string& path, std::string_view contents) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    auto stream = streamFor(descriptor);
    return stream && writeAll(stream.get(), contents) && closeOutput(std::move(stream));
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
    if (::fstat(file.descriptor(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        return readKnownSize(file.descriptor(), status.st_size);
    }
    return readToEnd(file.descriptor());
}

std::optional<std::string> readHead(const InputFile& file, std::size_t limit) {
    std::string head(limit, '\0');
    const std::int64_t got = readFully(file.descriptor(), head.data(), limit);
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

bool writeAll(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool closeOutput(OutputFile file) {
    std::FILE* stream = file.release();
    const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : direct_(std::move(other.direct_)), targetPath_(std::move(other.targetPath_)) {}

StagedOutput::~StagedOutput() = default;

std::optional<StagedOutput> StagedOutput::open(const char* path) {
    // Opening without creating or truncating tells whether an existing file
    // may be written, and what it is, while leaving it untouched. O_NONBLOCK
    // turns a FIFO that nobody reads into a refusal instead of a hang.
    const int existing = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (existing >= 0) {
        struct stat status {};
        if (::fstat(existing, &status) != 0) {
            ::close(existing);
            return std::nullopt;
        }
        if (!S_ISREG(status.st_mode)) {
            ::fcntl(existing, F_SETFL, ::fcntl(existing, F_GETFL) & ~O_NONBLOCK);
            auto stream = streamFor(existing);
            if (!stream) {
                return std::nullopt;
            }
            return StagedOutput(std::move(stream), path);
        }
        ::close(existing);
        // Our own redirected output: write after what we printed, through
        // the same open file, rather than replace it.
        for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
            if (sameFile(status, standard)) {
                auto stream = streamFor(::dup(standard));
                if (!stream) {
                    return std::nullopt;
                }
                return StagedOutput(std::move(stream), path);
            }
        }
        return StagedOutput(nullptr, followLinks(path));
    }
    if (errno != ENOENT) {
        return std::nullopt;
    }
    // A new file: its folder must let us create one there.
    std::string target = followLinks(path);
    std::string probe = temporaryNameBeside(target);
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0) {
        return std::nullopt;
    }
    ::close(descriptor);
    ::unlink(probe.c_str());
    return StagedOutput(nullptr, std::move(target));
}

bool StagedOutput::commit(std::string_view contents) {
    if (direct_) {
        return writeAll(direct_.get(), contents) && closeOutput(std::move(direct_));
    }
    struct stat old {};
    const bool replacing = ::stat(targetPath_.c_str(), &old) == 0;
    std::string temporary = temporaryNameBeside(targetPath_);
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        // A writable file in a folder we may not create files in: the only
        // way left is to rewrite it in place.
        return replacing && writeInPlace(targetPath_, contents);
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    if (replacing) {
        ::fchmod(descriptor, old.st_mode & 07777);
        // Only a privileged user may give the file away; others keep it.
        [[maybe_unused]] const int owned = ::fchown(descriptor, old.st_uid, old.st_gid);
    } else {
        ::fchmod(descriptor, 0666 & ~creationMask());
    }
    auto stream = streamFor(descriptor);
    const bool written =
        stream && writeAll(stream.get(), contents) && closeOutput(std::move(stream));
    if (!written || ::rename(temporary.c_str(), targetPath_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
