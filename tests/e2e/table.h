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

struct Row {
    std::string name;
    std::vector<std::string> arguments;
    Setup setup;
    RunOptions options;
    std::string out; // regular expression
    std::string err;
    int status = 0;
    std::vector<FileCheck> files;
    // What the row needs beyond what its arguments and options show (see
    // checkRow).
    Needs needs = Needs::Nothing;
};

// Rows print as their names in test reports.
void PrintTo(const Row& row, std::ostream* out);
// The row's name with every character that a test name cannot hold made '_'.
[[nodiscard]] std::string rowName(const testing::TestParamInfo<Row>& info);

// Sets up the folder, runs `program` as the row says and checks the outcome:
// standard output and error as textLines() gives them. A row that needs what
// this system lacks is skipped with the reason: its own `needs`, and what its
// arguments, options and file names ask for (device files, limits, unprivileged
// runs, unusual file names).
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
// A file with the executable bits set.
[[nodiscard]] Setup executable(const std::string& name, const std::string& contents);

// The rows of `--help` and `--version` as the only argument: exit 0, the help
// text or "NAME VERSION" on standard output, nothing on standard error.
[[nodiscard]] std::vector<Row> aboutRows(const std::string& name, const std::string& help);

// The rows that both drivers refuse alike, before any search: a mode word
// that is none, a text or pattern file that cannot be opened, a pattern line
// that is too long, and hostile text in any of the three arguments that name
// the inputs. `after` follows those three (seekmark's result file name). The
// result file and the folder stay as they were.
[[nodiscard]] std::vector<Row> refusedInputRows(const std::vector<std::string>& after);

// Rows that end the program by SIGINT, SIGTERM and SIGHUP while each of the
// given generators runs: the program must die by that signal, and neither
// the generator nor a temporary file may outlive it.
struct Running {
    std::string name; // "wordbrew"
    std::vector<std::string> arguments;
    Setup setup; // installs a generator that sleeps
};
// Rows where a generator exits 0 without writing its file, and a stale copy
// from an earlier run lies where that file would be: the run must fail as
// for a file that is missing.
[[nodiscard]] std::vector<Row> staleFileRows(const std::vector<std::string>& words,
                                             const std::vector<std::string>& binary);

[[nodiscard]] std::vector<Row> signalRows(const std::vector<Running>& generators,
                                          const std::vector<FileCheck>& files);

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
// The line printed before the child line when no generator can be found.
[[nodiscard]] inline std::string notFound(const std::string& program) {
    return "***Unable to find " + program + " in the current folder or on PATH\n";
}
inline const std::string TOO_LONG = "***Pattern longer than 511 bytes\n";
inline const std::string ABNORMAL = "\nAbnormal program termination\n";
inline const std::string WORDBREW_USAGE =
    "Invalid syntax.\nCorrect usage is:\nwordbrew <# of words> <output file>\nex:\nwordbrew 2 "
    "outfile\n";
inline const std::string FLIPBREW_USAGE = "usage: flipbrew <output file> <length>\n";

inline const RunOptions STDOUT_FULL{.stdoutTo = "/dev/full"};
inline const RunOptions STDOUT_CLOSED{.closeStdout = true};
inline const RunOptions STDIN_CLOSED{.closeStdin = true};
inline const RunOptions WITHOUT_GENERATORS{.path = NO_PATH};
inline const RunOptions SMALL_ADDRESS_SPACE{.addressSpace = std::uint64_t{256} << 20};
inline const RunOptions UNPRIVILEGED{.unprivileged = true};
// The calendar clock steps back an hour at every reading.
inline const RunOptions CLOCK_STEPS_BACK{.preload = CLOCK_STEP_LIBRARY};
inline const RunOptions FSYNC_FAILS{.preload = FSYNC_FAILS_LIBRARY};
// A generator that sleeps long enough to be interrupted.
inline constexpr int SLEEP_MILLISECONDS = 20000;

} // namespace e2e
