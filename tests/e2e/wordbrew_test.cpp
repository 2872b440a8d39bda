// wordbrew, run as a user runs it: one table of cases, then the exact words
// of real runs.

#include "table.h"
#include "tests/support/references.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace e2e;

const std::string WORDBREW = WORDBREW_PROGRAM;
// exitStatus keeps only the low 8 bits on POSIX systems, so FAILURE is 255 there; on Windows it
// stays -1.
const int FAILURE = exitStatus(-1); // the program's exit status -1

// Builds the table in push order: the rows aboutRows makes from the name and usage text, then
// wrong argument counts, empty counts, refused counts, short dictionaries and the fault rows.
std::vector<Row> allRows() {
    std::vector<Row> rows = aboutRows(
        "wordbrew", "Usage:\nwordbrew <# of words> <output file>\nwordbrew --help | --version\n\n"
                    "Writes that many random words from dictionary.txt, in dictionary order, "
                    "blank-separated.\n");
    // Anything but two arguments is refused: 0, 1 and 3 copies of "out.txt" each expect the usage
    // text and FAILURE, with out.txt given as nullopt rather than the empty contents later rows
    // expect.
    for (const int count : {0, 1, 3}) {
        rows.push_back(
            {.name = std::to_string(count) + " arguments",
             .arguments = std::vector<std::string>(static_cast<std::size_t>(count), "out.txt"),
             .setup = dictionary(),
             .err = WORDBREW_USAGE,
             .status = FAILURE,
             .files = {{"out.txt", std::nullopt}}});
    }
    // Since "old contents" is written first, an empty out.txt shows the file is truncated even
    // with nothing to write; the empty result with no error treats "0x10" as a count of 0, not 16.
    for (const std::string count : {"0", "abc", "", "0x10"}) {
        rows.push_back({.name = "count '" + count + "' asks for nothing",
                        .arguments = {count, "out.txt"},
                        .setup = both(dictionary(), fileOf("out.txt", "old contents")),
                        .files = {{"out.txt", ""}}});
    }
    // 2147483648 is one past the largest 32-bit int. 536870912 is 2^29 word numbers, which at 4
    // bytes each, the width reference::sortedWordNumbers uses, fill 2^31 bytes.
    const struct {
        std::string name;
        std::string count;
        std::string err;
    } refused[] = {
        {"negative count", "-1", "Invalid number entered.\n"},
        {"count wraps negative", "2147483648", "Invalid number entered.\n"},
        {"more words than the dictionary has", "2147483647",
         "Dictionary too short: dictionary.txt\n"},
        {"one more word than the dictionary has", "247034",
         "Dictionary too short: dictionary.txt\n"},
        {"a 2 GiB word-number array", "536870912", "Dictionary too short: dictionary.txt\n"},
    };
    // Like the empty counts, each refusal still expects out.txt emptied of its old contents,
    // besides the message and FAILURE.
    for (const auto& r : refused) {
        rows.push_back({.name = r.name,
                        .arguments = {r.count, "out.txt"},
                        .setup = both(dictionary(), fileOf("out.txt", "old contents")),
                        .err = r.err,
                        .status = FAILURE,
                        .files = {{"out.txt", ""}}});
    }
    // Only dictionary.txt is set up, holding exactly `words`; asking for one word must be refused,
    // and out.txt is still created empty.
    for (const std::string words : {"a b c d e f g ", "a b c d e f g", "", "abc"}) {
        // Word numbers run up to 174786, far past these dictionaries' ends.
        rows.push_back({.name = "dictionary '" + words + "' too short",
                        .arguments = {"1", "out.txt"},
                        .setup = fileOf("dictionary.txt", words),
                        .err = "Dictionary too short: dictionary.txt\n",
                        .status = FAILURE,
                        .files = {{"out.txt", ""}}});
    }
    // Each dictionary failure still expects an empty out.txt, and rows with .needs name a system
    // feature they rely on. The 1 << 30 byte sparse dictionary under SMALL_ADDRESS_SPACE expects
    // status 3 and ABNORMAL. The huge count under the same limit expects the ordinary "Dictionary
    // too short" refusal.
    const std::vector<Row> faults{
        {.name = "no dictionary",
         .arguments = {"3", "out.txt"},
         .err = "Unable to open file for reading: dictionary.txt\n",
         .status = FAILURE,
         .files = {{"out.txt", ""}}},
        // Without the dictionary the count is never looked at.
        {.name = "no dictionary, negative count",
         .arguments = {"-1", "out.txt"},
         .err = "Unable to open file for reading: dictionary.txt\n",
         .status = FAILURE,
         .files = {{"out.txt", ""}}},
        {.name = "dictionary is a directory",
         .arguments = {"3", "out.txt"},
         .setup = directory("dictionary.txt"),
         .err = "Unable to open file for reading: dictionary.txt\n",
         .status = FAILURE,
         .files = {{"out.txt", ""}}},
        {.name = "dictionary unreadable",
         .arguments = {"3", "out.txt"},
         .setup = both(dictionary(), unreadable("dictionary.txt")),
         .options = UNPRIVILEGED,
         .err = "Unable to open file for reading: dictionary.txt\n",
         .status = FAILURE,
         .files = {{"out.txt", ""}}},
        {.name = "output is a directory",
         .arguments = {"3", "folder"},
         .setup = both(dictionary(), directory("folder")),
         .err = "Unable to open file for writing: folder\n",
         .status = FAILURE},
        {.name = "output on a full device",
         .arguments = {"3", "/dev/full"},
         .setup = dictionary(),
         .err = "Unable to write file: /dev/full\n",
         .status = FAILURE},
        // 300 words take about 3 KB; the first 512 bytes reach the file.
        {.name = "output cut short by the file-size limit",
         .arguments = {"300", "out.txt"},
         .setup = dictionary(),
         .options = {.fileSize = 1},
         .err = "Unable to write file: out.txt\n",
         .status = FAILURE,
         .files = {{"out.txt", ""}}},
        {.name = "large dictionary, small address space",
         .arguments = {"3", "out.txt"},
         .setup = sparse("dictionary.txt", std::uintmax_t{1} << 30),
         .options = SMALL_ADDRESS_SPACE,
         .err = ABNORMAL,
         .status = 3,
         .files = {{"out.txt", ""}},
         .needs = Needs::AddressSpaceLimit},
        {.name = "huge count, small address space",
         .arguments = {"2147483647", "out.txt"},
         .setup = dictionary(),
         .options = SMALL_ADDRESS_SPACE,
         .err = "Dictionary too short: dictionary.txt\n",
         .status = FAILURE,
         .files = {{"out.txt", ""}},
         .needs = Needs::AddressSpaceLimit},
        // wordbrew writes nothing on standard output, so a closed one is no fault.
        {.name = "stdout closed",
         .arguments = {"1", "out.txt"},
         .setup = dictionary(),
         .options = STDOUT_CLOSED},
        {.name = "output to a closed standard output",
         .arguments = {"2", "/dev/stdout"},
         .setup = dictionary(),
         .options = STDOUT_CLOSED,
         .err = "Unable to open file for writing: /dev/stdout\n",
         .status = FAILURE},
        {.name = "hostile count",
         .arguments = {HOSTILE, "out.txt"},
         .setup = dictionary(),
         .files = {{"out.txt", ""}, NO_PWNED}},
        {.name = "hostile output name",
         .arguments = {"0", HOSTILE},
         .setup = dictionary(),
         .files = {{HOSTILE, ""}, NO_PWNED}},
    };
    rows.insert(rows.end(), faults.begin(), faults.end());
    return rows;
}

