// seekmark, run as a user runs it: one table of cases, then the runs that
// need checks of their own (real generators, timing, links and permissions).

#include "table.h"
#include "tests/support/references.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using Files = std::vector<std::string>;

const std::string SEEKMARK = SEEKMARK_PROGRAM;
// A pattern file name selects natural mode with the pattern read from that file.
const std::vector<std::string> NATURAL{"s", "text.txt", "pattern.txt", "result.txt"};
// A count instead of a file name makes natural mode call the word generator for the pattern.
const std::vector<std::string> WORDS{"s", "text.txt", "3", "result.txt"};
// Binary mode asks the generator for a text of 6 bytes and a pattern of 3.
const std::vector<std::string> BINARY{"b", "6", "3", "result.txt"};

// The usage text for seekmark, which takes four arguments.
std::string usage(int received) {
    return "***Invalid syntax. Expecting 4 arguments, recieved " + std::to_string(received) +
           ".\n***Correct syntax is:\n\n"
           "seekmark b <length of text> <length of pattern> <outfile>   For binary mode\n"
           "seekmark s <text file> <length of pattern> <outfile>        For natural mode\n"
           "\n";
}

// A binary generator that writes "abcabd" as the text, then follows `plan`
// for the pattern.
Setup flipbrewPattern(const std::string& plan) {
    // The fake writes the pattern file or fails there, as `plan` says.
    return fake("flipbrew.exe", writes("temp_file_text", "abcabd") + plan);
}

// In word mode the fake takes part only in making the pattern, so `plan` is all it needs.
Setup wordbrewPattern(const std::string& plan) {
    return fake("wordbrew.exe", plan);
}

// A successful natural-mode run on the given text and pattern file.
Row ok(std::string name, const std::string& text, const std::string& pattern,
       const std::string& echo, const std::string& verdict, const std::string& count) {
    // The result file holds only the comparison count. For text "abcabd" and pattern "abd":
    // position 1 costs 3 comparisons, positions 2 and 3 cost 1 each, and position 4 matches with
    // 3. That makes 8.
    return {.name = std::move(name),
            .arguments = NATURAL,
            .setup = both(fileOf("text.txt", text), fileOf("pattern.txt", pattern)),
            .out = report(echo, verdict, count),
            .files = {{"result.txt", textLines(count + "\n")}}};
}

