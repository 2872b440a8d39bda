#include "table.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace e2e {

namespace fs = std::filesystem;

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return name;
}

namespace {

bool isDeviceFile(const std::string& name) {
    return name.starts_with("/dev/") || name.starts_with("/proc/");
}

std::vector<Needs> needsOf(const Row& row) {
    std::vector<Needs> needs{row.needs};
    const RunOptions& options = row.options;
    if (options.addressSpace != 0) {
        needs.push_back(Needs::AddressSpaceLimit);
    }
    if (options.fileSize != 0) {
        needs.push_back(Needs::FileSizeLimit);
    }
    if (options.unprivileged) {
        needs.push_back(Needs::Permissions);
    }
    if (!options.stdoutTo.empty() || options.stdinData ||
        std::any_of(row.arguments.begin(), row.arguments.end(), isDeviceFile)) {
        needs.push_back(Needs::DeviceFiles);
    }
    for (const auto& file : row.files) {
        if (file.first.find_first_of("<>:\"|?*\\") != std::string::npos) {
            needs.push_back(Needs::AnyFileNameCharacter);
        }
    }
    return needs;
}

} // namespace

void checkRow(const std::string& program, const Row& row) {
    for (const Needs need : needsOf(row)) {
        if (const auto reason = lacking(need)) {
            GTEST_SKIP() << *reason;
        }
    }
    Workspace w;
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "abd");
    w.write("result.txt", "old\n");
    if (row.setup) {
        row.setup(w);
    }
    const RunResult result = run(w, program, row.arguments, row.options);
    EXPECT_NE(result.status, TIMED_OUT) << "the program hung";
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.err, textLines(row.err));
    EXPECT_TRUE(std::regex_match(result.out, std::regex(textLines(row.out)))) << result.out;
    for (const std::string& name : w.files()) {
        EXPECT_FALSE(name.starts_with(".seekmark.")) << "temporary file left behind: " << name;
    }
    for (const auto& [name, contents] : row.files) {
        if (contents) {
            EXPECT_TRUE(w.exists(name)) << name;
            EXPECT_EQ(w.read(name), *contents) << name;
        } else {
            EXPECT_FALSE(w.exists(name)) << name;
        }
    }
}

Setup both(const Setup& first, const Setup& second) {
    return [=](const Workspace& w) {
        first(w);
        second(w);
    };
}

Setup directory(const std::string& name) {
    return [=](const Workspace& w) { fs::create_directory(w.path(name)); };
}

Setup dictionary() {
    return [](const Workspace& w) { w.copyDictionary(); };
}

Setup fileOf(const std::string& name, const std::string& contents) {
    return [=](const Workspace& w) { w.write(name, contents); };
}

Setup unreadable(const std::string& name) {
    return [=](const Workspace& w) { fs::permissions(w.path(name), fs::perms::none); };
}

Setup sparse(const std::string& name, std::uintmax_t bytes) {
    return [=](const Workspace& w) {
        w.write(name, "");
        fs::resize_file(w.path(name), bytes);
    };
}

Setup fake(const std::string& program, const std::string& plan) {
    return [=](const Workspace& w) { w.installFake(program, program, plan); };
}

std::string literal(const std::string& text) {
    static const std::regex SPECIAL(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, SPECIAL, R"(\$&)");
}

std::string report(const std::string& pattern, const std::string& verdict,
                   const std::string& count) {
    return literal(">>" + pattern + "<<\n" + verdict + "\n" + count + " ") + "[0-9]+\n";
}

} // namespace e2e
