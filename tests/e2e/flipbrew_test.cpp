// flipbrew, run as a user runs it: one table of failures, then the lengths of
// real runs (their contents are random).

#include "table.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const std::string FLIPBREW = FLIPBREW_PROGRAM;

std::vector<Row> allRows() {
    // Every refused row expects status 1 and no out.bin, and makes "folder" so that the directory
    // row has a folder to be refused.
    const auto refused = [](std::string name, std::vector<std::string> arguments, std::string err) {
        return Row{.name = std::move(name),
                   .arguments = std::move(arguments),
                   .setup = directory("folder"),
                   .err = std::move(err),
                   .status = 1,
                   .files = {{"out.bin", std::nullopt}}};
    };
    std::vector<Row> rows = aboutRows(
        "flipbrew", "Usage:\nflipbrew <output file> <length>\nflipbrew --help | --version\n\n"
                    "Writes a random string of that many '0' and '1' characters, with no line "
                    "end.\n");
    // 2147483648 is 2^31, one more than the largest 32-bit int, and is refused like -5. The output
    // named /dev/stdout fails when it is opened, because standard output is closed. The hostile
    // rows expect status 0 and an empty out.bin.
    const std::vector<Row> others{
        refused("1 argument", {"out.bin"}, FLIPBREW_USAGE),
        refused("3 arguments", {"out.bin", "5", "extra"}, FLIPBREW_USAGE),
        refused("negative length", {"out.bin", "-5"}, "flipbrew: invalid length: -5\n"),
        refused("length wraps negative", {"out.bin", "2147483648"},
                "flipbrew: invalid length: 2147483648\n"),
        refused("output is a directory", {"folder", "5"},
                "flipbrew: unable to open file for writing: folder\n"),
        refused("output on a full device", {"/dev/full", "5"},
                "flipbrew: unable to write file: /dev/full\n"),
        {.name = "output to a closed standard output",
         .arguments = {"/dev/stdout", "5"},
         .options = STDOUT_CLOSED,
         .err = "flipbrew: unable to open file for writing: /dev/stdout\n",
         .status = 1},
        {.name = "hostile output name",
         .arguments = {HOSTILE, "0"},
         .files = {{HOSTILE, ""}, NO_PWNED}},
        {.name = "hostile length",
         .arguments = {"out.bin", HOSTILE},
         .files = {{"out.bin", ""}, NO_PWNED}},
    };
    rows.insert(rows.end(), others.begin(), others.end());
    return rows;
}

class Flipbrew : public testing::TestWithParam<Row> {};

TEST_P(Flipbrew, Row) {
    checkRow(FLIPBREW, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Flipbrew, testing::ValuesIn(allRows()), rowName);

TEST(FlipbrewRun, WritesTheRequestedNumberOfBits) {
    Workspace w;
    // Shows that the length is read from the leading digits: "12abc" gives 12 characters and "abc"
    // gives 0. All five runs share one Workspace, and each run rewrites out.bin.
    for (const auto& [length, size] :
         {std::pair{"0", 0U}, {"1", 1U}, {"100000", 100000U}, {"12abc", 12U}, {"abc", 0U}}) {
        const RunResult result = run(w, FLIPBREW, {"out.bin", length});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string out = w.read("out.bin");
        EXPECT_EQ(out.size(), size) << length;
        // Only the size and the alphabet can be checked, because the characters are random.
        EXPECT_EQ(out.find_first_not_of("01"), std::string::npos);
    }
}

} // namespace