// Natural-mode rows whose pattern comes from a file. Two worked counts: "aaaa" against "ab" tries
// three positions at 2 comparisons each, giving 6. "xxab" against "ab" costs 1 + 1 + 2, giving 4.
std::vector<Row> patternFileRows() {
    const std::string x511(511, 'x');
    return {
        ok("six-byte example", "abcabd", "abd\nignored second line\n", "abd", "MATCH AT BYTE 4",
           "8"),
        ok("pattern trims to nothing", "abc", "   \n", "", "MATCH AT BYTE 1", "0"),
        ok("empty pattern file", "abc", "", "", "MATCH AT BYTE 1", "0"),
        ok("empty text", "", "ab", "ab", "NO MATCH", "0"),
        ok("pattern longer than the text", "ab", "abc", "abc", "NO MATCH", "0"),
        ok("CR LF line end", "xxab", "ab\r\n", "ab", "MATCH AT BYTE 3", "4"),
        ok("inner and leading blanks stay", "x  a b", "  a b  \n", "  a b", "MATCH AT BYTE 2", "6"),
        ok("tabs stay", "a\tb", "a\t\n", "a\t", "MATCH AT BYTE 1", "2"),
        ok("bytes are not translated", "a\r\x1a\rabc", "abc", "abc", "MATCH AT BYTE 5", "8"),
        ok("NUL and 0xFF bytes in the text",
           std::string("\0\xff"
                       "ab",
                       4),
           "ab", "ab", "MATCH AT BYTE 3", "4"),
        ok("no occurrence", "aaaa", "ab", "ab", "NO MATCH", "6"),
        ok("match at the very end", "xyab", "ab", "ab", "MATCH AT BYTE 3", "4"),
        ok("longest pattern", std::string(600, 'x'), x511, x511, "MATCH AT BYTE 1", "511"),
        {.name = "text of more than 2 GiB",
         .arguments = {"s", "big.txt", "pattern.txt", "result.txt"},
         .setup =
             [](const Workspace& w) {
                 // The sparse file holds 2^31 zero bytes, and "abd" is appended after them. Each
                 // of the first 2147483648 positions fails at its first byte, and the match then
                 // adds 3, giving 2147483651. The match byte, 2147483649, is beyond the largest
                 // signed 32-bit value.
                 sparse("big.txt", std::uintmax_t{1} << 31)(w);
                 // Opening in append mode writes the pattern after the sparse part, so the file
                 // keeps its length.
                 std::ofstream(w.path("big.txt"), std::ios::binary | std::ios::app) << "abd";
             },
         // Two billion comparisons take about 10 s in an optimised build and
         // over 40 s in a sanitizer build, which skips the row.
         .options = {.timeoutSeconds = 110},
         .out = report("abd", "MATCH AT BYTE 2147483649", "2147483651"),
         .files = {{"result.txt", textLines("2147483651\n")}},
         .needs = Needs::OptimisedBuild},
        {.name = "non-ASCII file names",
         .arguments = {"s", "t\xC3\xABxt\xE2\x82\xAC.txt", "p\xC3\xA4ttern.txt",
                       "r\xC3\xA9sult.txt"},
         .setup = both(fileOf("t\xC3\xABxt\xE2\x82\xAC.txt", "abcabd"),
                       fileOf("p\xC3\xA4ttern.txt", "abd")),
         .out = report("abd", "MATCH AT BYTE 4", "8"),
         .files = {{"r\xC3\xA9sult.txt", textLines("8\n")}, RESULT_UNCHANGED}},
        {.name = "mode word Sx is natural",
         .arguments = {"Sx", "text.txt", "pattern.txt", "result.txt"},
         .out = report("abd", "MATCH AT BYTE 4", "8"),
         .files = {{"result.txt", textLines("8\n")}}},
        {.name = "text from a pipe",
         .arguments = {"s", "/dev/stdin", "pattern.txt", "result.txt"},
         .options = {.stdinData = "abcabd"},
         .out = report("abd", "MATCH AT BYTE 4", "8"),
         .files = {{"result.txt", textLines("8\n")}}},
        {.name = "text from a pipe of 60000 bytes",
         .arguments = {"s", "/dev/stdin", "pattern.txt", "result.txt"},
         .options = {.stdinData = std::string(60000, 'a') + "abd"},
         .out = report("abd", "MATCH AT BYTE 60001", "120003"),
         .files = {{"result.txt", textLines("120003\n")}}},
        {.name = "empty pipe",
         .arguments = {"s", "/dev/stdin", "pattern.txt", "result.txt"},
         .options = {.stdinData = ""},
         .out = report("abd", "NO MATCH", "0"),
         .files = {{"result.txt", textLines("0\n")}}},
        // A closed stream is no empty one: its name opens nothing.
        {.name = "text from a closed standard input",
         .arguments = {"s", "/dev/stdin", "pattern.txt", "result.txt"},
         .options = STDIN_CLOSED,
         .err = "***Unable to open file: /dev/stdin\n",
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "pattern from a closed standard input",
         .arguments = {"s", "text.txt", "/dev/stdin", "result.txt"},
         .options = STDIN_CLOSED,
         .err = "***Unable to open file: /dev/stdin\n",
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "result to a closed standard output",
         .arguments = {"s", "text.txt", "pattern.txt", "/dev/stdout"},
         .options = STDOUT_CLOSED,
         .err = "***Unable to open file for writing: /dev/stdout\n",
         .status = 1},
    };
}

// Argument counts just below and above four, and none at all.
std::vector<Row> commandLineRows() {
    std::vector<Row> rows;
    for (const int count : {0, 3, 5}) {
        rows.push_back({.name = std::to_string(count) + " arguments",
                        .arguments = std::vector<std::string>(static_cast<std::size_t>(count), "s"),
                        .err = usage(count),
                        .status = 1,
                        .files = {RESULT_UNCHANGED}});
    }
    return rows;
}

// Inputs that only seekmark reads whole; the rows that both drivers refuse
// alike are in refusedInputRows.
std::vector<Row> inputRows() {
    // A text too large to hold in a small address space ends the run abnormally with status 3, and
    // the result file stays as it was.
    return {
        {.name = "large text, small address space",
         .arguments = {"s", "big.txt", "pattern.txt", "result.txt"},
         .setup = sparse("big.txt", std::uintmax_t{1} << 30),
         .options = SMALL_ADDRESS_SPACE,
         .err = ABNORMAL,
         .status = 3,
         .files = {RESULT_UNCHANGED},
         .needs = Needs::AddressSpaceLimit},
        {.name = "endless text, small address space",
         .arguments = {"s", "/dev/zero", "pattern.txt", "result.txt"},
         .options = SMALL_ADDRESS_SPACE,
         .err = ABNORMAL,
         .status = 3,
         .files = {RESULT_UNCHANGED},
         .needs = Needs::AddressSpaceLimit},
    };
}

