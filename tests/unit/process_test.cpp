#include "tests/unit/find_program.h"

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
    fs::create_directory(root_ / "here" / "wordbrew.exe");
    fs::create_directory(root_ / "first" / "wordbrew.exe");
    makeProgram("second", "wordbrew.exe");
    EXPECT_TRUE(isIn(find("wordbrew.exe"), "second", "wordbrew.exe"));
}

TEST_F(FindProgram, GivesNothingWhenNoDirectoryHoldsIt) {
    makeProgram("first", "flipbrew.exe");
    EXPECT_EQ(find("wordbrew.exe"), std::nullopt);
    EXPECT_EQ(platform::findProgram("wordbrew.exe", nullptr), std::nullopt);
}

// Runs the test child program, found in the current directory: the folder
// of the built programs.
class RunProgram : public testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(CHILD_PROGRAM_DIR);
        // A blank in the name shows that a quoted argument arrives whole.
        std::string name = "seekmark record ";
        name += std::to_string(std::random_device{}());
        record_ = fs::temp_directory_path() / name;
    }
    void TearDown() override {
        fs::remove(record_);
        fs::current_path(previous_);
    }

    // The arguments that the child received, as it recorded them.
    std::vector<std::string> received(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"record", record_.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(platform::runProgram(CHILD, command), platform::ProgramRun::Succeeded);
        std::ifstream in(record_, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::string> pieces;
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = bytes.find('\0', start);
            pieces.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return pieces;
    }

    static constexpr const char* CHILD = "child_program.exe";
    fs::path previous_;
    fs::path record_;
};

TEST_F(RunProgram, SucceedsOnlyOnExitStatusZero) {
    EXPECT_EQ(platform::runProgram(CHILD, {"exit", "0"}), platform::ProgramRun::Succeeded);
    for (const char* status : {"1", "3", "255", "-1"}) {
        EXPECT_EQ(platform::runProgram(CHILD, {"exit", status}), platform::ProgramRun::Failed)
            << status;
    }
}

TEST_F(RunProgram, FailsWhenTheChildCrashesOrIsMissing) {
    EXPECT_EQ(platform::runProgram(CHILD, {"crash"}), platform::ProgramRun::Failed);
    EXPECT_EQ(platform::runProgram("no-such-program-anywhere.exe", {}),
              platform::ProgramRun::NotFound);
}

TEST_F(RunProgram, EachArgumentArrivesAsGiven) {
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
