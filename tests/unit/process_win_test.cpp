// Program lookup and exit rules that hold on Windows only.

#include "tests/unit/process_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

const char unit::PATH_LIST_SEPARATOR = ';';

namespace {

using unit::FindProgram;
using unit::RunProgram;

// Only the exact name is looked up: neither the bare name nor another extension is taken for
// wordbrew.exe.
TEST_F(FindProgram, TriesOnlyTheNameAsGiven) {
    makeProgram("first", "wordbrew");
    makeProgram("first", "wordbrew.com");
    EXPECT_EQ(find("wordbrew.exe"), std::nullopt);
}

TEST_F(FindProgram, TakesQuotedAndSkipsEmptyPathEntries) {
    makeProgram("second", "wordbrew.exe");
    // The path has empty entries and entries wrapped in double quotes, and the quoted entry for
    // second/ still finds the program.
    searchPath_ =
        ";;\"" + (root_ / "first").string() + "\";\"" + (root_ / "second").string() + "\";";
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "second", "wordbrew.exe"));
}

TEST_F(FindProgram, AcceptsBothSlashesAndATrailingOne) {
    makeProgram("second", "wordbrew.exe");
    // A native path ending in a backslash, followed by a forward-slash path ending in '/'.
    searchPath_ = (root_ / "first").string() + "\\;" + (root_ / "second").generic_string() + "/";
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "second", "wordbrew.exe"));
}

// Statuses whose low 8 bits are all zero, and negative statuses, must still count as failure.
TEST_F(RunProgram, AnyNonzeroThirtyTwoBitStatusFails) {
    // 256 would read as 0 where only the low 8 bits of a status survive.
    for (const char* status : {"256", "65536", "-2147483648", "-1073741819"}) {
        follow(std::string("* exit ") + status + "\n");
        EXPECT_EQ(platform::runProgram(CHILD, {}), platform::ProgramRun::Failed) << status;
    }
}

} // namespace
