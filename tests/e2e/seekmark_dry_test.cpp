// seekmark_dry, run as a user runs it: one table of cases, then the runs that
// need checks of their own.

#include "table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace {

using namespace e2e;

// The program under test is the dry driver, whose path is given at build time.
const std::string DRY = SEEKMARK_DRY_PROGRAM;

// Gives the exact usage text for the number of arguments received; usage(2) reports "recieved 2".
std::string usage(int received) {
    return "***Invalid syntax. Expecting 3 arguments, recieved " + std::to_string(received) +
           ".\n***Correct syntax is:\n\n"
           "seekmark b <length of text> <length of pattern>    For binary mode\n"
           "seekmark s <text file> <length of pattern>         For natural mode\n"
           "\n";
}

// The dry run's report: the pattern as read, then 0 and any milliseconds.
std::string dryReport(const std::string& pattern) {
    // Only the elapsed-time figure is a pattern. With pattern "ab", the expression matches
    // ">>ab<<\n0 17\n".
    return literal(">>" + pattern + "<<\n0 ") + "[0-9]+\n";
}

std::vector<Row> allRows() {
    // 511 bytes is the longest pattern that is accepted; the row with a 512-byte pattern expects
    // TOO_LONG.
    const std::string x511(511, 'x');
    // Only the first line of the pattern file is used, and in the dry driver its trailing blanks
    // stay: "ab  \r\n" is echoed as "ab  ".
    std::vector<Row> rows{
        {.name = "pattern echoed untrimmed",
         .arguments = {"s", "text.txt", "pattern.txt"},
         .setup = fileOf("pattern.txt", "ab  \r\nsecond\n"),
         .out = dryReport("ab  ")},
        {.name = "empty pattern file",
         .arguments = {"S", "text.txt", "pattern.txt"},
         .setup = fileOf("pattern.txt", ""),
         .out = dryReport("")},
        {.name = "text opened but never read",
         .arguments = {"s", "/dev/zero", "pattern.txt"},
         .options = SMALL_ADDRESS_SPACE,
         .out = dryReport("abd"),
         .needs = Needs::AddressSpaceLimit},
        {.name = "stdout full",
         .arguments = {"s", "text.txt", "pattern.txt"},
         .options = STDOUT_FULL,
         .err = "***Unable to write standard output\n",
         .status = 1},
        {.name = "stdout closed",
         .arguments = {"s", "text.txt", "pattern.txt"},
         .options = STDOUT_CLOSED,
         .err = "***Unable to write standard output\n",
         .status = 1},
        {.name = "binary generator missing",
         .arguments = {"b", "100", "10"},
         .options = WITHOUT_GENERATORS,
         .err = notFound("flipbrew.exe") + CHILD_FLIPBREW_1,
         .status = 1},
        {.name = "binary pattern generator crashes",
         .arguments = {"b", "6", "3"},
         .setup =
             fake("flipbrew.exe", writes("temp_file_text", "01") + crashes("temp_file_pattern")),
         .options = WITHOUT_GENERATORS,
         .err = CHILD_FLIPBREW_2,
         .status = 1},
        {.name = "binary pattern of 512 bytes",
         .arguments = {"b", "6", "3"},
         .setup = fake("flipbrew.exe", writes("temp_file_text", "01") +
                                           writes("temp_file_pattern", std::string(512, '1'))),
         .options = WITHOUT_GENERATORS,
         .err = TOO_LONG,
         .status = 1},
        {.name = "generated words of 511 bytes",
         .arguments = {"s", "text.txt", "3"},
         .setup = fake("wordbrew.exe", writes("temp_file_pattern", x511)),
         .options = WITHOUT_GENERATORS,
         .out = dryReport(x511)},
        {.name = "word generator missing",
         .arguments = {"s", "text.txt", "3"},
         .options = WITHOUT_GENERATORS,
         .err = notFound("wordbrew.exe") + CHILD_WORDBREW,
         .status = 1},
        {.name = "real word generator",
         .arguments = {"s", "text.txt", "2"},
         .setup = dictionary(),
         .out = ">>[a-z]+ [a-z]+<<\n0 [0-9]+\n"},
        {.name = "real word generator, negative count",
         .arguments = {"s", "text.txt", "-2"},
         .setup = dictionary(),
         .err = "Invalid number entered.\n" + CHILD_WORDBREW,
         .status = 1,
         .files = {{"temp_file_pattern", ""}}},
    };
    // The valid count is 3, so each of these counts is one off or empty. Each argument is just
    // "s", and each count should print the usage text with that count.
    for (const int count : {0, 2, 4}) {
        rows.push_back({.name = std::to_string(count) + " arguments",
                        .arguments = std::vector<std::string>(static_cast<std::size_t>(count), "s"),
                        .err = usage(count),
                        .status = 1});
    }
    // The word-mode and binary-mode argument lists are shared by the stale-file rows and the
    // signal rows.
    const std::vector<std::string> words{"s", "text.txt", "3"};
    const std::vector<std::string> binary{"b", "6", "3"};
    // Each group is built separately and appended in order, so the table lists its rows in the
    // same order every time.
    for (auto group :
         {refusedInputRows({}), staleFileRows(words, binary),
          signalRows({{"wordbrew", words, fake("wordbrew.exe", sleeps("*", SLEEP_MILLISECONDS))},
                      {"flipbrew", binary, fake("flipbrew.exe", sleeps("*", SLEEP_MILLISECONDS))}},
                     {}),
          aboutRows("seekmark_dry",
                    "Usage:\n"
                    "seekmark_dry b <length of text> <length of pattern>    For binary mode\n"
                    "seekmark_dry s <text file> <length of pattern>         For natural mode\n"
                    "seekmark_dry --help | --version\n\n"
                    "Prepares a text and a pattern as seekmark does and times no search: the "
                    "timer overhead.\n")}) {
        rows.insert(rows.end(), group.begin(), group.end());
    }
    // The elapsed figure may have at most three digits, up to 999, even though the calendar clock
    // steps back between the two readings.
    rows.push_back({.name = "calendar clock steps back between the readings",
                    .arguments = {"s", "text.txt", "pattern.txt"},
                    .options = CLOCK_STEPS_BACK,
                    .out = literal(">>abd<<\n0 ") + "[0-9]{1,3}\n",
                    .needs = Needs::Preload});
    return rows;
}

