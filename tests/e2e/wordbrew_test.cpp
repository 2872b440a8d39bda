#include "workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using e2e::RunOptions;
using e2e::RunResult;
using e2e::Workspace;

constexpr int FAILURE_STATUS = 255; // the program's exit status -1

const std::string USAGE = "Invalid syntax.\nCorrect usage is:\n"
                          "wordbrew <# of words> <output file>\n"
                          "ex:\nwordbrew 2 outfile\n";

RunResult wordbrew(const Workspace& workspace, const std::vector<std::string>& arguments,
                   const RunOptions& options = {}) {
    return e2e::run(workspace, WORDBREW_PROGRAM, arguments, options);
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST(Wordbrew, UsageForAWrongArgumentCount) {
    for (const std::size_t count : {0U, 1U, 3U}) {
        Workspace w;
        const RunResult result = wordbrew(w, std::vector<std::string>(count, "out.txt"));
        EXPECT_EQ(result.err, USAGE);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, FAILURE_STATUS);
        EXPECT_TRUE(w.files().empty());
    }
}

TEST(Wordbrew, WritesWordsInDictionaryOrder) {
    Workspace w;
    w.copyDictionary();
    const std::vector<std::string> dictionary = splitWords(w.read("dictionary.txt"));
    for (const std::string count : {"1", "2", "50", "500"}) {
        SCOPED_TRACE(count);
        const RunResult result = wordbrew(w, {count, "out.txt"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        const std::string out = w.read("out.txt");
        // Single blanks between words, none around them, no line end.
        EXPECT_EQ(out.find("  "), std::string::npos);
        EXPECT_NE(out.front(), ' ');
        EXPECT_NE(out.back(), ' ');
        EXPECT_EQ(out.find('\n'), std::string::npos);
        const std::vector<std::string> words = splitWords(out);
        ASSERT_EQ(words.size(), static_cast<std::size_t>(std::stoi(count)));
        // Distinct dictionary words, in dictionary order (byte order here).
        EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
        EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end());
        for (const std::string& word : words) {
            EXPECT_TRUE(std::binary_search(dictionary.begin(), dictionary.end(), word)) << word;
        }
    }
}

TEST(Wordbrew, CountsThatAskForNothing) {
    for (const char* count : {"0", "abc", "", "0x10"}) {
        Workspace w;
        w.copyDictionary();
        w.write("out.txt", "old contents");
        const RunResult result = wordbrew(w, {count, "out.txt"});
        EXPECT_EQ(result.status, 0) << count;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(w.read("out.txt"), "") << count;
    }
}

TEST(Wordbrew, FailuresLeaveAnEmptyOutputFile) {
    const struct {
        const char* name;
        bool dictionary;
        std::string count;
        std::string err;
    } cases[] = {
        {"negative count", true, "-1", "Invalid number entered.\n"},
        {"count wraps negative", true, "2147483648", "Invalid number entered.\n"},
        {"no dictionary", false, "3", "Unable to open file for reading: dictionary.txt\n"},
        // Without the dictionary the count is never looked at.
        {"no dictionary, bad count", false, "-1",
         "Unable to open file for reading: dictionary.txt\n"},
        {"more words than the dictionary has", true, "2147483647",
         "Dictionary too short: dictionary.txt\n"},
        {"one more word than the dictionary has", true, "247034",
         "Dictionary too short: dictionary.txt\n"},
        {"a 2 GiB word-number array", true, "536870912", "Dictionary too short: dictionary.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        if (c.dictionary) {
            w.copyDictionary();
        }
        w.write("out.txt", "old contents");
        const RunResult result = wordbrew(w, {c.count, "out.txt"});
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.status, FAILURE_STATUS);
        EXPECT_EQ(w.read("out.txt"), "");
    }
}

TEST(Wordbrew, DictionaryTooShortForTheCopy) {
    // Word numbers run up to 174786, far past these dictionaries' ends.
    for (const std::string dictionary : {"a b c d e f g ", "a b c d e f g", "", "abc"}) {
        SCOPED_TRACE(dictionary);
        Workspace w;
        w.write("dictionary.txt", dictionary);
        const RunResult result = wordbrew(w, {"1", "out.txt"});
        EXPECT_EQ(result.err, "Dictionary too short: dictionary.txt\n");
        EXPECT_EQ(result.status, FAILURE_STATUS);
        EXPECT_EQ(w.read("out.txt"), "");
    }
}

} // namespace
