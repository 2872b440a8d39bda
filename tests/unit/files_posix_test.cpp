// Reading from pipes, which only POSIX systems name as files (/dev/fd/N).

#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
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

} // namespace
