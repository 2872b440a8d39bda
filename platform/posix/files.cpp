#include "platform/files.h"

#include "platform/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As many symbolic links as the kernel follows before it gives up (ELOOP).
constexpr int LINK_HOPS = 40;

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

std::int64_t system::readSome(int descriptor, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

std::optional<std::int64_t> system::sizeToRead(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return S_ISREG(status.st_mode) ? std::int64_t{status.st_size} : 0;
}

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

OutputFile openOutput(const char* path) {
    return OutputFile(std::fopen(path, "w"));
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
    std::string temporary = temporaryNameBeside(targetPath_.native());
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        // A writable file in a folder we may not create files in: the only
        // way left is to rewrite it in place.
        return replacing && writeInPlace(targetPath_.native(), contents);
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
