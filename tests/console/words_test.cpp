// SPDX-License-Identifier: GPL-2.0-or-later
// Splitting a command line into words and counting its arguments.
#include "ConsoleFixture.h"

namespace {

struct WordCase {
    const char* line;
    const char* words[4]; // null = no such word
    int argCount;
};

const WordCase wordCases[] = {
    {"set level 5", {"set level 5", "level 5", "5", nullptr}, 2},
    {"quit", {"quit", nullptr, nullptr, nullptr}, 0},
    {"", {nullptr, nullptr, nullptr, nullptr}, 0},
    {" list", {nullptr, "list", nullptr, nullptr}, 1},
    {"a  b", {"a  b", " b", "b", nullptr}, 2},         // two blanks delimit an empty word
    {"time -l ", {"time -l ", "-l ", "", nullptr}, 1}, // a last blank is no argument
    {"time -l -t level two",
     {"time -l -t level two", "-l -t level two", "-t level two", "level two"},
     4},
    {"x ", {"x ", "", nullptr, nullptr}, 0},
};

class Words : public ConsoleTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(Words, SplitAtEveryBlankAndRunToTheEnd) {
    const WordCase& c = GetParam();
    snprintf(console.lines[0], Console::lineBytes, "%s", c.line);
    for (int n = 0; n < 4; ++n) {
        const char* w = console.word(n);
        if (c.words[n] == nullptr)
            EXPECT_EQ(w, nullptr) << "word " << n << " of '" << c.line << "'";
        else {
            ASSERT_NE(w, nullptr) << "word " << n << " of '" << c.line << "'";
            EXPECT_STREQ(w, c.words[n]) << "word " << n << " of '" << c.line << "'";
        }
    }
    EXPECT_EQ(console.argCount(), c.argCount) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Lines, Words, ::testing::ValuesIn(wordCases));

} // namespace
