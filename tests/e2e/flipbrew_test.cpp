#include "workspace.h"

#include <gtest/gtest.h>

namespace {

using e2e::RunResult;
using e2e::Workspace;

RunResult flipbrew(const Workspace& workspace, const std::vector<std::string>& arguments) {
    return e2e::run(workspace, FLIPBREW_PROGRAM, arguments);
}

TEST(Flipbrew, WritesTheRequestedNumberOfBits) {
    Workspace w;
    for (const auto& [length, size] :
         {std::pair{"0", 0U}, {"1", 1U}, {"100000", 100000U}, {"12abc", 12U}, {"abc", 0U}}) {
        const RunResult result = flipbrew(w, {"out.bin", length});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string out = w.read("out.bin");
        EXPECT_EQ(out.size(), size) << length;
        EXPECT_EQ(out.find_first_not_of("01"), std::string::npos);
    }
}

TEST(Flipbrew, Failures) {
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"out.bin"}, "usage: flipbrew <output file> <length>\n"},
        {{"out.bin", "5", "extra"}, "usage: flipbrew <output file> <length>\n"},
        {{"out.bin", "-5"}, "flipbrew: invalid length: -5\n"},
        {{"out.bin", "2147483648"}, "flipbrew: invalid length: 2147483648\n"},
        {{"folder", "5"}, "flipbrew: unable to open file for writing: folder\n"},
        {{"/dev/full", "5"}, "flipbrew: unable to write file: /dev/full\n"},
    };
    for (const auto& c : cases) {
        Workspace w;
        std::filesystem::create_directory(w.path("folder"));
        const RunResult result = flipbrew(w, c.arguments);
        EXPECT_EQ(result.err, c.err);
        EXPECT_NE(result.status, 0);
        EXPECT_FALSE(w.exists("out.bin"));
    }
}

} // namespace
