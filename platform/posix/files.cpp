#include "platform/files.h"

#include "platform/posix/signals.h"
#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As many symbolic links as the kernel follows before it gives up (ELOOP).
constexpr int LINK_HOPS = 40;

namespace fs = std::filesystem;

// Follows symbolic links from `path` to the name they end at, which need not
// exist yet (a dangling link names the file to create).
fs::path followLinks(fs::path path) {
    std::error_code error;
    for (int hop = 0; hop < LINK_HOPS && fs::is_symlink(fs::symlink_status(path, error)); ++hop) {
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        // An absolute target replaces the path; a relative one lies beside the link.
        path = path.parent_path() / target;
    }
    return path;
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

// A descriptor closed on destruction.
class Descriptor {
  public:
    explicit Descriptor(int value) : value_(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (value_ >= 0) {
            ::close(value_);
        }
    }
    [[nodiscard]] int get() const { return value_; }

  private:
    int value_;
};

// The folder that `path` lies in, opened to work relative to it, so that the
// names made in it stay short whatever the length of the folder's path.
Descriptor openFolderOf(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Creates a new, empty file in `folder` under a short name of the form
// ".seekmark.XXXXXX", with the permissions that a new file gets (0666 less
// the creation mask). Gives its descriptor and sets `name`, or gives -1.
int createTemporary(int folder, std::string& name) {
    constexpr std::uint64_t TRIES = 100;
    constexpr std::string_view LETTERS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (std::uint64_t attempt = 1; attempt <= TRIES; ++attempt) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t bits = static_cast<std::uint64_t>(now.tv_nsec) ^
                             (static_cast<std::uint64_t>(::getpid()) << 32U) ^
                             (attempt * 0x9E3779B97F4A7C15ULL);
        name = ".seekmark.";
        for (int letter = 0; letter < 6; ++letter) {
            name += LETTERS[bits % LETTERS.size()];
            bits /= LETTERS.size();
        }
        const int descriptor =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

// Rewrites the existing file `name` in `folder` in place (see rewriteInPlace).
bool rewriteNamed(int folder, const std::string& name, std::string_view contents) {
    const Descriptor file(::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC));
    return file.get() >= 0 && rewriteInPlace(file.get(), contents);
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

std::optional<system::FileFacts> system::examine(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileFacts{S_ISREG(status.st_mode), S_ISDIR(status.st_mode), status.st_size};
}

std::int64_t system::writeSome(int descriptor, std::string_view bytes, std::int64_t offset) {
    for (;;) {
        const ssize_t done = ::pwrite(descriptor, bytes.data(), bytes.size(), offset);
        if (done >= 0 || errno != EINTR) {
            return done;
        }
    }
}

bool system::flushToDisk(int descriptor) {
    return ::fsync(descriptor) == 0;
}

bool system::cutTo(int descriptor, std::int64_t length) {
    return ::ftruncate(descriptor, length) == 0;
}

bool system::stopPending() {
    return posix::HeldSignals::pending();
}

int system::openForReading(const char* path) {
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

void system::closeDescriptor(int descriptor) {
    ::close(descriptor);
}

OutputFile openOutput(const char* path) {
    return OutputFile(std::fopen(path, "w"));
}

std::optional<StagedOutput> StagedOutput::openNamed(const char* path) {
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
    // A new file: its folder must let us create one there. The probe lives
    // while the termination signals are held, so none can leave it behind.
    fs::path target = followLinks(path);
    const Descriptor folder = openFolderOf(target);
    if (folder.get() < 0 || !target.has_filename()) {
        return std::nullopt;
    }
    const posix::HeldSignals held;
    std::string probe;
    const int descriptor = createTemporary(folder.get(), probe);
    if (descriptor < 0) {
        return std::nullopt;
    }
    ::close(descriptor);
    ::unlinkat(folder.get(), probe.c_str(), 0);
    return StagedOutput(nullptr, std::move(target));
}

bool StagedOutput::replaceTarget(std::string_view contents) {
    // From here until the new contents are in place, SIGINT, SIGTERM and
    // SIGHUP wait: one that arrives meanwhile undoes everything (the old
    // contents stay) and then ends the process; once the contents are in
    // place, the run has succeeded and they are never let go.
    posix::HeldSignals held;
    const std::string name = targetPath_.filename();
    const Descriptor folder = openFolderOf(targetPath_);
    if (folder.get() < 0) {
        return false;
    }
    struct stat old {};
    const bool replacing = ::fstatat(folder.get(), name.c_str(), &old, 0) == 0;
    std::string temporary;
    const int descriptor = createTemporary(folder.get(), temporary);
    if (descriptor < 0) {
        // A writable file in a folder where no file can be made (no
        // permission, no free inodes): the only way left is in place.
        if (!replacing || !rewriteNamed(folder.get(), name, contents)) {
            return false;
        }
        held.keep();
        return true;
    }
    if (replacing) {
        ::fchmod(descriptor, old.st_mode & 07777);
        // Only a privileged user may give the file away; others keep it.
        [[maybe_unused]] const int owned = ::fchown(descriptor, old.st_uid, old.st_gid);
    }
    auto stream = streamFor(descriptor);
    const bool written =
        stream && writeAll(stream.get(), contents) && closeOutput(std::move(stream));
    if (!written || system::stopPending()) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    if (::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        // A file that may be written but not replaced, such as another
        // user's file in a folder with the sticky bit: rewritten in place.
        if (!replacing || !rewriteNamed(folder.get(), name, contents)) {
            return false;
        }
    }
    held.keep();
    return true;
}

} // namespace platform
