/*
 * Supplies the memory behind FileBytes. GrowingBytes reserves address space, commits it one step
 * at a time as room() is asked for, and in finish() hands the whole reservation to a FileBytes,
 * which releases it when destroyed.
 */
#include "platform/growing_bytes.h"

#include "platform/system.h"

#include <algorithm>
#include <new>
#include <utility>

namespace platform {

namespace {

// What a failed allocation does: the new handler, which the programs set to
// end the process, or std::bad_alloc.
[[noreturn]] void outOfMemory() {
    // A handler that returns falls through to std::bad_alloc.
    if (const std::new_handler handler = std::get_new_handler()) {
        handler();
    }
    throw std::bad_alloc();
}

} // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), reserved_(std::exchange(other.reserved_, 0)),
      size_(std::exchange(other.size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        if (start_ != nullptr) {
            system::releaseMemory(start_, reserved_);
        }
        start_ = std::exchange(other.start_, nullptr);
        reserved_ = std::exchange(other.reserved_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

FileBytes::~FileBytes() {
    if (start_ != nullptr) {
        system::releaseMemory(start_, reserved_);
    }
}

GrowingBytes::GrowingBytes(std::size_t largestReservation, std::size_t step) : step_(step) {
    // With 2^40 asked and an 8 MiB step, sizes of 2^40, 2^39 and so on down to 8 MiB are tried;
    // going below the step runs out of memory.
    for (std::size_t size = largestReservation; start_ == nullptr; size /= 2) {
        if (size < step) {
            outOfMemory();
        }
        start_ = system::reserveMemory(size);
        reserved_ = size;
    }
}

GrowingBytes::~GrowingBytes() {
    if (start_ != nullptr) {
        system::releaseMemory(start_, reserved_);
    }
}

std::span<char> GrowingBytes::room() {
    if (size_ == committed_) {
        if (committed_ == reserved_) {
            moveToLargerReservation();
        }
        // Commits never go past the reservation: with 20 MiB reserved and 8 MiB steps, they go 8,
        // 8, then 4 before a move.
        const std::size_t more = std::min(step_, reserved_ - committed_);
        if (!system::commitMemory(start_ + committed_, more)) {
            outOfMemory();
        }
        committed_ += more;
    }
    return {start_ + size_, committed_ - size_};
}

void GrowingBytes::moveToLargerReservation() {
    if (reserved_ > SIZE_MAX / 2) {
        outOfMemory();
    }
    // This is called only when every reserved byte is committed, so committing committed_ bytes in
    // the new place covers everything held.
    const std::size_t larger = reserved_ * 2;
    char* moved = system::reserveMemory(larger);
    if (moved == nullptr) {
        outOfMemory();
    }
    if (!system::commitMemory(moved, committed_)) {
        system::releaseMemory(moved, larger);
        outOfMemory();
    }
    std::copy_n(start_, size_, moved);
    system::releaseMemory(start_, reserved_);
    start_ = moved;
    reserved_ = larger;
}

FileBytes GrowingBytes::finish() {
    FileBytes bytes;
    bytes.start_ = std::exchange(start_, nullptr);
    bytes.reserved_ = std::exchange(reserved_, 0);
    bytes.size_ = std::exchange(size_, 0);
    // The emptied object's destructor then releases nothing.
    committed_ = 0;
    return bytes;
}

} // namespace platform