// A folder that refuses new files, holding a result of 32 bytes, where the
// in-place rewrite of that file fails (`options` says how) and must leave its
// old bytes: those the new count covered and those past it.
Row inPlaceFailure(std::string name, RunOptions options) {
    // Standard output goes to /dev/null so that only the write to the result file can fail. The
    // unprivileged run cannot create a new file in the folder set up below.
    options.stdoutTo = "/dev/null";
    options.unprivileged = true;
    // 31 characters and a newline make 32 bytes. The new count "8\n" would cover the first two;
    // the other 30 lie past it.
    const std::string old = "0123456789abcdefghijklmnopqrstu\n";
    return {.name = std::move(name),
            .arguments = {"s", "text.txt", "pattern.txt", "locked/result.txt"},
            .setup =
                [=](const Workspace& w) {
                    fs::create_directory(w.path("locked"));
                    w.write("locked/result.txt", old);
                    // The file is mode 0777, so it can still be rewritten in place.
                    fs::permissions(w.path("locked/result.txt"), fs::perms::all);
                    // The folder is mode 0755, so only its owner can create files in it.
                    fs::permissions(w.path("locked"), fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::group_exec |
                                                          fs::perms::others_read |
                                                          fs::perms::others_exec);
                },
            .options = std::move(options),
            .err = "***Unable to write file: locked/result.txt\n",
            .status = 1,
            .files = {{"locked/result.txt", old}}};
}

// A folder path of 4088 bytes (sixteen names of 250 bytes and one of 72),
// made through a link "hop" to its eighth level, since no absolute path to
// its deepest levels fits the system's limit; its file "r" is then a
// relative path of 4090 bytes, while ".seekmark.XXXXXX" beside it would take
// 4105, past PATH_MAX (4096 with the terminating NUL).
std::string longFolderPart(int from, int to) {
    std::string part;
    for (int level = from; level < to; ++level) {
        // Level n is 250 copies of 'a' plus n. longFolderPart(0, 2) is 250 'a's, a slash and 250
        // 'b's: 501 bytes.
        part += (part.empty() ? "" : "/") + std::string(250, static_cast<char>('a' + level));
    }
    return part;
}
// Eight names of 250 bytes, the slashes between them and "/" plus 72 bytes come to 2080 bytes.
const std::string LONG_FOLDER_REST = longFolderPart(8, 16) + "/" + std::string(72, 'z');
const std::string LONG_FOLDER = longFolderPart(0, 8) + "/" + LONG_FOLDER_REST;

Setup longFolder() {
    return [](const Workspace& w) {
        // The first eight levels come to 2007 bytes; together with the workspace path they stay
        // within what one call can take.
        fs::create_directories(w.path(longFolderPart(0, 8)));
        fs::create_directory_symlink(longFolderPart(0, 8), w.path("hop"));
        // Through the link, the path for the rest is only "hop/" plus 2080 bytes, so the deepest
        // levels can be created.
        fs::create_directories(w.path("hop/" + LONG_FOLDER_REST));
    };
}

