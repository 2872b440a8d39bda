// Faults and hostile input, one row each, for every program. Each row runs
// one program in a fresh folder holding "text.txt" ("abcabd"), "pattern.txt"
// ("abd") and "result.txt" ("old\n"), and checks standard output (a regular
// expression), standard error, the exit status and the files left behind.
// Every run is bounded by the helper's timeout, so a hang fails its row.

#include "workspace.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <regex>
#include <unistd.h>

namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::Workspace;
namespace fs = std::filesystem;

using Setup = std::function<void(const Workspace&)>;
// Expected contents of a file after the run; nullopt: it must not exist.
using FileCheck = std::pair<std::string, std::optional<std::string>>;

// Needs::NonRoot rows are skipped when the tests run as root, and Needs::NoSanitizer rows are
// skipped in an address-sanitizer build; a row with Needs::Nothing always runs.
enum class Needs { Nothing, NonRoot, NoSanitizer };

// One row of the table: the setup runs after the three standard files are written, the options go
// unchanged to e2e::run, and every expectation below is checked after the program ends.
struct Fault {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    Setup setup;
    RunOptions options;
    // The whole of standard output must match this pattern, so an empty string demands that
    // nothing at all was printed.
    std::string out; // regular expression
    // Compared byte for byte, unlike out.
    std::string err;
    // The exact exit status, so both 1 and 255 are distinct expectations.
    int status = 0;
    std::vector<FileCheck> files;
    Needs needs = Needs::Nothing;
};

const std::string SEEKMARK = SEEKMARK_PROGRAM;
const std::string DRY = SEEKMARK_DRY_PROGRAM;
const std::string WORDBREW = WORDBREW_PROGRAM;
const std::string FLIPBREW = FLIPBREW_PROGRAM;

// Each shell construct in it would create a file named "pwned" if a shell ever interpreted the
// argument, so rows that pass it also check NO_PWNED; the spaces in it also make it several words
// if it is ever split.
const std::string HOSTILE = "$(touch pwned);`touch pwned`|touch pwned>pwned&";
// Rows that use it lack the PROGRAM_DIR that run otherwise puts first on PATH, so the only
// generators present are the scripts the row's setup writes into the working folder, or none at
// all.
const std::string NO_PATH = "/usr/bin:/bin"; // the built generators are not on it
// result.txt still holding "old\n" shows that the program gave up before it wrote a result.
const FileCheck RESULT_UNCHANGED{"result.txt", "old\n"};
const FileCheck NO_PWNED{"pwned", std::nullopt};
// The number in parentheses tells the two flipbrew calls apart: (1) is expected when the text's
// generation fails and (2) when the pattern's does, as the generator rows below show.
const std::string CHILD_WORDBREW = "***Child wordbrew.exe exited with nonzero exit code\n";
const std::string CHILD_FLIPBREW_1 = "***Child flipbrew.exe(1) exited with nonzero exit code\n";
const std::string CHILD_FLIPBREW_2 = "***Child flipbrew.exe(2) exited with nonzero exit code\n";
const std::string WORDBREW_USAGE = "Invalid syntax.\nCorrect usage is:\n"
                                   "wordbrew <# of words> <output file>\nex:\nwordbrew 2 outfile\n";
const std::string FLIPBREW_USAGE = "usage: flipbrew <output file> <length>\n";

// The script is written with writeScript, unlike notExecutable below, which uses plain write for
// the same kind of content.
Setup script(const std::string& name, const std::string& body) {
    return [=](const Workspace& w) { w.writeScript(name, body); };
}

Setup notExecutable(const std::string& name) {
    return [=](const Workspace& w) { w.write(name, "#!/bin/sh\nexit 0\n"); };
}

// A folder under a file's name makes every attempt to open that name as a file fail.
Setup directory(const std::string& name) {
    return [=](const Workspace& w) { fs::create_directory(w.path(name)); };
}

Setup dictionary() {
    return [](const Workspace& w) { w.copyDictionary(); };
}

// The first setup runs before the second, so a dictionary can be copied in before another name is
// made into a folder.
Setup both(const Setup& first, const Setup& second) {
    return [=](const Workspace& w) {
        first(w);
        second(w);
    };
}

// Clearing every permission bit blocks opening the file only for a non-root user, which is why
// these rows carry Needs::NonRoot.
Setup unreadable(const std::string& name) {
    return [=](const Workspace& w) { fs::permissions(w.path(name), fs::perms::none); };
}

