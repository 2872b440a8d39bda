/*
 * Builds the rows of the end-to-end tables and runs each one through checkRow. checkRow works out
 * what a row needs from its arguments, options and file names, and skips the row when the system
 * lacks any of it. Otherwise it fills a fresh Workspace with three standard files, applies the
 * row's Setup and runs the program. It then compares status, standard error and a regular
 * expression for standard output, and checks for leftover temporary files and the expected files.
 * The Setup helpers return closures that `both` can chain, and literal and report build the output
 * patterns.
 */
#include "table.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace e2e {

namespace fs = std::filesystem;

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Test names may hold only letters, digits and '_', so each other byte becomes '_'; "mode word
// '-s'" gives "mode_word___s_". Two names that differ only in such characters map to the same
// result.
std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // The cast keeps bytes above 127 from reaching isalnum as negative values, which it does
        // not accept.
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

// Starts from the row's declared need and appends one entry per feature the row uses, so the list
// may hold repeats; checkRow stops at the first one lacking.
std::vector<Needs> needsOf(const Row& row) {
    std::vector<Needs> needs{row.needs};
    const RunOptions& options = row.options;
    // A zero address space means no limit was asked for.
    if (options.addressSpace != 0) {
        needs.push_back(Needs::AddressSpaceLimit);
    }
    if (options.fileSize) {
        needs.push_back(Needs::FileSizeLimit);
    }
    if (options.unprivileged) {
        needs.push_back(Needs::Permissions);
    }
    if (!options.preload.empty()) {
        needs.push_back(Needs::Preload);
    }
    // Redirecting stdout to a path such as "/dev/full", feeding stdin, or naming a /dev/ or /proc/
    // argument all rely on device files.
    if (!options.stdoutTo.empty() || options.stdinData ||
        std::any_of(row.arguments.begin(), row.arguments.end(), isDeviceFile)) {
        needs.push_back(Needs::DeviceFiles);
    }
    for (const auto& file : row.files) {
        // These characters cannot appear in Windows file names, so rows whose checked files use
        // them need a file system that allows them.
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
            // GTEST_SKIP returns from checkRow, so the workspace is never built for a skipped row.
            GTEST_SKIP() << *reason;
        }
    }
    Workspace w;
    // The standard files are written before the row's setup, so a setup may replace or remove
    // them.
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "abd");
    w.write("result.txt", "old\n");
    if (row.setup) {
        row.setup(w);
    }
    const RunResult result = run(w, program, row.arguments, row.options);
    // Checked apart from the exact status so that a hang reports as such, not as a bare status
    // mismatch.
    EXPECT_NE(result.status, TIMED_OUT) << "the program hung";
    EXPECT_EQ(result.status, row.status);
    EXPECT_FALSE(result.generatorOutlived) << "the generator outlived the program";
    EXPECT_EQ(result.err, textLines(row.err));
    // regex_match must cover the whole output, and row.out goes through textLines before it is
    // compiled, as row.err does.
    EXPECT_TRUE(std::regex_match(result.out, std::regex(textLines(row.out)))) << result.out;
    // In every folder of the workspace, as far as paths fit the system's limit.
    std::error_code error;
    // The error_code overloads make a failing step end the scan instead of throwing.
    for (fs::recursive_directory_iterator entry(w.dir(), error), end; !error && entry != end;
         entry.increment(error)) {
        EXPECT_FALSE(entry->path().filename().u8string().starts_with(u8".seekmark."))
            << "temporary file left behind";
    }
    // A nullopt entry means the file must be absent after the run.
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
    // Captures both setups by value, so the result stays usable after the arguments are gone.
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

// Removes every permission bit; the rows that use it also run UNPRIVILEGED.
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
    // The fake is installed under the generator's own name.
    return [=](const Workspace& w) { w.installFake(program, program, plan); };
}

