#pragma once

#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace unit {

// What separates the directories of a search path on this system; each
// system's own process test defines it.
extern const char PATH_LIST_SEPARATOR;

// Each test in a fresh folder of its own, removed afterwards, with the
// current directory put back as it was.
class InFreshFolder : public testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                (std::string("seekmark-") + test->test_suite_name() + "-" + test->name() + "-" +
                 std::to_string(std::random_device{}()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        previous_ = fs::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path root_;
    std::filesystem::path previous_;
};

// Runs each test in a fresh folder holding `here/` (the current directory)
// and two search-path directories `first/` and `second/`.
class FindProgram : public InFreshFolder {
  protected:
    void SetUp() override {
        InFreshFolder::SetUp();
        for (const char* dir : {"here", "first", "second"}) {
            std::filesystem::create_directories(root_ / dir);
        }
        std::filesystem::current_path(root_ / "here");
        searchPath_ = searchPath({"first", "second"});
    }

    // The folders under the root as a search path, in the given order.
    [[nodiscard]] std::string searchPath(std::initializer_list<const char*> dirs) const {
        std::string path;
        for (const char* dir : dirs) {
            if (!path.empty()) {
                path.push_back(PATH_LIST_SEPARATOR);
            }
            path.append((root_ / dir).string());
        }
        return path;
    }

    // An executable file: a script that POSIX systems would run.
    void makeProgram(const std::string& dir, const std::string& name, bool executable = true) {
        const std::filesystem::path file = root_ / dir / name;
        std::ofstream(file) << "#!/bin/sh\n";
        using std::filesystem::perms;
        std::filesystem::permissions(file, executable ? perms::owner_all : perms::owner_read);
    }

    [[nodiscard]] std::optional<std::string> find(const char* name) const {
        return platform::findProgram(name, searchPath_.c_str());
    }

    // Whether `found` names the file `name` in `dir`.
    [[nodiscard]] bool isIn(const std::optional<std::string>& found, const std::string& dir,
                            const std::string& name) const {
        return found && std::filesystem::equivalent(*found, root_ / dir / name);
    }

    std::string searchPath_;
};

// Runs the stand-in generator, copied into a fresh current directory as
// CHILD: without a plan it records its arguments in "args.log" and exits 0;
// follow() gives it a plan.
class RunProgram : public InFreshFolder {
  protected:
    void SetUp() override {
        InFreshFolder::SetUp();
        std::filesystem::copy_file(STAND_IN_PROGRAM, root_ / CHILD);
        std::filesystem::current_path(root_);
    }

    // Makes the child carry out `plan` (lines as the stand-in reads them).
    void follow(const std::string& plan) const {
        std::ofstream(root_ / (std::string(CHILD) + ".plan"), std::ios::binary) << plan;
    }

    // The arguments that the child received, as it recorded them.
    [[nodiscard]] std::vector<std::string> received(const std::vector<std::string>& arguments) {
        std::filesystem::remove(root_ / "args.log");
        EXPECT_EQ(platform::runProgram(CHILD, arguments), platform::ProgramRun::Succeeded);
        std::ifstream in(root_ / "args.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        // The first line is the name that it ran under.
        if (lines.empty() || lines.front() != CHILD) {
            ADD_FAILURE() << "the child did not record the name it ran under";
            return {};
        }
        lines.erase(lines.begin());
        return lines;
    }

    static constexpr const char* CHILD = "child program.exe";
};

} // namespace unit