// The file is grown to 1 << 30 = 1073741824 bytes without writing any data, four times the 256 MiB
// address space that SMALL_ADDRESS_SPACE allows.
Setup sparse(const std::string& name) {
    return [=](const Workspace& w) {
        w.write(name, "");
        fs::resize_file(w.path(name), std::uintmax_t{1} << 30);
    };
}

// A binary generator that writes a good text and runs `pattern` for the pattern.
Setup flipbrewPattern(const std::string& pattern) {
    // A call whose first argument is temp_file_text gets "abcabd" and exit 0, so the text always
    // succeeds; any other call falls through to the given command, which sees the same arguments
    // in "$1" and onward.
    return script("flipbrew.exe", "if [ \"$1\" = temp_file_text ]; then printf 'abcabd' > \"$1\"; "
                                  "exit 0; fi\n" +
                                      pattern + "\n");
}

// A word generator that runs `pattern` with its output file as "$out".
Setup wordbrewPattern(const std::string& pattern) {
    // After the empty loop, out keeps the last argument, which is the output file in wordbrew's
    // "<# of words> <output file>" order; with no arguments out stays unset.
    return script("wordbrew.exe", "for out in \"$@\"; do :; done\n" + pattern + "\n");
}

// Writes to /dev/full fail with "no space left on device", so the output fails on writing rather
// than on opening.
const RunOptions STDOUT_FULL{.stdoutTo = "/dev/full"};
// The child closes descriptor 1 before exec, so the program starts with no standard output at all.
const RunOptions STDOUT_CLOSED{.closeStdout = true};
const RunOptions WITHOUT_GENERATORS{.path = NO_PATH};
// 256 << 20 = 268435456 bytes, passed to RLIMIT_AS in the child.
const RunOptions SMALL_ADDRESS_SPACE{.addressSpace = rlim_t{256} << 20};

// For example, report("abd", "MATCH AT BYTE 4", "8") matches ">>abd<<\nMATCH AT BYTE 4\n8 12\n";
// the trailing "[0-9]+" accepts any millisecond count, since timing varies from run to run.
std::string report(const std::string& pattern, const std::string& verdict,
                   const std::string& count) {
    return ">>" + pattern + "<<\n" + verdict + "\n" + count + " [0-9]+\n";
}

// seekmark and the dry program must report a failed standard output with status 1, and seekmark
// must also leave result.txt untouched; wordbrew is expected to succeed silently even with
// standard output closed.
std::vector<Fault> standardStreamFaults() {
    const std::vector<std::string> natural{"s", "text.txt", "pattern.txt", "result.txt"};
    const std::vector<std::string> dry{"s", "text.txt", "pattern.txt"};
    const std::string message = "***Unable to write standard output\n";
    return {
        {"seekmark stdout full",
         SEEKMARK,
         natural,
         {},
         STDOUT_FULL,
         "",
         message,
         1,
         {RESULT_UNCHANGED}},
        {"seekmark stdout closed",
         SEEKMARK,
         natural,
         {},
         STDOUT_CLOSED,
         "",
         message,
         1,
         {RESULT_UNCHANGED}},
        {"dry stdout full", DRY, dry, {}, STDOUT_FULL, "", message, 1, {RESULT_UNCHANGED}},
        {"dry stdout closed", DRY, dry, {}, STDOUT_CLOSED, "", message, 1, {RESULT_UNCHANGED}},
        {"wordbrew stdout closed",
         WORDBREW,
         {"1", "out.txt"},
         dictionary(),
         STDOUT_CLOSED,
         "",
         "",
         0,
         {}},
    };
}

