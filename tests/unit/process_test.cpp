/*
 * Checks findProgram and runProgram in the fixtures' fresh folders. The current directory is
 * searched before the search path, the search path is read left to right, and directories are
 * skipped. runProgram reports Succeeded only on exit status zero, Failed on any other status or a
 * crash, and NotFound when no program exists. Each argument reaches the child unchanged.
 */
#include "tests/unit/process_fixtures.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using unit::FindProgram;
using unit::RunProgram;

TEST_F(FindProgram, PrefersTheCurrentDirectory) {
    makeProgram("here", "wordbrew.exe");
    makeProgram("first", "wordbrew.exe");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "here", "wordbrew.exe"));
}

TEST_F(FindProgram, SearchesPathLeftToRight) {
    makeProgram("first", "wordbrew.exe");
    makeProgram("second", "wordbrew.exe");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "first", "wordbrew.exe"));
    searchPath_ = searchPath({"second", "first"});
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "second", "wordbrew.exe"));
}

TEST_F(FindProgram, SkipsDirectories) {
    // A directory named like the program is passed over, even in the places searched first.
    fs::create_directory(root_ / "here" / "wordbrew.exe");
    fs::create_directory(root_ / "first" / "wordbrew.exe");
    makeProgram("second", "wordbrew.exe");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "second", "wordbrew.exe"));
}

TEST_F(FindProgram, GivesNothingWhenNoDirectoryHoldsIt) {
    makeProgram("first", "flipbrew.exe");
    EXPECT_EQ(find("wordbrew.exe"), std::nullopt);
    // A null search path also finds nothing.
    EXPECT_EQ(platform::findProgram("wordbrew.exe", nullptr), std::nullopt);
}

TEST_F(RunProgram, SucceedsOnlyOnExitStatusZero) {
    follow("* exit 0\n");
    EXPECT_EQ(platform::runProgram(CHILD, {}), platform::ProgramRun::Succeeded);
    // -1 is among the failing statuses, so a negative status must not read as success.
    for (const char* status : {"1", "3", "255", "-1"}) {
        follow(std::string("* exit ") + status + "\n");
        EXPECT_EQ(platform::runProgram(CHILD, {}), platform::ProgramRun::Failed) << status;
    }
}

TEST_F(RunProgram, FailsWhenTheChildCrashesOrIsMissing) {
    follow("* crash\n");
    EXPECT_EQ(platform::runProgram(CHILD, {}), platform::ProgramRun::Failed);
    EXPECT_EQ(platform::runProgram("no-such-program-anywhere.exe", {}),
              platform::ProgramRun::NotFound);
}

TEST_F(RunProgram, EachArgumentArrivesAsGiven) {
    // Arguments with blanks, empty text, quotes, backslashes before a quote or at the end, shell
    // and Windows command characters, and UTF-8 bytes must each arrive as one argument, unchanged.
    const std::vector<std::vector<std::string>> cases{
        {"plain", "two"},
        {"with blank", "with\ttab", ""},
        {R"(a"b)", R"("quoted")", R"(")"},
        {R"(back\slash)", R"(trailing\)", R"(trailing\\)", R"(\\server\share)"},
        {R"(slash\"quote)", R"(\\"two)", R"(end with space\ )"},
        {"*", "?", "%PATH%", "$HOME", "a;b", "<in>", "|", "&", "^"},
        {"caf\xC3\xA9", "\xE2\x82\xAC"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(received(arguments), arguments);
    }
}

} // namespace
