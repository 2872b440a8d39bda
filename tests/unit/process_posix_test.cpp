// Program lookup rules that hold on POSIX systems only.

#include "tests/unit/process_fixtures.h"

#include <gtest/gtest.h>

const char unit::PATH_LIST_SEPARATOR = ':';

namespace {

using unit::FindProgram;

TEST_F(FindProgram, TriesTheExeNameBeforeTheBareName) {
    makeProgram("first", "wordbrew");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "first", "wordbrew"));
    makeProgram("first", "wordbrew.exe");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "first", "wordbrew.exe"));
}

TEST_F(FindProgram, SkipsFilesThatCannotRun) {
    // access(X_OK) wants an execute bit even for root, so this holds as root too.
    makeProgram("here", "wordbrew.exe", false);
    makeProgram("first", "wordbrew.exe", false);
    makeProgram("second", "wordbrew");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "second", "wordbrew"));
}

} // namespace