// Each program fails with its own prefix and status: seekmark uses "***" and status 1, wordbrew
// uses no prefix and status 255, and flipbrew uses "flipbrew:" and status 1. In the /dev/full row,
// seekmark prints its full report before it fails on the result file; text "abcabd" and pattern
// "abd" take 3+1+1+3 = 8 comparisons and match at byte 4.
std::vector<Fault> outputFileFaults() {
    return {
        {"seekmark result full",
         SEEKMARK,
         {"s", "text.txt", "pattern.txt", "/dev/full"},
         {},
         {},
         report("abd", "MATCH AT BYTE 4", "8"),
         "***Unable to write file: /dev/full\n",
         1,
         {RESULT_UNCHANGED}},
        {"seekmark result directory",
         SEEKMARK,
         {"s", "text.txt", "pattern.txt", "folder"},
         directory("folder"),
         {},
         "",
         "***Unable to open file for writing: folder\n",
         1,
         {}},
        {"wordbrew output full",
         WORDBREW,
         {"3", "/dev/full"},
         dictionary(),
         {},
         "",
         "Unable to write file: /dev/full\n",
         255,
         {}},
        {"wordbrew output directory",
         WORDBREW,
         {"3", "folder"},
         both(dictionary(), directory("folder")),
         {},
         "",
         "Unable to open file for writing: folder\n",
         255,
         {}},
        {"flipbrew output full",
         FLIPBREW,
         {"/dev/full", "5"},
         {},
         {},
         "",
         "flipbrew: unable to write file: /dev/full\n",
         1,
         {}},
        {"flipbrew output directory",
         FLIPBREW,
         {"folder", "5"},
         directory("folder"),
         {},
         "",
         "flipbrew: unable to open file for writing: folder\n",
         1,
         {}},
        {"seekmark result unwritable",
         SEEKMARK,
         {"s", "text.txt", "pattern.txt", "result.txt"},
         [](const Workspace& w) { fs::permissions(w.path("result.txt"), fs::perms::owner_read); },
         {},
         "",
         "***Unable to open file for writing: result.txt\n",
         1,
         {RESULT_UNCHANGED},
         Needs::NonRoot},
    };
}

// A folder or an unreadable file in place of the text, the pattern or the dictionary must stop
// each program with an open failure. The pattern argument "3" makes seekmark call wordbrew, whose
// own message comes before CHILD_WORDBREW, and an empty temp_file_pattern is left behind.
std::vector<Fault> inputFileFaults() {
    return {
        {"seekmark text directory",
         SEEKMARK,
         {"s", "folder", "pattern.txt", "result.txt"},
         directory("folder"),
         {},
         "",
         "***Unable to open file: folder\n",
         1,
         {RESULT_UNCHANGED}},
        {"seekmark pattern directory",
         SEEKMARK,
         {"s", "text.txt", "folder", "result.txt"},
         directory("folder"),
         {},
         "",
         "***Unable to open file: folder\n",
         1,
         {RESULT_UNCHANGED}},
        {"dry text directory",
         DRY,
         {"s", "folder", "pattern.txt"},
         directory("folder"),
         {},
         "",
         "***Unable to open file: folder\n",
         1,
         {}},
        {"dry pattern directory",
         DRY,
         {"s", "text.txt", "folder"},
         directory("folder"),
         {},
         "",
         "***Unable to open file: folder\n",
         1,
         {}},
        {"wordbrew dictionary directory",
         WORDBREW,
         {"3", "out.txt"},
         directory("dictionary.txt"),
         {},
         "",
         "Unable to open file for reading: dictionary.txt\n",
         255,
         {{"out.txt", ""}}},
        {"seekmark dictionary directory",
         SEEKMARK,
         {"s", "text.txt", "3", "result.txt"},
         directory("dictionary.txt"),
         {},
         "",
         "Unable to open file for reading: dictionary.txt\n" + CHILD_WORDBREW,
         1,
         {RESULT_UNCHANGED, {"temp_file_pattern", ""}}},
        {"seekmark text unreadable",
         SEEKMARK,
         {"s", "text.txt", "pattern.txt", "result.txt"},
         unreadable("text.txt"),
         {},
         "",
         "***Unable to open file: text.txt\n",
         1,
         {RESULT_UNCHANGED},
         Needs::NonRoot},
        {"seekmark pattern unreadable",
         SEEKMARK,
         {"s", "text.txt", "pattern.txt", "result.txt"},
         unreadable("pattern.txt"),
         {},
         "",
         "***Unable to open file: pattern.txt\n",
         1,
         {RESULT_UNCHANGED},
         Needs::NonRoot},
        {"wordbrew dictionary unreadable",
         WORDBREW,
         {"3", "out.txt"},
         [](const Workspace& w) {
             // The dictionary must exist before its permissions are cleared, because
             // fs::permissions throws on a missing file.
             w.copyDictionary();
             fs::permissions(w.path("dictionary.txt"), fs::perms::none);
         },
         {},
         "",
         "Unable to open file for reading: dictionary.txt\n",
         255,
         {{"out.txt", ""}},
         Needs::NonRoot},
    };
}