// A value-parameterised fixture: each table row becomes one test.
class SeekmarkDry : public testing::TestWithParam<Row> {};

TEST_P(SeekmarkDry, Row) {
    // checkRow runs the dry driver with the row's arguments and compares what happened with what
    // the row expects.
    checkRow(DRY, GetParam());
}

// rowName gives each instance the name of its row.
INSTANTIATE_TEST_SUITE_P(Table, SeekmarkDry, testing::ValuesIn(allRows()), rowName);

TEST(SeekmarkDryRun, RunsTheBinaryGeneratorTwiceWithoutWaiting) {
    Workspace w;
    // The fake writes a text of "0110" and a pattern of "0110 \n" on every call.
    w.installFake("flipbrew.exe", "flipbrew.exe",
                  writes("temp_file_text", "0110") + writes("temp_file_pattern", "0110 \n"));
    // Runs that each waited for a new calendar second would cross five
    // second boundaries one after the other, taking more than four seconds;
    // five dry runs take a small fraction of that, even on a loaded machine.
    const auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < 5; ++run) {
        const RunResult result = e2e::run(w, DRY, {"b", "100", "10"});
        EXPECT_EQ(result.status, 0) << result.err;
        // The binary pattern is echoed with its trailing blank and newline, so the expected report
        // holds "0110 \n" between the markers.
        EXPECT_TRUE(std::regex_match(result.out, std::regex(textLines(dryReport("0110 \n")))))
            << result.out;
    }
    // Five runs have to finish within four seconds, which rules out a wait for the next calendar
    // second in each run.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    std::string expected;
    // Each run calls the generator twice: once for the text of length 100 and once for the pattern
    // of length 10. Each call logs three lines, so five runs log ten calls.
    for (int run = 0; run < 5; ++run) {
        expected += "flipbrew.exe\ntemp_file_text\n100\nflipbrew.exe\ntemp_file_pattern\n10\n";
    }
    // The log also shows the order: the text comes first, then the pattern.
    EXPECT_EQ(w.read("args.log"), expected);
}

} // namespace
