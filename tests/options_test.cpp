// The command-line scanner: GNU order and getopt_long's messages, on a table
// of options of its own.
#include "trelko/platform/options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace trelko {
namespace {

enum { kVerbose, kVersion, kDirectory, kInit, kInitial, kJobs };

constexpr KnownOption kKnown[] = {
    {kVerbose, 'v', "verbose"},
    {kVersion, 'V', "version"},
    {kDirectory, 'C', "directory", Takes::argument},
    {kInit, 0, "init", Takes::optional_argument},
    {kInitial, 0, "initial"},
    {kJobs, 'j', "", Takes::argument},
};

// The options and the operands as one line, "opts: v C=dir | ops: x".
std::string summary(const ScannedWords& got) {
    static const char* const kNames[] = {"v", "V", "C", "init", "initial", "j"};
    std::string out = "opts:";
    for (const GivenOption& o : got.options) {
        out += std::string(" ") + kNames[o.id];
        if (o.argument) out += "=" + *o.argument;
    }
    out += " | ops:";
    for (const std::string& w : got.operands) out += " " + w;
    return out;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w == "''" ? "" : w);
    return words;
}

TEST(OptionScanner, GnuOrderAndGetoptsMessages) {
    struct Case {
        std::string words, got, error;
    };
    const std::vector<Case> cases = {
        {"", "opts: | ops:", ""},
        // Options wherever they stand; "-" alone and an empty word are operands.
        {"a -v b", "opts: v | ops: a b", ""},
        {"- -v", "opts: v | ops: -", ""},
        {"'' -v", "opts: v | ops: ", ""},
        // "--" ends them, once: a second one is an operand.
        {"-- -v --x", "opts: | ops: -v --x", ""},
        {"a -- b -- c", "opts: | ops: a b -- c", ""},
        // Short options together, an argument in the word or the next one, whatever it is.
        {"-vC dir x", "opts: v C=dir | ops: x", ""},
        {"-vCdir", "opts: v C=dir | ops:", ""},
        {"-C -v", "opts: C=-v | ops:", ""},
        {"-j4 -j 5", "opts: j=4 j=5 | ops:", ""},
        {"-C", "opts: | ops:", "option requires an argument -- 'C'"},
        {"-x", "opts: | ops:", "invalid option -- 'x'"},
        {"-vx", "opts: v | ops:", "invalid option -- 'x'"},
        {"-v-", "opts: v | ops:", "invalid option -- '-'"},
        // Long options, whole or abbreviated; an exact name wins over a longer one.
        {"--directory=d --directory e --dir f --dir=", "opts: C=d C=e C=f C= | ops:", ""},
        {"--init --init x --init= --init=y", "opts: init init init= init=y | ops: x", ""},
        {"--initi", "opts: initial | ops:", ""},
        {"--directory", "opts: | ops:", "option '--directory' requires an argument"},
        {"--dir", "opts: | ops:", "option '--directory' requires an argument"},
        {"--verb=1", "opts: | ops:", "option '--verbose' doesn't allow an argument"},
        {"--ver", "opts: | ops:", "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
        {"--ver=1", "opts: | ops:", "option '--ver=1' is ambiguous; possibilities: '--verbose' '--version'"},
        {"--ini", "opts: | ops:", "option '--ini' is ambiguous; possibilities: '--init' '--initial'"},
        {"--=x", "opts: | ops:",
         "option '--=x' is ambiguous; possibilities: '--verbose' '--version' '--directory' '--init' '--initial'"},
        {"--bogus=1", "opts: | ops:", "unrecognized option '--bogus=1'"},
        {"---v", "opts: | ops:", "unrecognized option '---v'"},
        // Nothing after the first error is read.
        {"a -v --bogus -C b", "opts: v | ops: a", "unrecognized option '--bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const std::vector<std::string> words = words_of(c.words);
        const ScannedWords got = scan_words(words, kKnown);
        EXPECT_EQ(summary(got), c.got);
        EXPECT_EQ(got.error.value_or(""), c.error);
    }
}

// The words of a message are shown as printable() shows them.
TEST(OptionScanner, MessagesShowTheWordsPrintably) {
    struct Case {
        std::string word, error;
    };
    const std::vector<Case> cases = {
        {"--\x1B[2J", "unrecognized option '--^[[2J'"},
        {"--v\x9B", "unrecognized option '--v\\x9B'"},
        {"-\x1B", "invalid option -- '^['"},
        {"-\xC3\xA9", "invalid option -- '\\xC3'"},  // getopt reads a byte at a time
        {"--\x07=1", "unrecognized option '--^G=1'"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> words = {c.word};
        EXPECT_EQ(scan_words(words, kKnown).error.value_or(""), c.error);
    }
}

// The scanner reads no environment: POSIXLY_CORRECT, which stops getopt at
// the first operand, changes nothing.
TEST(OptionScanner, PosixlyCorrectChangesNothing) {
    const std::vector<std::string> words = {"a", "-v", "b", "--dir", "d"};
    ::setenv("POSIXLY_CORRECT", "1", 1);
    const std::string with = summary(scan_words(words, kKnown));
    ::unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(with, "opts: v C=d | ops: a b");
    EXPECT_EQ(summary(scan_words(words, kKnown)), with);
}

}  // namespace
}  // namespace trelko