// The two sparse files must end the program with the abnormal-termination message and status 3.
// The huge word count instead gets wordbrew's own "Dictionary too short" refusal with status 255.
std::vector<Fault> memoryFaults() {
    const std::string abnormal = "\nAbnormal program termination\n";
    return {
        {"seekmark large text, small address space",
         SEEKMARK,
         {"s", "big.txt", "pattern.txt", "result.txt"},
         sparse("big.txt"),
         SMALL_ADDRESS_SPACE,
         "",
         abnormal,
         3,
         {RESULT_UNCHANGED},
         Needs::NoSanitizer},
        {"wordbrew large dictionary, small address space",
         WORDBREW,
         {"3", "out.txt"},
         sparse("dictionary.txt"),
         SMALL_ADDRESS_SPACE,
         "",
         abnormal,
         3,
         {{"out.txt", ""}},
         Needs::NoSanitizer},
        {"wordbrew huge count, small address space",
         WORDBREW,
         {"2147483647", "out.txt"},
         dictionary(),
         SMALL_ADDRESS_SPACE,
         "",
         "Dictionary too short: dictionary.txt\n",
         255,
         {{"out.txt", ""}},
         Needs::NoSanitizer},
    };
}

// Builds 2 × 6 = 12 rows from the nested loops, then 3 pattern-generator rows and 2 dry rows, 17
// in all. Every row uses WITHOUT_GENERATORS, so the "missing" case, whose Setup is empty, leaves
// no generator anywhere on the search path.
std::vector<Fault> generatorFaults() {
    const std::vector<std::string> words{"s", "text.txt", "3", "result.txt"};
    const std::vector<std::string> binary{"b", "6", "3", "result.txt"};
    std::vector<Fault> faults;
    // Each entry pairs a generator's script name with the seekmark arguments that make seekmark
    // call it and the message that the failure must produce.
    const struct {
        std::string name;
        std::string child;
        std::vector<std::string> arguments;
        std::string err;
    } generators[] = {
        {"wordbrew", "wordbrew.exe", words, CHILD_WORDBREW},
        {"flipbrew text", "flipbrew.exe", binary, CHILD_FLIPBREW_1},
    };
    for (const auto& g : generators) {
        const std::vector<std::pair<std::string, Setup>> broken = {
            {"missing", {}},
            {"not executable", notExecutable(g.child)},
            {"a directory", directory(g.child)},
            {"exits 3", script(g.child, "exit 3")},
            {"killed by SIGKILL", script(g.child, "kill -KILL $$")},
            {"killed by SIGSEGV", script(g.child, "kill -SEGV $$")},
        };
        // However the child fails, whether by a bad file, an exit code or a signal, the expected
        // stderr is the same single line with status 1.
        for (const auto& [how, setup] : broken) {
            faults.push_back({"seekmark " + g.name + " generator " + how,
                              SEEKMARK,
                              g.arguments,
                              setup,
                              WITHOUT_GENERATORS,
                              "",
                              g.err,
                              1,
                              {RESULT_UNCHANGED}});
        }
    }
    // Only failures of the pattern call are tried here, because flipbrewPattern's text call always
    // succeeds; the generated temp_file_text, still holding "abcabd", is expected to remain
    // afterwards.
    for (const auto& [how, command] :
         std::vector<std::pair<std::string, std::string>>{{"exits 3", "exit 3"},
                                                          {"killed by SIGKILL", "kill -KILL $$"},
                                                          {"killed by SIGSEGV", "kill -SEGV $$"}}) {
        faults.push_back({"seekmark flipbrew pattern generator " + how,
                          SEEKMARK,
                          binary,
                          flipbrewPattern(command),
                          WITHOUT_GENERATORS,
                          "",
                          CHILD_FLIPBREW_2,
                          1,
                          {RESULT_UNCHANGED, {"temp_file_text", "abcabd"}}});
    }
    // The dry program, too, must report a generator it cannot run, even though it never searches.
    faults.push_back({"dry wordbrew generator missing",
                      DRY,
                      {"s", "text.txt", "3"},
                      {},
                      WITHOUT_GENERATORS,
                      "",
                      CHILD_WORDBREW,
                      1,
                      {}});
    faults.push_back({"dry flipbrew pattern generator killed",
                      DRY,
                      {"b", "6", "3"},
                      flipbrewPattern("kill -SEGV $$"),
                      WITHOUT_GENERATORS,
                      "",
                      CHILD_FLIPBREW_2,
                      1,
                      {}});
    return faults;
}

