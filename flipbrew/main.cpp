// flipbrew: writes a random string of '0' and '1' characters, with no line
// end, seeded from the current calendar second (two runs within the same
// second write the same string).
//
//   flipbrew <output file> <length>

#include "flipbrew/flips.h"
#include "inputs/number.h"
#include "platform/about.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/startup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

namespace {

// Two arguments follow the program name: the output file and the length.
constexpr int EXPECTED_ARGUMENTS = 2;
// Output goes through one 64 KiB (1 << 16) stack buffer, so memory use is the same for any length.
constexpr std::size_t CHUNK = std::size_t{1} << 16;

constexpr platform::About ABOUT{
    "flipbrew", "flipbrew <output file> <length>\n",
    "Writes a random string of that many '0' and '1' characters, with no line end."};

bool writeFlips(std::FILE* out, std::int64_t length, flipbrew::FlipSource& source) {
    std::array<char, CHUNK> chunk{};
    while (length > 0) {
        // Each chunk is min(length, CHUNK): a length of 100000 gives 65536 bytes and then 34464.
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(length, CHUNK));
        const std::span<char> part(chunk.data(), size);
        source.fill(part);
        if (!platform::writeAll(out, std::string_view(part.data(), part.size()))) {
            return false;
        }
        length -= static_cast<std::int64_t>(size);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // When startProgram gives a status, main returns it at once and does not check the arguments.
    if (const auto status = platform::startProgram(argc, argv, ABOUT)) {
        return *status;
    }
    if (argc - 1 != EXPECTED_ARGUMENTS) {
        std::fputs("usage: flipbrew <output file> <length>\n", stderr);
        return 1;
    }
    // atol32 wraps modulo 2^32, so "4294967297" gives 1 and "2147483648" gives a negative value,
    // which is rejected below.
    const std::int32_t length = inputs::atol32(argv[2]);
    if (length < 0) {
        std::fprintf(stderr, "flipbrew: invalid length: %s\n", argv[2]);
        return 1;
    }
    auto out = platform::openOutput(argv[1]);
    if (!out) {
        std::fprintf(stderr, "flipbrew: unable to open file for writing: %s\n", argv[1]);
        return 1;
    }
    flipbrew::FlipSource source(static_cast<std::uint64_t>(platform::calendarSecond()));
    // A failed close is reported with the same message as a failed write.
    if (!writeFlips(out.get(), length, source) || !platform::closeOutput(std::move(out))) {
        std::fprintf(stderr, "flipbrew: unable to write file: %s\n", argv[1]);
        return 1;
    }
    return 0;
}
