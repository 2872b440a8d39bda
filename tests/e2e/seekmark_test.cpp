#include "tests/support/references.h"
#include "workspace.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::Workspace;
using Files = std::vector<std::string>;

const std::string USAGE_TAIL =
    "***Correct syntax is:\n\n"
    "seekmark b <length of text> <length of pattern> <outfile>   For binary mode\n"
    "seekmark s <text file> <length of pattern> <outfile>        For natural mode\n"
    "\n";

RunResult seekmark(const Workspace& workspace, const std::vector<std::string>& arguments,
                   const RunOptions& options = {}) {
    return e2e::run(workspace, SEEKMARK_PROGRAM, arguments, options);
}

// The report of a complete run: the echo, the verdict, then the count and
// the elapsed milliseconds, which may be anything from 0 up.
void expectReport(const RunResult& result, const std::string& pattern, const std::string& verdict,
                  const std::string& count) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string head = ">>" + pattern + "<<\n" + verdict + "\n" + count + " ";
    ASSERT_EQ(result.out.substr(0, head.size()), head) << result.out;
    EXPECT_TRUE(std::regex_match(result.out.substr(head.size()), std::regex("[0-9]+\n")))
        << result.out;
}

TEST(Seekmark, SixByteExample) {
    Workspace w;
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "abd\nignored second line\n");
    const RunResult result = seekmark(w, {"s", "text.txt", "pattern.txt", "result.txt"});
    expectReport(result, "abd", "MATCH AT BYTE 4", "8");
    EXPECT_EQ(w.read("result.txt"), "8\n");
    EXPECT_EQ(w.files(), (Files{"pattern.txt", "result.txt", "text.txt"}));
}

TEST(Seekmark, PatternFileCases) {
    const struct {
        const char* name;
        std::string text;
        std::string pattern;
        std::string echo;
        std::string verdict;
        std::string count;
    } cases[] = {
        {"trims to nothing", "abc", "   \n", "", "MATCH AT BYTE 1", "0"},
        {"empty file", "abc", "", "", "MATCH AT BYTE 1", "0"},
        {"empty text", "", "ab", "ab", "NO MATCH", "0"},
        {"CR LF line end", "xxab", "ab\r\n", "ab", "MATCH AT BYTE 3", "4"},
        {"inner and leading blanks stay", "x  a b", "  a b  \n", "  a b", "MATCH AT BYTE 2", "6"},
        {"bytes are not translated", "a\r\x1a\rabc", "abc", "abc", "MATCH AT BYTE 5", "8"},
        {"no occurrence", "aaaa", "ab", "ab", "NO MATCH", "6"},
        {"longest pattern", std::string(600, 'x'), std::string(511, 'x'), std::string(511, 'x'),
         "MATCH AT BYTE 1", "511"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.write("text.txt", c.text);
        w.write("pattern.txt", c.pattern);
        const RunResult result = seekmark(w, {"s", "text.txt", "pattern.txt", "result.txt"});
        expectReport(result, c.echo, c.verdict, c.count);
        EXPECT_EQ(w.read("result.txt"), c.count + "\n");
    }
}

TEST(Seekmark, UsageBlockForAWrongArgumentCount) {
    for (const std::size_t count : {0U, 3U, 5U}) {
        Workspace w;
        const std::vector<std::string> arguments(count, "s");
        const RunResult result = seekmark(w, arguments);
        EXPECT_EQ(result.err, "***Invalid syntax. Expecting 4 arguments, recieved " +
                                  std::to_string(count) + ".\n" + USAGE_TAIL);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(w.files(), Files{});
    }
}

TEST(Seekmark, ModeWordIsJudgedByItsFirstCharacter) {
    Workspace w;
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "abd");
    w.write("result.txt", "old\n");
    for (const char* word : {"x", "", "-s", "1"}) {
        const RunResult result = seekmark(w, {word, "text.txt", "pattern.txt", "result.txt"});
        EXPECT_EQ(result.err, "***Argument 1 not one of sSbB\n\n") << word;
        EXPECT_EQ(result.status, 1);
    }
    EXPECT_EQ(w.read("result.txt"), "old\n");

    expectReport(seekmark(w, {"Sx", "text.txt", "pattern.txt", "result.txt"}), "abd",
                 "MATCH AT BYTE 4", "8");
    // "bogus" selects binary mode, so the binary generator makes both inputs.
    const RunResult binary = seekmark(w, {"bogus", "40", "3", "result.txt"});
    EXPECT_EQ(binary.status, 0) << binary.err;
    EXPECT_EQ(w.read("temp_file_text").size(), 40U);
    EXPECT_EQ(w.read("temp_file_pattern").size(), 3U);
}