// Tests the size limit on a generated pattern: 511 bytes is accepted and 512 is refused. A NUL
// ends the pattern, so printf 'ab\000cd\n' searches for "ab", which matches at byte 1 after 2
// comparisons. A 511-byte pattern is longer than the 6-byte text, so no alignment fits, with 0
// comparisons and NO MATCH.
std::vector<Fault> generatedPatternFaults() {
    const std::string x511(511, 'x');
    const std::string tooLong = "***Pattern longer than 511 bytes\n";
    const std::vector<std::string> words{"s", "text.txt", "3", "result.txt"};
    const std::vector<std::string> binary{"b", "6", "3", "result.txt"};
    const std::string nul = R"(printf 'ab\000cd\n' > "$out")";
    const std::string make511 = R"(head -c 511 /dev/zero | tr '\0' x > "$out")";
    const std::string make512 = R"(head -c 512 /dev/zero | tr '\0' x > "$out")";
    // flipbrew receives its output file as "$1", so binary rows must set out themselves;
    // wordbrewPattern sets out itself.
    const auto asPattern = [](const std::string& command) { return "out=\"$1\"; " + command; };
    return {
        {"words with a NUL",
         SEEKMARK,
         words,
         wordbrewPattern(nul),
         WITHOUT_GENERATORS,
         report("ab", "MATCH AT BYTE 1", "2"),
         "",
         0,
         {{"result.txt", "2\n"}}},
        {"words 511 characters without line end",
         SEEKMARK,
         words,
         wordbrewPattern(make511),
         WITHOUT_GENERATORS,
         report(x511, "NO MATCH", "0"),
         "",
         0,
         {{"result.txt", "0\n"}}},
        {"words 512 characters without line end",
         SEEKMARK,
         words,
         wordbrewPattern(make512),
         WITHOUT_GENERATORS,
         "",
         tooLong,
         1,
         {RESULT_UNCHANGED}},
        {"binary with a NUL",
         SEEKMARK,
         binary,
         flipbrewPattern(asPattern(nul)),
         WITHOUT_GENERATORS,
         report("ab", "MATCH AT BYTE 1", "2"),
         "",
         0,
         {{"result.txt", "2\n"}}},
        {"binary 511 characters",
         SEEKMARK,
         binary,
         flipbrewPattern(asPattern(make511)),
         WITHOUT_GENERATORS,
         report(x511, "NO MATCH", "0"),
         "",
         0,
         {{"result.txt", "0\n"}}},
        {"binary 512 characters",
         SEEKMARK,
         binary,
         flipbrewPattern(asPattern(make512)),
         WITHOUT_GENERATORS,
         "",
         tooLong,
         1,
         {RESULT_UNCHANGED}},
        {"dry binary 512 characters",
         DRY,
         {"b", "6", "3"},
         flipbrewPattern(asPattern(make512)),
         WITHOUT_GENERATORS,
         "",
         tooLong,
         1,
         {}},
        {"dry words 511 characters",
         DRY,
         {"s", "text.txt", "3"},
         wordbrewPattern(make511),
         WITHOUT_GENERATORS,
         ">>" + x511 + "<<\n0 [0-9]+\n",
         "",
         0,
         {}},
    };
}

