#pragma once

// One table of end-to-end cases per program. Each row runs the program in a
// fresh folder that holds "text.txt" ("abcabd"), "pattern.txt" ("abd") and
// "result.txt" ("old\n"), after the row's own setup, and checks standard
// output (a regular expression), standard error (exactly), the exit status
// and the files left behind. Every run is bounded by the runner's timeout, so
// a hang fails its row.

#include "workspace.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

using Setup = std::function<void(const Workspace&)>;
// A file's expected contents after the run; nullopt: it must not exist.
using FileCheck = std::pair<std::string, std::optional<std::string>>;

// What a row needs of the machine it runs on.
enum class Needs {
    Nothing,
    // An address-space limit, which sanitizer builds cannot start under.
    AddressSpaceLimit,
};

struct Row {
    std::string name;
    std::vector<std::string> arguments;
    Setup setup;
    RunOptions options;
    std::string out; // regular expression
    std::string err;
    int status = 0;
    std::vector<FileCheck> files;
    Needs needs = Needs::Nothing;
};

// Rows print as their names in test reports.
void PrintTo(const Row& row, std::ostream* out);
// The row's name with every character that a test name cannot hold made '_'.
[[nodiscard]] std::string rowName(const testing::TestParamInfo<Row>& info);

// Sets up the folder, runs `program` as the row says and checks the outcome.
void checkRow(const std::string& program, const Row& row);

// Common setups.
[[nodiscard]] Setup both(const Setup& first, const Setup& second);
[[nodiscard]] Setup directory(const std::string& name);
[[nodiscard]] Setup dictionary();
[[nodiscard]] Setup fileOf(const std::string& name, const std::string& contents);
[[nodiscard]] Setup unreadable(const std::string& name);
// A file of `bytes` bytes whose blocks are never written: big, but costless.
[[nodiscard]] Setup sparse(const std::string& name, std::uintmax_t bytes);
// The fake generator as "flipbrew.exe" or "wordbrew.exe", following `plan`.
[[nodiscard]] Setup fake(const std::string& program, const std::string& plan);

// The report of a complete seekmark run, as a regular expression: the echo,
// the verdict, then the count and any number of milliseconds.
[[nodiscard]] std::string report(const std::string& pattern, const std::string& verdict,
                                 const std::string& count);
// Escapes every character that means something in a regular expression.
[[nodiscard]] std::string literal(const std::string& text);

inline const std::string HOSTILE = "$(touch pwned);`touch pwned`|touch pwned>pwned&";
inline const std::string NO_PATH = "/usr/bin:/bin"; // the built generators are not on it
inline const FileCheck RESULT_UNCHANGED{"result.txt", "old\n"};
inline const FileCheck NO_PWNED{"pwned", std::nullopt};
inline const std::string CHILD_WORDBREW = "***Child wordbrew.exe exited with nonzero exit code\n";
inline const std::string CHILD_FLIPBREW_1 =
    "***Child flipbrew.exe(1) exited with nonzero exit code\n";
inline const std::string CHILD_FLIPBREW_2 =
    "***Child flipbrew.exe(2) exited with nonzero exit code\n";
inline const std::string TOO_LONG = "***Pattern longer than 511 bytes\n";
inline const std::string ABNORMAL = "\nAbnormal program termination\n";
inline const std::string WORDBREW_USAGE =
    "Invalid syntax.\nCorrect usage is:\nwordbrew <# of words> <output file>\nex:\nwordbrew 2 "
    "outfile\n";
inline const std::string FLIPBREW_USAGE = "usage: flipbrew <output file> <length>\n";

inline const RunOptions STDOUT_FULL{.stdoutTo = "/dev/full"};
inline const RunOptions STDOUT_CLOSED{.closeStdout = true};
inline const RunOptions WITHOUT_GENERATORS{.path = NO_PATH};
inline const RunOptions SMALL_ADDRESS_SPACE{.addressSpace = rlim_t{256} << 20};
inline const RunOptions UNPRIVILEGED{.unprivileged = true};

} // namespace e2e