TEST(Seekmark, InputsThatCannotBeOpenedLeaveTheResultFileAlone) {
    const struct {
        const char* name;
        std::string text;
        std::string pattern;
        std::string err;
    } cases[] = {
        {"missing text", "missing.txt", "pattern.txt", "***Unable to open file: missing.txt\n"},
        {"text is a directory", "folder", "pattern.txt", "***Unable to open file: folder\n"},
        {"missing pattern", "text.txt", "missing.txt", "***Unable to open file: missing.txt\n"},
        {"pattern is a directory", "text.txt", "folder", "***Unable to open file: folder\n"},
        {"pattern named 0", "text.txt", "0", "***Unable to open file: 0\n"},
        {"pattern named abc", "text.txt", "abc", "***Unable to open file: abc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.write("text.txt", "abcabd");
        w.write("pattern.txt", "abd");
        w.write("result.txt", "old\n");
        std::filesystem::create_directory(w.path("folder"));
        const RunResult result = seekmark(w, {"s", c.text, c.pattern, "result.txt"});
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(w.read("result.txt"), "old\n");
    }
}

TEST(Seekmark, PatternOf512CharactersIsRefusedBeforeTheResultFile) {
    for (const std::string& line : {std::string(512, 'x'), std::string(600, 'x') + "\nab\n"}) {
        Workspace w;
        w.write("text.txt", "abc");
        w.write("pattern.txt", line);
        w.write("result.txt", "old\n");
        const RunResult result = seekmark(w, {"s", "text.txt", "pattern.txt", "result.txt"});
        EXPECT_EQ(result.err, "***Pattern longer than 511 bytes\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(w.read("result.txt"), "old\n");
    }
}

TEST(Seekmark, BinaryModeWithTheRealGenerator) {
    Workspace w;
    const RunResult result = seekmark(w, {"b", "5000", "9", "result.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string text = w.read("temp_file_text");
    const std::string pattern = w.read("temp_file_pattern");
    EXPECT_EQ(text.size(), 5000U);
    ASSERT_EQ(pattern.size(), 9U);
    EXPECT_EQ(text.find_first_not_of("01"), std::string::npos);
    EXPECT_EQ(pattern.find_first_not_of("01"), std::string::npos);

    // The report agrees with a search of the files the generator left behind.
    const reference::Search expected = reference::search(text, pattern);
    const std::string verdict =
        expected.found ? "MATCH AT BYTE " + std::to_string(expected.position) : "NO MATCH";
    expectReport(result, pattern, verdict, std::to_string(expected.comparisons));
    EXPECT_EQ(w.read("result.txt"), std::to_string(expected.comparisons) + "\n");
    EXPECT_EQ(w.files(), (Files{"result.txt", "temp_file_pattern", "temp_file_text"}));
}

TEST(Seekmark, WaitsForANewSecondBeforeThePattern) {
    Workspace w;
    w.write("text.txt", "abc");
    w.write("pattern.txt", "b");
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    const RunResult result = seekmark(w, {"s", "text.txt", "pattern.txt", "result.txt"});
    timespec end{};
    ::clock_gettime(CLOCK_REALTIME, &end);
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(end.tv_sec, start.tv_sec);
}

// A stand-in generator that records its arguments, one per line, then acts
// out `action`; "$last" is its last argument (the output file).
std::string recordingGenerator(const std::string& action) {
    return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> args.log\n"
           "for last in \"$@\"; do :; done\n" +
           action + "\n";
}

TEST(Seekmark, WordCountStartsTheWordGenerator) {
    const struct {
        const char* count;
        std::string args;
    } cases[] = {
        {"3", "3\ntemp_file_pattern\n"},
        {"12abc", "12abc\ntemp_file_pattern\n"},
        {"3words.txt", "3words.txt\ntemp_file_pattern\n"},
        {" 2\t7 ", "2\n7\ntemp_file_pattern\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Workspace w;
        w.write("text.txt", "one two three four");
        w.writeScript("wordbrew.exe", recordingGenerator("printf 'two three ' > \"$last\""));
        const RunResult result = seekmark(w, {"s", "text.txt", c.count, "result.txt"});
        expectReport(result, "two three", "MATCH AT BYTE 5", "13");
        EXPECT_EQ(w.read("args.log"), c.args);
    }
}

TEST(Seekmark, GeneratorFoundUnderItsBareName) {
    // Programs here carry no ".exe"; the working folder comes before PATH.
    Workspace w;
    w.write("text.txt", "abc");
    w.writeScript("wordbrew", "printf 'b' > \"$2\"");
    const RunResult result =
        seekmark(w, {"s", "text.txt", "1", "result.txt"}, RunOptions{.path = "/usr/bin:/bin"});
    expectReport(result, "b", "MATCH AT BYTE 2", "2");
    EXPECT_EQ(w.read("result.txt"), "2\n");
}

TEST(Seekmark, FailingBinaryGenerator) {
    const struct {
        const char* name;
        std::string script;
        std::string err;
    } cases[] = {
        {"text generator fails", "exit 2",
         "***Child flipbrew.exe(1) exited with nonzero exit code\n"},
        {"text file not written", "exit 0",
         "***Unable to correctly generate random binary string.\n"},
        {"pattern generator fails",
         R"(case "$1" in temp_file_text) printf '0101' > "$1";; *) exit 1;; esac)",
         "***Child flipbrew.exe(2) exited with nonzero exit code\n"},
        {"pattern file not written",
         R"(case "$1" in temp_file_text) printf '0101' > "$1";; *) rm -f "$1";; esac)",
         "***Unable to open temporary file\n"},
        {"pattern of 512 characters",
         "case \"$1\" in temp_file_text) printf '0101' > \"$1\";; *) head -c 512 /dev/zero | tr "
         "'\\0' 1 > \"$1\";; esac",
         "***Pattern longer than 511 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.write("result.txt", "old\n");
        w.writeScript("flipbrew.exe", c.script);
        const RunResult result = seekmark(w, {"b", "4", "2", "result.txt"});
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(w.read("result.txt"), "old\n");
    }
}

TEST(Seekmark, GeneratedPatternStopsAtNulAndLosesItsLineEnd) {
    const struct {
        const char* name;
        std::string command;
        std::string echo;
    } cases[] = {
        {"NUL inside", "printf '01\\00011'", "01"},
        {"line end", "printf '0110 \\r\\n'", "0110"},
        {"511 characters", "printf '%0511d' 0", std::string(511, '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.writeScript("flipbrew.exe",
                      R"(case "$1" in temp_file_text) printf 'xx0110' > "$1";; *) )" + c.command +
                          R"( > "$1";; esac)");
        const RunResult result = seekmark(w, {"b", "6", "2", "result.txt"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.substr(0, c.echo.size() + 5), ">>" + c.echo + "<<\n");
    }
}

TEST(Seekmark, ArgumentsWithBlanksAreSplitForTheChild) {
    Workspace w;
    w.copyDictionary();
    w.write("text.txt", "abc");
    // "3 x" converts to 3, but the word generator receives three arguments.
    const RunResult result = seekmark(w, {"s", "text.txt", "3 x", "result.txt"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("***Child wordbrew.exe exited with nonzero exit code\n"))
        << result.err;
    EXPECT_FALSE(w.exists("result.txt"));
}

TEST(Seekmark, NaturalModeWithTheRealWordGenerator) {
    Workspace w;
    w.copyDictionary();
    w.write("text.txt", w.read("dictionary.txt").substr(0, 50000));
    const RunResult result = seekmark(w, {"s", "text.txt", "3", "result.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::smatch echo;
    ASSERT_TRUE(
        std::regex_search(result.out, echo, std::regex("^>>([a-z]+) ([a-z]+) ([a-z]+)<<\n")))
        << result.out;
    EXPECT_LT(echo[1].str(), echo[2].str());
    EXPECT_LT(echo[2].str(), echo[3].str());
    EXPECT_EQ(w.read("temp_file_pattern"),
              echo[1].str() + " " + echo[2].str() + " " + echo[3].str());

    const RunResult negative = seekmark(w, {"s", "text.txt", "-2", "result.txt"});
    EXPECT_EQ(negative.err,
              "Invalid number entered.\n***Child wordbrew.exe exited with nonzero exit code\n");
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(w.read("temp_file_pattern"), "");
}

} // namespace