std::vector<Row> resultFileRows() {
    // The report for "abcabd" and "abd", with the 8 comparisons worked out at ok.
    const std::string eight = report("abd", "MATCH AT BYTE 4", "8");
    const std::string unableToWrite = "***Unable to write standard output\n";
    return {
        {.name = "new result file",
         .arguments = {"s", "text.txt", "pattern.txt", "new.txt"},
         .out = eight,
         .files = {{"new.txt", textLines("8\n")}, RESULT_UNCHANGED}},
        {.name = "result in a missing folder",
         .arguments = {"s", "text.txt", "pattern.txt", "missing/result.txt"},
         .err = "***Unable to open file for writing: missing/result.txt\n",
         .status = 1},
        {.name = "result is a directory",
         .arguments = {"s", "text.txt", "pattern.txt", "folder"},
         .setup = directory("folder"),
         .err = "***Unable to open file for writing: folder\n",
         .status = 1},
        {.name = "result unwritable",
         .arguments = NATURAL,
         .setup =
             [](const Workspace& w) {
                 // The file is left readable by its owner only, so the unprivileged run cannot
                 // open it for writing.
                 fs::permissions(w.path("result.txt"), fs::perms::owner_read);
             },
         .options = UNPRIVILEGED,
         .err = "***Unable to open file for writing: result.txt\n",
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "result on a full device",
         .arguments = {"s", "text.txt", "pattern.txt", "/dev/full"},
         .out = eight,
         .err = "***Unable to write file: /dev/full\n",
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "result write fails, existing file",
         .arguments = NATURAL,
         .options = {.stdoutTo = "/dev/null", .fileSize = 1},
         .err = "***Unable to write file: result.txt\n",
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "result write fails, new file",
         .arguments = {"s", "text.txt", "pattern.txt", "new.txt"},
         .options = {.stdoutTo = "/dev/null", .fileSize = 1},
         .err = "***Unable to write file: new.txt\n",
         .status = 1,
         .files = {{"new.txt", std::nullopt}}},
        {.name = "result is a FIFO that nobody reads",
         .arguments = {"s", "text.txt", "pattern.txt", "fifo"},
         .setup = [](const Workspace& w) { makeFifo(w.path("fifo")); },
         .err = "***Unable to open file for writing: fifo\n",
         .status = 1,
         .needs = Needs::Fifos},
        {.name = "result in a folder that may not be written",
         .arguments = {"s", "text.txt", "pattern.txt", "locked/result.txt"},
         .setup =
             [](const Workspace& w) {
                 // The folder refuses new files from the unprivileged run, but its existing file
                 // is mode 0777. The expected "8\n" shows that the result is written in place.
                 fs::create_directory(w.path("locked"));
                 w.write("locked/result.txt", "old\n");
                 fs::permissions(w.path("locked/result.txt"), fs::perms::all);
                 fs::permissions(w.path("locked"), fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec |
                                                       fs::perms::others_read |
                                                       fs::perms::others_exec);
             },
         .options = UNPRIVILEGED,
         .out = eight,
         .files = {{"locked/result.txt", textLines("8\n")}}},
        {.name = "result with the longest name",
         .arguments = {"s", "text.txt", "pattern.txt", std::string(255, 'r')},
         .out = eight,
         .files = {{std::string(255, 'r'), textLines("8\n")}}},
        {.name = "result is the null device",
         .arguments = {"s", "text.txt", "pattern.txt", NULL_DEVICE},
         .out = eight,
         .files = {RESULT_UNCHANGED}},
        {.name = "result is our own standard output",
         .arguments = {"s", "text.txt", "pattern.txt", "/dev/stdout"},
         .out = eight + "8\n",
         .files = {RESULT_UNCHANGED}},
        {.name = "stdout full",
         .arguments = NATURAL,
         .options = STDOUT_FULL,
         .err = unableToWrite,
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "stdout closed",
         .arguments = NATURAL,
         .options = STDOUT_CLOSED,
         .err = unableToWrite,
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "empty result name",
         .arguments = {"s", "text.txt", "pattern.txt", ""},
         .err = "***Unable to open file for writing: \n",
         .status = 1,
         .files = {RESULT_UNCHANGED}},
        {.name = "hostile result name",
         .arguments = {"s", "text.txt", "pattern.txt", HOSTILE},
         .out = report("abd", "MATCH AT BYTE 4", "8"),
         .files = {{HOSTILE, textLines("8\n")}, NO_PWNED}},
        inPlaceFailure("in place, no byte may be written", {.fileSize = 0}),
        inPlaceFailure("in place, one byte may be written", {.fileSize = 1}),
        inPlaceFailure("in place, the new count cannot reach the disk", FSYNC_FAILS),
        {.name = "another user's writable result in a folder with the sticky bit",
         .arguments = {"s", "text.txt", "pattern.txt", "shared/result.txt"},
         .setup =
             [](const Workspace& w) {
                 // The sticky bit keeps another user from removing or replacing files in the
                 // folder, yet the file itself is writable. The expected "8\n" shows that the
                 // result is written in place.
                 fs::create_directory(w.path("shared"));
                 w.write("shared/result.txt", "old\n");
                 fs::permissions(w.path("shared/result.txt"), fs::perms::all);
                 fs::permissions(w.path("shared"), fs::perms::all | fs::perms::sticky_bit);
             },
         .options = UNPRIVILEGED,
         .out = eight,
         .files = {{"shared/result.txt", textLines("8\n")}}},
        {.name = "new result whose temporary name would pass PATH_MAX",
         .arguments = {"s", "text.txt", "pattern.txt", LONG_FOLDER + "/r"},
         .setup = longFolder(),
         .out = eight,
         .files = {{"hop/" + LONG_FOLDER_REST + "/r", textLines("8\n")}},
         .needs = Needs::LinksAndPermissionBits},
        {.name = "stdout full, new result file",
         .arguments = {"s", "text.txt", "pattern.txt", "new.txt"},
         .options = STDOUT_FULL,
         .err = unableToWrite,
         .status = 1,
         .files = {{"new.txt", std::nullopt}}},
    };
}

