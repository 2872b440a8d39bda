// Reading from pipes, which only POSIX systems name as files (/dev/fd/N).

#include "platform/files.h"
#include "platform/growing_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A pipe whose ends are closed on destruction.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int which) {
        if (ends[which] >= 0) {
            ::close(ends[which]);
            ends[which] = -1;
        }
    }
};

TEST(ReadHead, StopsAtALineEndWhileTheWriterStaysOpen) {
    for (const std::string line : {"abd\n", "abd\r", "abd\r\n"}) {
        Pipe pipe;
        const std::string written = line + "more";
        ASSERT_EQ(::write(pipe.ends[1], written.data(), written.size()),
                  static_cast<ssize_t>(written.size()));
        const auto file = platform::openInput(("/dev/fd/" + std::to_string(pipe.ends[0])).c_str());
        ASSERT_TRUE(file);
        auto reading =
            std::async(std::launch::async, [&] { return platform::readHead(*file, 512, "\n\r"); });
        const bool returned =
            reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // A read still waiting for the end of the pipe gets it now.
        pipe.closeEnd(1);
        EXPECT_TRUE(returned) << "waited for the writer to close the pipe";
        const auto head = reading.get();
        ASSERT_TRUE(head);
        EXPECT_TRUE(head->starts_with(line)) << *head;
    }
}

TEST(ReadHead, WithoutLineEndsReadsToTheLimitOrTheEnd) {
    Pipe pipe;
    ASSERT_EQ(::write(pipe.ends[1], "ab\ncd", 5), 5);
    pipe.closeEnd(1);
    const auto file = platform::openInput(("/dev/fd/" + std::to_string(pipe.ends[0])).c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(platform::readHead(*file, 4), "ab\nc");
}

// Bytes of every value in an order that shows where each came from, so that
// a piece read twice, left out or misplaced does not go unseen.
std::string varied(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 1;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24U);
    }
    return bytes;
}

// What `read` gets from a pipe that another thread fills with `data` and
// then closes: `read` is given the pipe opened as a file, as a program is
// handed it (/dev/fd/N), and the descriptor of its reading end.
template <typename Read>
std::optional<std::string> throughPipe(const std::string& data, Read read) {
    Pipe pipe;
    const auto file = platform::openInput(("/dev/fd/" + std::to_string(pipe.ends[0])).c_str());
    if (!file) {
        return std::nullopt;
    }
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t wrote = ::write(pipe.ends[1], data.data() + done, data.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        pipe.closeEnd(1);
    });
    auto bytes = read(*file, pipe.ends[0]);
    writer.join();
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->view());
}

std::optional<std::string> readWholePipe(const std::string& data) {
    return throughPipe(data, [](const platform::InputFile& file, int /*descriptor*/) {
        return platform::readWhole(file);
    });
}

TEST(ReadWhole, PipeOfNoBytes) {
    EXPECT_EQ(readWholePipe(""), "");
}

// The memory for a pipe grows one step at a time: a pipe that ends exactly
// at a step, one byte before or after it, or after several steps.
TEST(ReadWhole, PipesAroundGrowthSteps) {
    for (const std::size_t size : {std::size_t{1}, platform::GROWTH_STEP - 1, platform::GROWTH_STEP,
                                   platform::GROWTH_STEP + 1, 3 * platform::GROWTH_STEP + 12345}) {
        const std::string data = varied(size);
        const auto read = readWholePipe(data);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->size(), size);
        EXPECT_TRUE(*read == data) << "bytes differ for a pipe of " << size;
    }
}

// No text-mode rule applies to a text: carriage returns stay, and 0x1A ends
// nothing; a NUL and 0xFF are bytes like any other.
TEST(ReadWhole, PipeBytesArriveAsTheyAre) {
    const std::string data = std::string("ab\r\ncd\r\x1A"
                                         "after\0\xFF",
                                         15) +
                             varied(100000) + std::string("\x1A\r", 2) + "end";
    EXPECT_EQ(readWholePipe(data), data);
}

// Where the system grants less address space than a pipe needs, the bytes
// move to a larger reservation (several times here) and stay as they were.
TEST(ReadToEnd, MovesToALargerReservationWhenOneIsFull) {
    constexpr std::size_t STEP = std::size_t{64} << 10;
    for (const std::size_t size : {STEP * 2, STEP * 2 + 1, STEP * 37 + 5}) {
        const std::string data = varied(size);
        const auto read = throughPipe(data, [](const platform::InputFile&, int descriptor) {
            return platform::readToEnd(descriptor, 2 * STEP, STEP);
        });
        ASSERT_TRUE(read) << size;
        EXPECT_TRUE(*read == data) << "bytes differ for a pipe of " << size;
    }
}

} // namespace