class Wordbrew : public testing::TestWithParam<Row> {};

// Each row is one test: checkRow runs the program as the row describes and compares the outcome
// with the row's expectations.
TEST_P(Wordbrew, Row) {
    checkRow(WORDBREW, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Wordbrew, testing::ValuesIn(allRows()), rowName);

TEST(WordbrewRun, WritesTheWordsItsSeedSelects) {
    // The seed is the calendar second of the run, so the output must be the
    // words of one of the seconds the run spanned.
    Workspace w;
    w.copyDictionary();
    // The model reads the same copied bytes the program reads, so both sides work from one
    // dictionary.
    const std::string dictionary = w.read("dictionary.txt");
    for (const std::size_t count : {1U, 2U, 50U, 500U, 10000U}) {
        SCOPED_TRACE(count);
        // before and after bracket the run, so its seed lies between them; a run inside one second
        // gives before == after and a single seed to try.
        const std::time_t before = std::time(nullptr);
        const RunResult result = run(w, WORDBREW, {std::to_string(count), "out.txt"});
        const std::time_t after = std::time(nullptr);
        // ASSERT stops the test here and shows standard error, since the words of a failed run are
        // not checked.
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        const std::string out = w.read("out.txt");
        bool matched = false;
        // Stops at the first second whose words match; a run from second 100 to 101 tries seeds
        // 100 and 101.
        for (std::time_t second = before; second <= after && !matched; ++second) {
            // The seed is the second cut to 32 bits; copyWords gives nullopt past the dictionary's
            // end, which never equals the output.
            const auto numbers =
                reference::sortedWordNumbers(static_cast<std::uint32_t>(second), count);
            matched = reference::copyWords(dictionary, numbers) == out;
        }
        EXPECT_TRUE(matched) << out.substr(0, 200);
    }
}

} // namespace