// Each count string goes to the word generator as typed. The log shows every argument on its own
// line: " 2\t7 " is split on its blank and tab into "2" and "7".
std::vector<Row> wordGeneratorRows() {
    std::vector<Row> rows;
    const struct {
        std::string count;
        std::string log;
    } counts[] = {
        {"3", "3\ntemp_file_pattern\n"},
        {"12abc", "12abc\ntemp_file_pattern\n"},
        {"3words.txt", "3words.txt\ntemp_file_pattern\n"},
        {" 2\t7 ", "2\n7\ntemp_file_pattern\n"},
        // Quotes and backslashes reach the generator as they were typed.
        {R"(3 "a b" c\"d e\)", "3\n\"a\nb\"\nc\\\"d\ne\\\ntemp_file_pattern\n"},
        {"-2", "-2\ntemp_file_pattern\n"},
    };
    // With the text "one two three four", the generated "two three " is trimmed to "two three".
    // Positions 1 to 4 fail at their first byte, and position 5 matches with 9 comparisons: 13 in
    // all.
    for (const auto& c : counts) {
        rows.push_back({.name = "word count '" + c.count + "'",
                        .arguments = {"s", "text.txt", c.count, "result.txt"},
                        .setup = both(fileOf("text.txt", "one two three four"),
                                      wordbrewPattern(writes("temp_file_pattern", "two three "))),
                        .out = report("two three", "MATCH AT BYTE 5", "13"),
                        .files = {{"args.log", "wordbrew.exe\n" + c.log}}});
    }
    rows.push_back({.name = "word generator under its bare name",
                    .arguments = WORDS,
                    .setup =
                        [](const Workspace& w) {
                            // The fake is installed without ".exe" but logs itself as
                            // "wordbrew.exe". The log shows that the bare name was found and run.
                            w.installFake("wordbrew", "wordbrew.exe",
                                          writes("temp_file_pattern", "b"));
                        },
                    .options = WITHOUT_GENERATORS,
                    .out = report("b", "MATCH AT BYTE 2", "2"),
                    .files = {{"result.txt", textLines("2\n")},
                              {"args.log", "wordbrew.exe\n3\ntemp_file_pattern\n"}},
                    .needs = Needs::BareProgramNames});
    // The real generators stay on PATH, yet the fake in the working folder wins. Its pattern "c"
    // costs one comparison at each of positions 1 to 3.
    rows.push_back({.name = "working folder before PATH",
                    .arguments = WORDS,
                    .setup = wordbrewPattern(writes("temp_file_pattern", "c")),
                    .out = report("c", "MATCH AT BYTE 3", "3"),
                    .files = {{"result.txt", textLines("3\n")}}});
    rows.push_back({.name = "real word generator, negative count",
                    .arguments = {"s", "text.txt", "-2", "result.txt"},
                    .setup = dictionary(),
                    .err = "Invalid number entered.\n" + CHILD_WORDBREW,
                    .status = 1,
                    .files = {RESULT_UNCHANGED, {"temp_file_pattern", ""}}});
    rows.push_back({.name = "real word generator, count with a blank",
                    .arguments = {"s", "text.txt", "3 x", "result.txt"},
                    .setup = dictionary(),
                    .err = WORDBREW_USAGE + CHILD_WORDBREW,
                    .status = 1,
                    .files = {RESULT_UNCHANGED}});
    // A directory under the dictionary's name makes the real generator fail to open it and leave
    // an empty pattern file.
    rows.push_back({.name = "real word generator, dictionary is a directory",
                    .arguments = WORDS,
                    .setup = directory("dictionary.txt"),
                    .err = "Unable to open file for reading: dictionary.txt\n" + CHILD_WORDBREW,
                    .status = 1,
                    .files = {RESULT_UNCHANGED, {"temp_file_pattern", ""}}});
    return rows;
}

