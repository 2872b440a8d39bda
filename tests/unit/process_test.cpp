#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh folder holding `here/` (the current directory)
// and two PATH directories `first/` and `second/`.
class FindProgram : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "seekmark-find-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* dir : {"here", "first", "second"}) {
            fs::create_directory(root_ / dir);
        }
        previous_ = fs::current_path();
        fs::current_path(root_ / "here");
        searchPath_ = (root_ / "first").string() + ":" + (root_ / "second").string();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    void makeProgram(const std::string& dir, const std::string& name, bool executable = true) {
        const fs::path file = root_ / dir / name;
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read);
    }

    std::optional<std::string> find(const char* name) {
        return platform::findProgram(name, searchPath_.c_str());
    }

    fs::path root_;
    fs::path previous_;
    std::string searchPath_;
};

TEST_F(FindProgram, PrefersTheCurrentDirectory) {
    makeProgram("here", "wordbrew.exe");
    makeProgram("first", "wordbrew.exe");
    EXPECT_EQ(find("wordbrew.exe"), "./wordbrew.exe");
}

TEST_F(FindProgram, SearchesPathLeftToRight) {
    makeProgram("first", "wordbrew");
    makeProgram("second", "wordbrew.exe");
    EXPECT_EQ(find("wordbrew.exe"), (root_ / "first" / "wordbrew").string());
}

TEST_F(FindProgram, TriesTheExeNameBeforeTheBareName) {
    makeProgram("first", "wordbrew");
    makeProgram("first", "wordbrew.exe");
    EXPECT_EQ(find("wordbrew.exe"), (root_ / "first" / "wordbrew.exe").string());
}

TEST_F(FindProgram, SkipsDirectoriesAndFilesThatCannotRun) {
    // access(X_OK) wants an execute bit even for root, so this holds as root too.
    fs::create_directory(root_ / "here" / "wordbrew.exe");
    makeProgram("first", "wordbrew.exe", false);
    makeProgram("second", "wordbrew");
    EXPECT_EQ(find("wordbrew.exe"), (root_ / "second" / "wordbrew").string());
}

TEST_F(FindProgram, GivesNothingWhenNoDirectoryHoldsIt) {
    EXPECT_EQ(find("wordbrew.exe"), std::nullopt);
    EXPECT_EQ(platform::findProgram("wordbrew.exe", nullptr), std::nullopt);
}

TEST(RunProgram, SucceedsOnlyOnExitStatusZero) {
    EXPECT_TRUE(platform::runProgram("true", {}));
    EXPECT_FALSE(platform::runProgram("false", {}));
    EXPECT_TRUE(platform::runProgram("sh", {"-c", "exit 0"}));
    EXPECT_FALSE(platform::runProgram("sh", {"-c", "exit 3"}));
    EXPECT_FALSE(platform::runProgram("sh", {"-c", "kill -9 $$"}));
    EXPECT_FALSE(platform::runProgram("no-such-program-anywhere.exe", {}));
}

} // namespace
