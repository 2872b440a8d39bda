#include "workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::Workspace;

RunResult seekmarkDry(const Workspace& workspace, const std::vector<std::string>& arguments,
                      const RunOptions& options = {}) {
    return e2e::run(workspace, SEEKMARK_DRY_PROGRAM, arguments, options);
}

void expectReport(const RunResult& result, const std::string& pattern) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::regex_match(result.out, std::regex(">>" + pattern + "<<\n0 [0-9]+\n")))
        << result.out;
}

TEST(SeekmarkDry, UsageBlockForAWrongArgumentCount) {
    for (const std::size_t count : {0U, 2U, 4U}) {
        Workspace w;
        const RunResult result = seekmarkDry(w, std::vector<std::string>(count, "s"));
        EXPECT_EQ(result.err,
                  "***Invalid syntax. Expecting 3 arguments, recieved " + std::to_string(count) +
                      ".\n***Correct syntax is:\n\n"
                      "seekmark b <length of text> <length of pattern>    For binary mode\n"
                      "seekmark s <text file> <length of pattern>         For natural mode\n"
                      "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(SeekmarkDry, ModeMessage) {
    Workspace w;
    const RunResult result = seekmarkDry(w, {"x", "text.txt", "pattern.txt"});
    EXPECT_EQ(result.err, "***Argument 1 not one of sSbB\n\n");
    EXPECT_EQ(result.status, 1);
}

TEST(SeekmarkDry, EchoesThePatternUntrimmed) {
    Workspace w;
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "ab  \r\nsecond\n");
    expectReport(seekmarkDry(w, {"s", "text.txt", "pattern.txt"}), "ab  ");
    w.write("empty.txt", "");
    expectReport(seekmarkDry(w, {"S", "text.txt", "empty.txt"}), "");
}

TEST(SeekmarkDry, InputPreparationFailures) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {"missing text",
         {"s", "missing.txt", "pattern.txt"},
         "***Unable to open file: missing.txt\n"},
        {"text is a directory", {"s", "folder", "pattern.txt"}, "***Unable to open file: folder\n"},
        {"missing pattern", {"s", "text.txt", "nope"}, "***Unable to open file: nope\n"},
        {"long pattern", {"s", "text.txt", "long.txt"}, "***Pattern longer than 511 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.write("text.txt", "abc");
        w.write("pattern.txt", "ab");
        w.write("long.txt", std::string(512, 'y'));
        std::filesystem::create_directory(w.path("folder"));
        const RunResult result = seekmarkDry(w, c.arguments);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(SeekmarkDry, BinaryModeRunsTheGeneratorTwiceWithoutWaiting) {
    Workspace w;
    w.writeScript("flipbrew.exe", "printf '%s %s\\n' \"$1\" \"$2\" >> args.log\n"
                                  "printf '0110 \\n' > \"$1\"\n");
    // Three runs that each waited for a new calendar second would need at
    // least two seconds between them.
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < 3; ++run) {
        expectReport(seekmarkDry(w, {"b", "100", "10"}), "0110 \n");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
    EXPECT_EQ(w.read("args.log"), "temp_file_text 100\ntemp_file_pattern 10\n"
                                  "temp_file_text 100\ntemp_file_pattern 10\n"
                                  "temp_file_text 100\ntemp_file_pattern 10\n");
}

TEST(SeekmarkDry, BinaryModeGeneratorFailures) {
    Workspace w;
    const RunResult missing =
        seekmarkDry(w, {"b", "100", "10"}, RunOptions{.path = "/usr/bin:/bin"});
    EXPECT_EQ(missing.err, "***Child flipbrew.exe(1) exited with nonzero exit code\n");
    EXPECT_EQ(missing.status, 1);

    w.writeScript("flipbrew.exe", "[ \"$1\" = temp_file_text ] && printf 01 > \"$1\" && exit 0\n"
                                  "kill -SEGV $$\n");
    const RunResult crashed = seekmarkDry(w, {"b", "100", "10"});
    EXPECT_EQ(crashed.err, "***Child flipbrew.exe(2) exited with nonzero exit code\n");
    EXPECT_EQ(crashed.status, 1);
}

TEST(SeekmarkDry, NaturalModeWithTheRealWordGenerator) {
    Workspace w;
    w.copyDictionary();
    w.write("text.txt", "abc");
    expectReport(seekmarkDry(w, {"s", "text.txt", "2"}), "[a-z]+ [a-z]+");
    const RunResult negative = seekmarkDry(w, {"s", "text.txt", "-2"});
    EXPECT_EQ(negative.err,
              "Invalid number entered.\n***Child wordbrew.exe exited with nonzero exit code\n");
    EXPECT_EQ(negative.status, 1);
}

} // namespace