std::vector<Row> brokenGeneratorRows() {
    std::vector<Row> rows;
    const struct {
        std::string name;
        std::string child;
        std::vector<std::string> arguments;
        std::string err;
    } generators[] = {
        {"word generator", "wordbrew.exe", WORDS, CHILD_WORDBREW},
        {"binary text generator", "flipbrew.exe", BINARY, CHILD_FLIPBREW_1},
    };
    // Every way of breaking a generator is paired with both generators, and each row fails with
    // status 1 and the result file unchanged.
    for (const auto& g : generators) {
        // The lookup finds no program: it says so first. Only executable
        // files count on POSIX systems, and no folder anywhere.
        const struct {
            std::string how;
            Setup setup;
            bool found;
            // Only the row that relies on file permission bits needs more than a plain run.
            Needs needs = Needs::Nothing;
        } broken[] = {
            {"missing", {}, false},
            {"not executable", fileOf(g.child, "not a program"), false,
             Needs::LinksAndPermissionBits},
            {"a directory", directory(g.child), false},
            {"not a program", executable(g.child, "not a program"), true},
            {"exits 3", fake(g.child, exits("*", 3)), true},
            {"exits -1", fake(g.child, exits("*", -1)), true},
            {"crashes", fake(g.child, crashes("*")), true},
        };
        for (const auto& b : broken) {
            rows.push_back({.name = g.name + " " + b.how,
                            .arguments = g.arguments,
                            .setup = b.setup,
                            .options = WITHOUT_GENERATORS,
                            .err = (b.found ? "" : notFound(g.child)) + g.err,
                            .status = 1,
                            .files = {RESULT_UNCHANGED},
                            .needs = b.needs});
        }
    }
    // In these binary rows the text step has already succeeded, so its file must remain.
    const FileCheck textWritten{"temp_file_text", "abcabd"};
    const auto binaryFailure = [&](std::string name, const std::string& plan, std::string err) {
        return Row{.name = std::move(name),
                   .arguments = BINARY,
                   .setup = flipbrewPattern(plan),
                   .options = WITHOUT_GENERATORS,
                   .err = std::move(err),
                   .status = 1,
                   .files = {RESULT_UNCHANGED, textWritten}};
    };
    rows.push_back(binaryFailure("binary pattern generator exits 3", exits("temp_file_pattern", 3),
                                 CHILD_FLIPBREW_2));
    rows.push_back(binaryFailure("binary pattern generator crashes", crashes("temp_file_pattern"),
                                 CHILD_FLIPBREW_2));
    // The generator removes the pattern file; the driver then fails to open it.
    rows.push_back(binaryFailure("binary pattern file not written", removes("temp_file_pattern"),
                                 "***Unable to open temporary file\n"));
    // A fake with an empty plan writes no files at all, so the binary text step fails first.
    rows.push_back({.name = "binary text file not written",
                    .arguments = BINARY,
                    .setup = fake("flipbrew.exe", ""),
                    .options = WITHOUT_GENERATORS,
                    .err = "***Unable to correctly generate random binary string.\n",
                    .status = 1,
                    .files = {RESULT_UNCHANGED}});
    rows.push_back({.name = "word pattern file not written",
                    .arguments = WORDS,
                    .setup = fake("wordbrew.exe", ""),
                    .options = WITHOUT_GENERATORS,
                    .err = "***Unable to open temporary file\n",
                    .status = 1,
                    .files = {RESULT_UNCHANGED}});
    // The shared stale-file rows are reused here, and each must also leave the result file
    // unchanged.
    for (Row& row : staleFileRows(WORDS, BINARY)) {
        row.files.push_back(RESULT_UNCHANGED);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> generatedPatternRows() {
    const std::string x511(511, 'x');
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        // Points at flipbrewPattern or wordbrewPattern, so each pattern plan is given to the right
        // fake.
        Setup (*pattern)(const std::string& plan);
    } generators[] = {
        {"words", WORDS, wordbrewPattern},
        {"binary", BINARY, flipbrewPattern},
    };
    const struct {
        std::string name;
        std::string bytes;
        std::string echo;
        std::string verdict;
        std::string count;
    } patterns[] = {
        {"with a NUL", std::string("ab\0cd\n", 6), "ab", "MATCH AT BYTE 1", "2"},
        {"ending in blanks and CR LF", "bd \r\n", "bd", "MATCH AT BYTE 5", "7"},
        {"of 511 bytes", x511, x511, "NO MATCH", "0"},
    };
    // Patterns longer than 511 bytes are refused with TOO_LONG before any search.
    const std::pair<std::string, std::string> tooLong[] = {
        {"of 512 bytes", std::string(512, 'x')},
        {"of 600 bytes", std::string(600, '1')},
    };
    std::vector<Row> rows;
    for (const auto& g : generators) {
        for (const auto& p : patterns) {
            rows.push_back({.name = g.name + " " + p.name,
                            .arguments = g.arguments,
                            .setup = g.pattern(writes("temp_file_pattern", p.bytes)),
                            .options = WITHOUT_GENERATORS,
                            .out = report(p.echo, p.verdict, p.count),
                            .files = {{"result.txt", textLines(p.count + "\n")}}});
        }
        for (const auto& [name, bytes] : tooLong) {
            rows.push_back({.name = g.name + " " + name,
                            .arguments = g.arguments,
                            .setup = g.pattern(writes("temp_file_pattern", bytes)),
                            .options = WITHOUT_GENERATORS,
                            .err = TOO_LONG,
                            .status = 1,
                            .files = {RESULT_UNCHANGED}});
        }
    }
    return rows;
}

// Ended by a signal, asked for help or its version, timed across a clock step.
std::vector<Row> endingRows() {
    // The three generator stages that a signal can interrupt: the word pattern, the binary text
    // and the binary pattern.
    std::vector<Row> rows =
        signalRows({{"wordbrew", WORDS, wordbrewPattern(sleeps("*", SLEEP_MILLISECONDS))},
                    {"flipbrew writes the text", BINARY,
                     fake("flipbrew.exe", sleeps("*", SLEEP_MILLISECONDS))},
                    {"flipbrew writes the pattern", BINARY,
                     flipbrewPattern(sleeps("temp_file_pattern", SLEEP_MILLISECONDS))}},
                   {RESULT_UNCHANGED});
    for (Row& row : aboutRows("seekmark", "Usage:\n"
                                          "seekmark b <length of text> <length of pattern> "
                                          "<outfile>   For binary mode\n"
                                          "seekmark s <text file> <length of pattern> <outfile>"
                                          "        For natural mode\n"
                                          "seekmark --help | --version\n\n"
                                          "Times one brute-force search of a text for a pattern "
                                          "and counts its byte comparisons.\n")) {
        // Help and version runs must not touch the result file.
        row.files = {RESULT_UNCHANGED};
        rows.push_back(std::move(row));
    }
    // The milliseconds figure may have at most three digits even though the clock steps back
    // during the search.
    rows.push_back({.name = "calendar clock steps back during the search",
                    .arguments = NATURAL,
                    .options = CLOCK_STEPS_BACK,
                    .out = literal(">>abd<<\nMATCH AT BYTE 4\n8 ") + "[0-9]{1,3}\n",
                    .files = {{"result.txt", textLines("8\n")}},
                    .needs = Needs::Preload});
    return rows;
}

std::vector<Row> allRows() {
    std::vector<Row> all;
    // Each group is built by value and appended in this fixed order.
    for (auto group : {patternFileRows(), commandLineRows(), inputRows(), resultFileRows(),
                       wordGeneratorRows(), brokenGeneratorRows(), generatedPatternRows(),
                       refusedInputRows({"result.txt"}), endingRows()}) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

class Seekmark : public testing::TestWithParam<Row> {};

TEST_P(Seekmark, Row) {
    checkRow(SEEKMARK, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Seekmark, testing::ValuesIn(allRows()), rowName);

// The report as the reference search predicts it for these inputs.
std::string predicted(const std::string& text, const std::string& pattern) {
    // reference::search gives the expected position and comparison count, and report turns them
    // into the text seekmark should print.
    const reference::Search expected = reference::search(text, pattern);
    const std::string verdict =
        expected.found ? "MATCH AT BYTE " + std::to_string(expected.position) : "NO MATCH";
    return report(pattern, verdict, std::to_string(expected.comparisons));
}

TEST(SeekmarkRun, BinaryModeWithTheRealGenerator) {
    Workspace w;
    // "bogus" selects binary mode: only the first character counts.
    const RunResult result = run(w, SEEKMARK, {"bogus", "5000", "9", "result.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string text = w.read("temp_file_text");
    const std::string pattern = w.read("temp_file_pattern");
    EXPECT_EQ(text.size(), 5000U);
    ASSERT_EQ(pattern.size(), 9U);
    // Both generated files hold only the bytes '0' and '1'.
    EXPECT_EQ(text.find_first_not_of("01"), std::string::npos);
    EXPECT_EQ(pattern.find_first_not_of("01"), std::string::npos);
    EXPECT_TRUE(std::regex_match(result.out, std::regex(textLines(predicted(text, pattern)))))
        << result.out;
    const reference::Search expected = reference::search(text, pattern);
    EXPECT_EQ(w.read("result.txt"), textLines(std::to_string(expected.comparisons) + "\n"));
    // The run leaves its two temporary files, and no other file besides the result.
    EXPECT_EQ(w.files(), (Files{"result.txt", "temp_file_pattern", "temp_file_text"}));
}

TEST(SeekmarkRun, NaturalModeWithTheRealWordGenerator) {
    Workspace w;
    w.copyDictionary();
    // The text is the first 50000 bytes of the dictionary, so the generated words may occur in it.
    w.write("text.txt", w.read("dictionary.txt").substr(0, 50000));
    const RunResult result = run(w, SEEKMARK, {"s", "text.txt", "3", "result.txt"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::smatch echo;
    // The three captured words are rebuilt into the pattern, with single blanks between them.
    ASSERT_TRUE(std::regex_search(result.out, echo,
                                  std::regex(textLines("^>>([a-z]+) ([a-z]+) ([a-z]+)<<\n"))))
        << result.out;
    const std::string pattern = echo[1].str() + " " + echo[2].str() + " " + echo[3].str();
    // The pattern file holds exactly the words, with no trailing newline.
    EXPECT_EQ(w.read("temp_file_pattern"), pattern);
    EXPECT_TRUE(
        std::regex_match(result.out, std::regex(textLines(predicted(w.read("text.txt"), pattern)))))
        << result.out;
}

TEST(SeekmarkRun, GeneratorMessageReachesATerminalThatStopsBackgroundWriters) {
    // With `stty tostop`, a process that writes to the terminal from a
    // background process group is stopped; the generator runs in a group of
    // its own, and its message must still arrive rather than hang the run.
    if (const auto reason = lacking(Needs::Terminal)) {
        GTEST_SKIP() << *reason;
    }
    Workspace w;
    w.write("text.txt", "abcabd");
    // No dictionary: wordbrew says so on the terminal and fails.
    const std::string session = "stty tostop; PATH=" + std::string(PROGRAM_DIR) + ":$PATH " +
                                SEEKMARK + " s text.txt 3 result.txt; echo status $?";
    // script runs the session on a terminal of its own and copies all it shows to terminal.txt.
    // timeout ends the run after 60 seconds if it hangs, and the nonzero status then makes the
    // check fail.
    const std::string command = "cd '" + w.dir().string() + "' && timeout 60 script -qec '" +
                                session + "' /dev/null </dev/null >terminal.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string seen = w.read("terminal.txt");
    EXPECT_NE(seen.find("Unable to open file for reading: dictionary.txt"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("***Child wordbrew.exe exited with nonzero exit code"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("status 1"), std::string::npos) << seen;
}

TEST(SeekmarkRun, TextThatReportsSizeZero) {
    // Files under /proc report size 0 but have contents: here the command
    // line, each argument ending in a NUL byte.
    if (const auto reason = lacking(Needs::DeviceFiles)) {
        GTEST_SKIP() << *reason;
    }
    Workspace w;
    w.write("pattern.txt", "result");
    const std::vector<std::string> arguments{"s", "/proc/self/cmdline", "pattern.txt",
                                             "result.txt"};
    // The expected text is the program path and each argument, each one followed by a NUL. The
    // pattern "result" is found inside "result.txt".
    std::string text = SEEKMARK + '\0';
    for (const std::string& argument : arguments) {
        text += argument + '\0';
    }
    const RunResult result = run(w, SEEKMARK, arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::regex_match(result.out, std::regex(predicted(text, "result")))) << result.out;
}

TEST(SeekmarkRun, WaitsForTheNextCalendarSecond) {
    Workspace w;
    w.write("text.txt", "abc");
    w.write("pattern.txt", "b");
    // The precise wall clock: time() may lag behind it by a tick.
    const auto second = [] {
        // The time is rounded down to whole seconds, so end greater than start means a second
        // boundary passed during the run.
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    };
    const auto start = second();
    const RunResult result = run(w, SEEKMARK, {"s", "text.txt", "pattern.txt", "result.txt"});
    const auto end = second();
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(end, start);
}

TEST(SeekmarkRun, ResultWrittenThroughALinkWithItsPermissionsKept) {
    if (const auto reason = lacking(Needs::LinksAndPermissionBits)) {
        GTEST_SKIP() << *reason;
    }
    Workspace w;
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "abd");
    w.write("real.txt", "old\n");
    // Mode 0640, which the rewrite through the link has to keep.
    fs::permissions(w.path("real.txt"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.txt", w.path("result.txt"));
    // The link points at a file that does not exist yet, so writing through it creates
    // created.txt.
    fs::create_symlink("created.txt", w.path("dangling.txt"));

    ASSERT_EQ(run(w, SEEKMARK, NATURAL).status, 0);
    EXPECT_TRUE(fs::is_symlink(w.path("result.txt")));
    EXPECT_EQ(w.read("real.txt"), textLines("8\n"));
    EXPECT_EQ(fs::status(w.path("real.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_EQ(run(w, SEEKMARK, {"s", "text.txt", "pattern.txt", "dangling.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(w.path("dangling.txt")));
    EXPECT_EQ(w.read("created.txt"), textLines("8\n"));
    // No temporary file is left behind, and both links are still links.
    EXPECT_EQ(w.files(), (Files{"created.txt", "dangling.txt", "pattern.txt", "real.txt",
                                "result.txt", "text.txt"}));

    // A relative link is read from the folder that holds it, hop by hop:
    // links/result.txt -> chained.txt -> ../created.txt.
    fs::create_directory(w.path("links"));
    // Each link is relative to the folder that holds it, so the chain ends at created.txt in the
    // workspace.
    fs::create_symlink("chained.txt", w.path("links/result.txt"));
    fs::create_symlink("../created.txt", w.path("links/chained.txt"));
    w.write("created.txt", "old\n");
    ASSERT_EQ(run(w, SEEKMARK, {"s", "text.txt", "pattern.txt", "links/result.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(w.path("links/result.txt")));
    EXPECT_TRUE(fs::is_symlink(w.path("links/chained.txt")));
    EXPECT_EQ(w.read("created.txt"), textLines("8\n"));
    EXPECT_EQ(w.files(), (Files{"created.txt", "dangling.txt", "links", "pattern.txt", "real.txt",
                                "result.txt", "text.txt"}));
}

} // namespace
