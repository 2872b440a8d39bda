/*
 * Moves bytes between descriptors and memory. readFully and writeAt loop over the system's single
 * reads and writes, at most LARGEST_TRANSFER each. readWhole chooses either a read of the
 * announced size or a read to the end into GrowingBytes, and readHead can stop at chosen bytes.
 * InputFile owns its descriptor and closes it on destruction. The stdio functions write and close
 * OutputFile streams, which StagedOutput::commit uses for a direct target.
 */
#include "platform/files.h"

#include "platform/growing_bytes.h"
#include "platform/system.h"

#include <algorithm>
#include <span>

namespace platform {

namespace {

// The most that one read or write asks for; larger amounts take several.
constexpr std::size_t LARGEST_TRANSFER = std::size_t{1} << 30;

// Reads until `size` bytes have arrived or the file ends; gives the number
// read, or -1 when a read fails.
std::int64_t readFully(int descriptor, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got =
            system::readSome(descriptor, buffer + done, std::min(size - done, LARGEST_TRANSFER));
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// Writes every byte at `offset`; false when a write fails or stops short.
bool writeAt(int descriptor, std::string_view bytes, std::int64_t offset) {
    while (!bytes.empty()) {
        const std::int64_t done =
            system::writeSome(descriptor, bytes.substr(0, LARGEST_TRANSFER), offset);
        // A write of zero bytes also counts as failure, so the loop cannot spin without progress.
        if (done <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        offset += done;
    }
    return true;
}

std::optional<FileBytes> readKnownSize(int descriptor, std::int64_t size) {
    const auto bytes = static_cast<std::size_t>(size);
    // Reservation and step both equal the file size, so room() commits it in one go. A refused
    // reservation ends the process, since half of it is already below the step.
    GrowingBytes whole(bytes, bytes);
    const std::span<char> room = whole.room();
    // A file that shrank since it was examined gives fewer bytes and nullopt; one that grew gives
    // only the announced bytes.
    if (readFully(descriptor, room.data(), room.size()) != size) {
        return std::nullopt;
    }
    whole.grew(room.size());
    return whole.finish();
}

} // namespace

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            system::closeDescriptor(descriptor_);
        }
        descriptor_ = other.release();
    }
    return *this;
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) {
        system::closeDescriptor(descriptor_);
    }
}

int InputFile::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

std::optional<InputFile> openInput(const char* path) {
    const int descriptor = system::openForReading(path);
    if (descriptor < 0) {
        return std::nullopt;
    }
    // The descriptor is wrapped before the check, so it is closed on the way out for a directory
    // or a descriptor that cannot be examined.
    InputFile file(descriptor);
    const auto facts = system::examine(descriptor);
    if (!facts || facts->folder) {
        return std::nullopt;
    }
    return file;
}

std::optional<FileBytes> readWhole(const InputFile& file) {
    const auto facts = system::examine(file.descriptor());
    if (!facts) {
        return std::nullopt;
    }
    // A pipe, a device or a file that reports size 0 is read to its end.
    if (facts->regular && facts->size > 0) {
        return readKnownSize(file.descriptor(), facts->size);
    }
    return readToEnd(file.descriptor(), LARGEST_RESERVATION, GROWTH_STEP);
}

std::optional<FileBytes> readToEnd(int descriptor, std::size_t largestReservation,
                                   std::size_t step) {
    GrowingBytes whole(largestReservation, step);
    for (;;) {
        const std::span<char> room = whole.room();
        // readFully fills the whole room unless the source ends, so a full room means more may
        // follow, and room() then commits another step.
        const std::int64_t got = readFully(descriptor, room.data(), room.size());
        if (got < 0) {
            return std::nullopt;
        }
        whole.grew(static_cast<std::size_t>(got));
        // Less than the room holds: the source has ended.
        if (static_cast<std::size_t>(got) < room.size()) {
            return whole.finish();
        }
    }
}

std::optional<std::string> readHead(const InputFile& file, std::size_t limit,
                                    std::string_view ends) {
    std::string head(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        // Only the newly delivered bytes are searched, and any bytes past an end byte in the same
        // read are kept. With empty ends nothing matches, so reading stops at the limit or at the
        // file's end.
        const std::int64_t got = system::readSome(file.descriptor(), head.data() + done,
                                                  std::min(limit - done, LARGEST_TRANSFER));
        if (got < 0) {
            return std::nullopt;
        }
        const std::string_view delivered(head.data() + done, static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
        if (got == 0 || delivered.find_first_of(ends) != std::string_view::npos) {
            break;
        }
    }
    head.resize(done);
    return head;
}

bool rewriteInPlace(int descriptor, std::string_view contents) {
    const auto old = system::examine(descriptor);
    if (!old || !old->regular) {
        return false;
    }
    // Only the bytes the new contents will cover are saved: with 100 old bytes and 40 new, 40 are
    // saved, and bytes 40 to 99 are never written.
    std::string saved(std::min(contents.size(), static_cast<std::size_t>(old->size)), '\0');
    if (readFully(descriptor, saved.data(), saved.size()) !=
        static_cast<std::int64_t>(saved.size())) {
        return false;
    }
    // The stop check comes before the cut, which is the last step and the one that discards old
    // bytes; a pending stop therefore takes the restoring path.
    if (writeAt(descriptor, contents, 0) && system::flushToDisk(descriptor) &&
        !system::stopPending() &&
        system::cutTo(descriptor, static_cast<std::int64_t>(contents.size()))) {
        return true;
    }
    // Restoring writes the saved bytes back and sets the old length again; its outcome is ignored
    // and the result stays false.
    [[maybe_unused]] const bool restored =
        writeAt(descriptor, saved, 0) && system::cutTo(descriptor, old->size);
    return false;
}

void OutputCloser::operator()(std::FILE* stream) const {
    std::fclose(stream);
}

bool writeAll(std::FILE* stream, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool closeOutput(OutputFile file) {
    std::FILE* stream = file.release();
    // ferror also catches a failed earlier write, and the stream is closed even when the flush
    // failed.
    const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    return flushed && closed;
}

std::optional<StagedOutput> StagedOutput::open(const char* path) {
    // An empty name names no file.
    if (*path == '\0') {
        return std::nullopt;
    }
    return openNamed(path);
}

bool StagedOutput::commit(std::string_view contents) {
    if (direct_) {
        // Moving direct_ into closeOutput leaves it empty, so the stream is not closed a second
        // time.
        return writeAll(direct_.get(), contents) && closeOutput(std::move(direct_));
    }
    return replaceTarget(contents);
}

} // namespace platform
