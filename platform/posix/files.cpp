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

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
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
    : stream_(std::move(other.stream_)), temporaryPath_(std::exchange(other.temporaryPath_, {})),
      targetPath_(std::move(other.targetPath_)) {}

StagedOutput::~StagedOutput() {
    stream_.reset();
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
    }
}

std::optional<StagedOutput> StagedOutput::open(const char* path) {
    // Opening without creating or truncating tells whether an existing file
    // may be written, and what it is, while leaving it untouched.
    const int existing = ::open(path, O_WRONLY | O_CLOEXEC);
    struct stat status {};
    if (existing >= 0 && ::fstat(existing, &status) == 0 && !S_ISREG(status.st_mode)) {
        auto stream = streamFor(existing);
        if (!stream) {
            return std::nullopt;
        }
        return StagedOutput(std::move(stream), {}, path);
    }
    if (existing >= 0) {
        ::close(existing);
        // Our own redirected output: write after what we printed, through
        // the same open file, rather than replace it.
        for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
            if (sameFile(status, standard)) {
                auto stream = streamFor(::dup(standard));
                if (!stream) {
                    return std::nullopt;
                }
                return StagedOutput(std::move(stream), {}, path);
            }
        }
    } else if (errno != ENOENT) {
        return std::nullopt;
    }

    const std::string target = followLinks(path);
    std::string temporary = folderOf(target) + "/." + nameOf(target) + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return std::nullopt;
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    if (existing >= 0) {
        ::fchmod(descriptor, status.st_mode & 07777);
        // Only a privileged user may give the file away; others keep it.
        [[maybe_unused]] const int owned = ::fchown(descriptor, status.st_uid, status.st_gid);
    } else {
        ::fchmod(descriptor, 0666 & ~creationMask());
    }
    auto stream = streamFor(descriptor);
    if (!stream) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    return StagedOutput(std::move(stream), std::move(temporary), target);
}

bool StagedOutput::commit(std::string_view contents) {
    if (!writeAll(stream_.get(), contents) || !closeOutput(std::move(stream_))) {
        return false;
    }
    if (temporaryPath_.empty()) {
        return true;
    }
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        return false;
    }
    temporaryPath_.clear();
    return true;
}

} // namespace platform