Setup executable(const std::string& name, const std::string& contents) {
    return [=](const Workspace& w) {
        w.write(name, contents);
        // Gives mode 0755.
        fs::permissions(w.path(name), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    };
}

std::vector<Row> aboutRows(const std::string& name, const std::string& help) {
    // Standard error and status keep their defaults, so both rows expect nothing on stderr and
    // exit 0.
    return {{.name = "--help", .arguments = {"--help"}, .out = literal(help)},
            {.name = "--version",
             .arguments = {"--version"},
             .out = literal(name + " " + SEEKMARK_VERSION + "\n")}};
}

std::vector<Row> refusedInputRows(const std::vector<std::string>& after) {
    // Appends `after` to the three input arguments, such as seekmark's result file name.
    const auto withAfter = [&](std::vector<std::string> first) {
        first.insert(first.end(), after.begin(), after.end());
        return first;
    };
    const auto refused = [&](std::string name, std::vector<std::string> first, std::string err,
                             Setup setup = {}, RunOptions options = {}) {
        // Every refused row expects status 1, an untouched result.txt and no "pwned" file, which
        // HOSTILE names would create if passed to a shell.
        return Row{.name = std::move(name),
                   .arguments = withAfter(std::move(first)),
                   .setup = std::move(setup),
                   .options = std::move(options),
                   .err = std::move(err),
                   .status = 1,
                   .files = {RESULT_UNCHANGED, NO_PWNED}};
    };
    const auto cannotOpen = [&](std::string name, std::string text, std::string pattern,
                                const std::string& reported, Setup setup = {},
                                RunOptions options = {}) {
        // Uses mode word "s", with the text file second and the pattern file third.
        return refused(std::move(name), {"s", std::move(text), std::move(pattern)},
                       "***Unable to open file: " + reported + "\n", std::move(setup),
                       std::move(options));
    };
    std::vector<Row> rows{
        cannotOpen("missing text", "missing.txt", "pattern.txt", "missing.txt"),
        cannotOpen("text is a directory", "folder", "pattern.txt", "folder", directory("folder")),
        cannotOpen("text unreadable", "text.txt", "pattern.txt", "text.txt", unreadable("text.txt"),
                   UNPRIVILEGED),
        cannotOpen("missing pattern", "text.txt", "missing.txt", "missing.txt"),
        cannotOpen("pattern is a directory", "text.txt", "folder", "folder", directory("folder")),
        cannotOpen("pattern file named 0", "text.txt", "0", "0"),
        cannotOpen("pattern file named abc", "text.txt", "abc", "abc"),
        cannotOpen("pattern unreadable", "text.txt", "pattern.txt", "pattern.txt",
                   unreadable("pattern.txt"), UNPRIVILEGED),
        cannotOpen("hostile text name", HOSTILE, "pattern.txt", HOSTILE),
        cannotOpen("hostile pattern name", "text.txt", HOSTILE, HOSTILE),
        refused("pattern line of 512 bytes", {"s", "text.txt", "pattern.txt"}, TOO_LONG,
                fileOf("pattern.txt", std::string(512, 'x'))),
        refused("pattern line of 600 bytes before a short one", {"s", "text.txt", "pattern.txt"},
                TOO_LONG, fileOf("pattern.txt", std::string(600, 'x') + "\nab\n")),
        refused("hostile text length", {"b", HOSTILE, "3"}, FLIPBREW_USAGE + CHILD_FLIPBREW_1),
        refused("hostile pattern length", {"b", "6", HOSTILE}, FLIPBREW_USAGE + CHILD_FLIPBREW_2),
        refused("hostile word count", {"s", "text.txt", "3 " + HOSTILE},
                WORDBREW_USAGE + CHILD_WORDBREW, dictionary()),
    };
    // Yields four rows; an empty word tests an argument that is present but blank.
    for (const std::string word : {"x", "", "-s", "1"}) {
        rows.push_back(refused("mode word '" + word + "'", {word, "text.txt", "pattern.txt"},
                               "***Argument 1 not one of sSbB\n\n"));
    }
    return rows;
}

std::vector<Row> staleFileRows(const std::vector<std::string>& words,
                               const std::vector<std::string>& binary) {
    const std::string noPattern = "***Unable to open temporary file\n";
    // Runs WITHOUT_GENERATORS, so the fake installed in the folder is the only generator found.
    const auto stale = [](std::string name, std::vector<std::string> arguments, Setup setup,
                          std::string err) {
        return Row{.name = std::move(name),
                   .arguments = std::move(arguments),
                   .setup = std::move(setup),
                   .options = WITHOUT_GENERATORS,
                   .err = std::move(err),
                   .status = 1};
    };
    std::vector<Row> rows{
        stale("stale pattern, word generator writes nothing", words,
              both(fileOf("temp_file_pattern", "STALE words"), fake("wordbrew.exe", "")),
              noPattern),
        stale("stale text, binary generator writes nothing", binary,
              both(fileOf("temp_file_text", "0101"), fake("flipbrew.exe", "")),
              "***Unable to correctly generate random binary string.\n"),
        stale("stale pattern, binary generator writes only the text", binary,
              both(fileOf("temp_file_pattern", "abd"),
                   fake("flipbrew.exe", writes("temp_file_text", "abcabd"))),
              noPattern),
    };
    // Another user's copy in a folder with the sticky bit cannot be removed:
    // the run is refused before the generator starts.
    Row locked =
        stale("stale pattern that may not be removed", words,
              both(fileOf("temp_file_pattern", "STALE words"),
                   [](const Workspace& w) {
                       // Adds the sticky bit to the workspace folder while keeping its other
                       // permission bits.
                       fs::permissions(w.dir(), fs::perms::sticky_bit, fs::perm_options::add);
                   }),
              "***Unable to remove old temporary file: temp_file_pattern\n");
    // With the unprivileged run and AnotherUser need, the stale file belongs to a different user
    // than the program, so removal is refused and the file must keep its contents.
    locked.options.unprivileged = true;
    locked.needs = Needs::AnotherUser;
    locked.files = {{"temp_file_pattern", "STALE words"}};
    rows.push_back(std::move(locked));
    return rows;
}

std::vector<Row> signalRows(const std::vector<Running>& generators,
                            const std::vector<FileCheck>& files) {
    // The POSIX numbers; on Windows only 128 + the number, as the status.
    const std::pair<std::string, int> signals[] = {{"SIGINT", 2}, {"SIGTERM", 15}, {"SIGHUP", 1}};
    // Yields three rows per generator, each expecting status 128 plus the signal number, as for
    // SIGTERM 15 gives 143.
    std::vector<Row> rows;
    for (const auto& [signalName, number] : signals) {
        for (const Running& generator : generators) {
            rows.push_back({.name = signalName + " while " + generator.name + " runs",
                            .arguments = generator.arguments,
                            .setup = generator.setup,
                            .options = {.path = NO_PATH, .signal = number},
                            .status = 128 + number,
                            .files = files});
        }
    }
    return rows;
}

std::string literal(const std::string& text) {
    // "$&" in the replacement stands for the whole match, so each special character gets a
    // backslash before it: "a.b" becomes "a\.b".
    static const std::regex SPECIAL(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, SPECIAL, R"(\$&)");
}

std::string report(const std::string& pattern, const std::string& verdict,
                   const std::string& count) {
    // Only the milliseconds stay free: pattern "abd" and count "1" give literal(">>abd<<\n" +
    // verdict + "\n1 ") followed by "[0-9]+\n".
    return literal(">>" + pattern + "<<\n" + verdict + "\n" + count + " ") + "[0-9]+\n";
}

} // namespace e2e
