#include "platform/files.h"

#include "platform/system.h"
#include "platform/win/wide.h"
#include "platform/windows_text.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace platform {

namespace {

// Probes for a free temporary name before giving up.
constexpr int TEMPORARY_TRIES = 100;

// The file that a symbolic link (or any other reparse point) leads to, or
// the path itself when it is none.
std::wstring finalPath(const std::wstring& path, HANDLE file) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    std::wstring target(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return path;
        }
        if (length < target.size()) {
            target.resize(length);
            return target;
        }
        target.resize(length);
    }
}

// The full path of `path`, or `path` itself when it has none. ReplaceFileW
// wants full paths under wine.
std::wstring fullPath(const std::wstring& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.native();
}

bool sameFile(HANDLE file, HANDLE other) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return other != nullptr && other != INVALID_HANDLE_VALUE &&
           ::GetFileInformationByHandle(file, &first) != 0 &&
           ::GetFileInformationByHandle(other, &second) != 0 &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// A duplicate of this process's standard output or error handle when `path`
// names the file that it writes to.
std::optional<HANDLE> standardHandleFor(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<HANDLE> duplicate;
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE standard = ::GetStdHandle(which);
        HANDLE copy = nullptr;
        if (sameFile(file, standard) &&
            ::DuplicateHandle(::GetCurrentProcess(), standard, ::GetCurrentProcess(), &copy, 0,
                              FALSE, DUPLICATE_SAME_ACCESS) != 0) {
            duplicate = copy;
            break;
        }
    }
    ::CloseHandle(file);
    return duplicate;
}

// A text-mode stream over `handle`, which it then owns: each line feed
// written goes out as carriage return and line feed.
OutputFile textStreamFor(HANDLE handle) {
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(descriptor, "wt");
    if (stream == nullptr) {
        ::_close(descriptor);
    }
    return OutputFile(stream);
}

// Creates a new, empty file beside `target`, under a short name, so that it
// fits wherever the target's own name does.
HANDLE createTemporary(const std::wstring& target, std::wstring& temporary) {
    const std::wstring stem = std::filesystem::path(target).replace_filename(L".seekmark.");
    const unsigned long seed = ::GetCurrentProcessId() * 7919UL + ::GetTickCount();
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        temporary = stem + std::to_wstring(seed + static_cast<unsigned long>(attempt));
        HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Rewrites the existing file at `path` in place (see rewriteInPlace), its
// lines ending in CR LF as those of a new file do.
bool rewriteNamed(const std::wstring& path, std::string_view contents) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(file);
        return false;
    }
    const bool done = rewriteInPlace(descriptor, withCrLf(contents));
    ::_close(descriptor);
    return done;
}

// Puts the finished temporary file in place of the target. An existing
// target is replaced with ReplaceFileW, which gives the new file the old
// one's attributes and access rights.
bool replace(const std::wstring& temporary, const std::wstring& target) {
    if (::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                       nullptr, nullptr) != 0) {
        return true;
    }
    return ::GetLastError() == ERROR_FILE_NOT_FOUND &&
           ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace

std::int64_t system::readSome(int descriptor, char* buffer, std::size_t size) {
    const auto count = static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
    return ::_read(descriptor, buffer, count);
}

std::optional<system::FileFacts> system::examine(int descriptor) {
    struct _stat64 status {};
    if (::_fstat64(descriptor, &status) != 0) {
        return std::nullopt;
    }
    const auto kind = status.st_mode & _S_IFMT;
    return FileFacts{kind == _S_IFREG, kind == _S_IFDIR, status.st_size};
}

std::int64_t system::writeSome(int descriptor, std::string_view bytes, std::int64_t offset) {
    if (::_lseeki64(descriptor, offset, SEEK_SET) != offset) {
        return -1;
    }
    return ::_write(descriptor, bytes.data(),
                    static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX)));
}

bool system::flushToDisk(int descriptor) {
    return ::_commit(descriptor) == 0;
}

bool system::cutTo(int descriptor, std::int64_t length) {
    return ::_chsize_s(descriptor, length) == 0;
}

bool system::stopPending() {
    return false;
}

int system::openForReading(const char* path) {
    // Binary mode: carriage returns and 0x1A arrive as the bytes they are.
    return ::_wopen(win::widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void system::closeDescriptor(int descriptor) {
    ::_close(descriptor);
}

OutputFile openOutput(const char* path) {
    // Binary: the generators' files hold exactly the bytes written.
    // N: not inherited by child processes.
    return OutputFile(::_wfopen(win::widen(path).c_str(), L"wbN"));
}

std::optional<StagedOutput> StagedOutput::openNamed(const char* path) {
    const std::wstring wide = win::widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return std::nullopt;
    }
    // Our own redirected output: write after what we printed, through the
    // same open file, rather than replace it.
    if (auto standard = standardHandleFor(wide)) {
        auto stream = textStreamFor(*standard);
        if (!stream) {
            return std::nullopt;
        }
        return StagedOutput(std::move(stream), wide);
    }
    // Opening without creating or truncating tells whether an existing file
    // may be written, and what it is, while leaving it untouched.
    HANDLE existing = ::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        // A device such as NUL or CON, or a pipe: written directly.
        if (::GetFileType(existing) != FILE_TYPE_DISK) {
            auto stream = textStreamFor(existing);
            if (!stream) {
                return std::nullopt;
            }
            return StagedOutput(std::move(stream), wide);
        }
        std::wstring target = finalPath(fullPath(wide), existing);
        ::CloseHandle(existing);
        return StagedOutput(nullptr, std::move(target));
    }
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    // A new file: its folder must let us create one there.
    std::wstring target = fullPath(wide);
    std::wstring probe;
    HANDLE file = createTemporary(target, probe);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    ::CloseHandle(file);
    ::DeleteFileW(probe.c_str());
    return StagedOutput(nullptr, std::move(target));
}

bool StagedOutput::replaceTarget(std::string_view contents) {
    const std::wstring& target = targetPath_.native();
    const bool replacing = ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::wstring temporary;
    HANDLE file = createTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        // A writable file in a folder we may not create files in: the only
        // way left is to rewrite it in place.
        return replacing && rewriteNamed(target, contents);
    }
    auto stream = textStreamFor(file);
    const bool written =
        stream && writeAll(stream.get(), contents) && closeOutput(std::move(stream));
    if (!written || !replace(temporary, target)) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
