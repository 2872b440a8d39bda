#pragma once

// Used only inside platform/ and by its tests: the memory behind FileBytes.

#include "platform/files.h"

#include <cstddef>
#include <optional>
#include <span>

namespace platform {

// How readWhole reads a source of unknown size: memory grows by
// GROWTH_STEP at a time, within address space reserved up front, the largest
// of LARGEST_RESERVATION, half of it, and so on, that the system grants.
inline constexpr std::size_t GROWTH_STEP = std::size_t{8} << 20;
inline constexpr std::size_t LARGEST_RESERVATION = std::size_t{1}
                                                   << (sizeof(std::size_t) >= 8 ? 40 : 30);

// Bytes whose number need not be known in advance. They live in address
// space reserved up front and committed one step at a time as they arrive,
// so that growing never copies them and never holds more than one step of
// memory beyond them. Only when a reservation is full (where the system
// grants less address space than the bytes need) are they moved to one twice
// as large, which copies them once. A failure to get memory ends the process
// as a failed allocation does (the new handler), or throws std::bad_alloc
// when no handler is set.
class GrowingBytes {
  public:
    // Reserves the largest of `largestReservation`, half of it, a quarter
    // and so on, down to one `step`, that the system grants. Both sizes are
    // multiples of 64 KiB, except that a reservation of one step may be any
    // size (the exact size of a known file).
    GrowingBytes(std::size_t largestReservation, std::size_t step);
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;
    ~GrowingBytes();

    // Writable room right after the bytes held, at least one byte.
    [[nodiscard]] std::span<char> room();

    // The first `count` bytes of room() now hold bytes.
    void grew(std::size_t count) { size_ += count; }

    // The bytes held; this object is left empty.
    [[nodiscard]] FileBytes finish();

  private:
    void moveToLargerReservation();

    char* start_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t committed_ = 0;
    std::size_t size_ = 0;
    std::size_t step_;
};

// Reads from `descriptor` until its end, into GrowingBytes(largestReservation,
// step); readWhole's way with a source of unknown size. Nullopt when a read
// fails.
[[nodiscard]] std::optional<FileBytes> readToEnd(int descriptor, std::size_t largestReservation,
                                                 std::size_t step);

} // namespace platform