// No argument carrying HOSTILE may create "pwned". Lengths and counts passed on to a generator
// produce that generator's usage message followed by the child-failure line, while the generators
// run on their own accept the same text with status 0 and an empty output file. A hostile result
// name gets the count "8\n" under that exact name.
std::vector<Fault> shellFaults() {
    return {
        {"seekmark hostile text length",
         SEEKMARK,
         {"b", HOSTILE, "3", "result.txt"},
         {},
         {},
         "",
         FLIPBREW_USAGE + CHILD_FLIPBREW_1,
         1,
         {RESULT_UNCHANGED, NO_PWNED}},
        {"seekmark hostile pattern length",
         SEEKMARK,
         {"b", "6", HOSTILE, "result.txt"},
         {},
         {},
         "",
         FLIPBREW_USAGE + CHILD_FLIPBREW_2,
         1,
         {RESULT_UNCHANGED, NO_PWNED}},
        {"seekmark hostile result name",
         SEEKMARK,
         {"s", "text.txt", "pattern.txt", HOSTILE},
         {},
         {},
         report("abd", "MATCH AT BYTE 4", "8"),
         "",
         0,
         {{HOSTILE, "8\n"}, NO_PWNED}},
        {"seekmark hostile text name",
         SEEKMARK,
         {"s", HOSTILE, "pattern.txt", "result.txt"},
         {},
         {},
         "",
         "***Unable to open file: " + HOSTILE + "\n",
         1,
         {RESULT_UNCHANGED, NO_PWNED}},
        {"seekmark hostile pattern name",
         SEEKMARK,
         {"s", "text.txt", HOSTILE, "result.txt"},
         {},
         {},
         "",
         "***Unable to open file: " + HOSTILE + "\n",
         1,
         {RESULT_UNCHANGED, NO_PWNED}},
        {"seekmark hostile word count",
         SEEKMARK,
         {"s", "text.txt", "3 " + HOSTILE, "result.txt"},
         dictionary(),
         {},
         "",
         WORDBREW_USAGE + CHILD_WORDBREW,
         1,
         {RESULT_UNCHANGED, NO_PWNED}},
        {"dry hostile text length",
         DRY,
         {"b", HOSTILE, "3"},
         {},
         {},
         "",
         FLIPBREW_USAGE + CHILD_FLIPBREW_1,
         1,
         {NO_PWNED}},
        {"dry hostile pattern name",
         DRY,
         {"s", "text.txt", HOSTILE},
         {},
         {},
         "",
         "***Unable to open file: " + HOSTILE + "\n",
         1,
         {NO_PWNED}},
        {"wordbrew hostile count",
         WORDBREW,
         {HOSTILE, "out.txt"},
         dictionary(),
         {},
         "",
         "",
         0,
         {{"out.txt", ""}, NO_PWNED}},
        {"wordbrew hostile output name",
         WORDBREW,
         {"0", HOSTILE},
         dictionary(),
         {},
         "",
         "",
         0,
         {{HOSTILE, ""}, NO_PWNED}},
        {"flipbrew hostile output name",
         FLIPBREW,
         {HOSTILE, "0"},
         {},
         {},
         "",
         "",
         0,
         {{HOSTILE, ""}, NO_PWNED}},
        {"flipbrew hostile length",
         FLIPBREW,
         {"out.bin", HOSTILE},
         {},
         {},
         "",
         "",
         0,
         {{"out.bin", ""}, NO_PWNED}},
    };
}

// The groups are concatenated in order. Their names must stay unique, because testName derives the
// test names from them and googletest rejects duplicates.
std::vector<Fault> allFaults() {
    std::vector<Fault> all;
    for (auto group :
         {standardStreamFaults(), outputFileFaults(), inputFileFaults(), memoryFaults(),
          generatorFaults(), generatedPatternFaults(), shellFaults()}) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

// Rows print as their names in test reports.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}

class FaultInjection : public testing::TestWithParam<Fault> {};

// Each run gets a fresh Workspace, so setups and leftover files never carry over from one row to
// the next.
TEST_P(FaultInjection, FailsCleanly) {
    const Fault& fault = GetParam();
    if (fault.needs == Needs::NonRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which ignores file permissions";
    }
#if defined(__SANITIZE_ADDRESS__)
    if (fault.needs == Needs::NoSanitizer) {
        GTEST_SKIP() << "a sanitizer build cannot start under a reduced address-space limit";
    }
#endif
    Workspace w;
    w.write("text.txt", "abcabd");
    w.write("pattern.txt", "abd");
    w.write("result.txt", "old\n");
    // Rows such as the "missing" generator cases give an empty Setup, which is skipped rather than
    // called.
    if (fault.setup) {
        fault.setup(w);
    }
    const RunResult result = e2e::run(w, fault.program, fault.arguments, fault.options);
    // This is checked apart from the status so that a hang is reported as a hang, not only as a
    // wrong exit status.
    EXPECT_NE(result.status, e2e::TIMED_OUT) << "the program hung";
    EXPECT_EQ(result.status, fault.status);
    EXPECT_EQ(result.err, fault.err);
    EXPECT_TRUE(std::regex_match(result.out, std::regex(fault.out))) << result.out;
    // A nullopt entry demands that the name does not exist; any other entry demands that the file
    // exists with exactly those contents.
    for (const auto& [name, contents] : fault.files) {
        if (contents) {
            EXPECT_TRUE(w.exists(name)) << name;
            EXPECT_EQ(w.read(name), *contents) << name;
        } else {
            EXPECT_FALSE(w.exists(name)) << name;
        }
    }
}

// googletest allows only letters, digits and underscores in test names, so "seekmark stdout full"
// becomes "seekmark_stdout_full"; the cast keeps isalnum defined for bytes above 127.
std::string testName(const testing::TestParamInfo<Fault>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultInjection, testing::ValuesIn(allFaults()), testName);

} // namespace
