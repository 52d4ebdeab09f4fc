// SPDX-License-Identifier: GPL-2.0-or-later
// The text reader: well-formed UTF-8 gives its code points, every other byte
// is a character of its own; cuts never split a character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Utf8.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> characters; // badUtf8 for each stray byte
};

std::vector<uint32_t> decodeAll(const std::string& s) {
    std::vector<uint32_t> out;
    int n = 0;
    for (size_t i = 0; i < s.size(); i += (size_t)n)
        out.push_back(decodeUtf8(s.data() + i, s.data() + s.size(), n));
    return out;
}

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesCodePointsAndStrayBytesOneByOne) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeAll(c.bytes), c.characters) << c.name;
    EXPECT_EQ(utf8Length(c.bytes.c_str()), c.characters.size()) << c.name;
    bool whole = true;
    for (uint32_t cp : c.characters)
        whole = whole && cp != badUtf8;
    EXPECT_EQ(isUtf8(c.bytes.data(), c.bytes.size()), whole) << c.name;
}

constexpr uint32_t X = badUtf8;

INSTANTIATE_TEST_SUITE_P(
    Bytes, Decode,
    ::testing::Values(DecodeCase{"ascii", "Ab1 ~", {'A', 'b', '1', ' ', '~'}},
                      DecodeCase{"two bytes", "\xc5\x82\xc3\xb3", {0x142, 0xF3}},
                      DecodeCase{"three bytes", "\xe2\x82\xac", {0x20AC}},
                      DecodeCase{"four bytes", "\xf0\x9f\x98\x80", {0x1F600}},
                      DecodeCase{"highest", "\xf4\x8f\xbf\xbf", {0x10FFFF}},
                      DecodeCase{"past the highest", "\xf4\x90\x80\x80", {X, X, X, X}},
                      DecodeCase{"overlong slash", "\xc0\xaf", {X, X}},
                      DecodeCase{"overlong three", "\xe0\x80\xaf", {X, X, X}},
                      DecodeCase{"overlong four", "\xf0\x8f\xbf\xbf", {X, X, X, X}},
                      DecodeCase{"surrogate", "\xed\xa0\x80", {X, X, X}},
                      DecodeCase{"lone continuation", "a\x80z", {'a', X, 'z'}},
                      DecodeCase{"cut short at the end", "a\xe2\x82", {'a', X, X}},
                      DecodeCase{"cut short by ascii",
                                 "\xe2\x82"
                                 "a",
                                 {X, X, 'a'}},
                      DecodeCase{"code page bytes", "caf\xe9 \x80", {'c', 'a', 'f', X, ' ', X}},
                      DecodeCase{"f5 and ff", "\xf5\x80\xff", {X, X, X}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST(Utf8, TerminatedTextStopsAtItsEnd) {
    // A sequence cut by the terminator is a stray byte, and nothing past the
    // terminator is read.
    const char text[] = {'\xe2', '\x82', '\0', '\xac', '\0'};
    int n = 0;
    EXPECT_EQ(decodeUtf8(text, n), badUtf8);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(decodeUtf8(text + 1, n), badUtf8);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(utf8Length(text), 2u);
}

TEST(Utf8, EncodeAndDecodeAgree) {
    for (uint32_t cp : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        char bytes[utf8MaxBytes + 1] = {};
        const int n = encodeUtf8(cp, bytes);
        ASSERT_GT(n, 0) << cp;
        int back = 0;
        EXPECT_EQ(decodeUtf8(bytes, bytes + n, back), cp);
        EXPECT_EQ(back, n);
    }
    char bytes[utf8MaxBytes];
    EXPECT_EQ(encodeUtf8(0xD800, bytes), 0);
    EXPECT_EQ(encodeUtf8(0x110000, bytes), 0);
}

TEST(Utf8, StepsAndCutsTakeWholeCharacters) {
    // a, Zhe (2), euro (3), a stray byte (1), grinning face (4), z
    const char* text = "a\xd0\x96\xe2\x82\xac\xff\xf0\x9f\x98\x80z";
    const size_t starts[] = {0, 1, 3, 6, 7, 11, 12};
    for (size_t i = 0; i + 1 < std::size(starts); ++i) {
        EXPECT_EQ(utf8Next(text, starts[i]), starts[i + 1]) << i;
        EXPECT_EQ(utf8Previous(text, starts[i + 1]), starts[i]) << i;
    }
    EXPECT_EQ(utf8Next(text, 12), 12u) << "the end stays the end";
    EXPECT_EQ(utf8Previous(text, 0), 0u);
    for (size_t chars = 0; chars <= 6; ++chars)
        EXPECT_EQ(utf8Prefix(text, chars), starts[chars]) << chars;
    // A byte limit inside the euro sign cuts before it.
    EXPECT_EQ(utf8Prefix(text, 10, 5), 3u);
    EXPECT_EQ(utf8PrefixOf(text, 9, 100), 9u) << "n bytes that end inside a character";

    char out[8];
    EXPECT_EQ(copyUtf8(out, sizeof out, text), 7u) << "seven bytes of room: the emoji stays out";
    EXPECT_STREQ(out, "a\xd0\x96\xe2\x82\xac\xff");
    EXPECT_EQ(copyUtf8(out, sizeof out, text, 2), 3u);
    EXPECT_STREQ(out, "a\xd0\x96");
}

// For a text a byte-counting cut ended: the start of a character left at
// its end goes (a lone lead byte there cannot be told from one of a code
// page, so only cut texts are handed over).
TEST(Utf8, ATrimmedByteCutEndsWhereACharacterEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ab\xd0", "ab"},             // half a Zhe
        {"ab\xe2\x82", "ab"},         // two thirds of a euro sign
        {"ab\xf0\x9f\x98", "ab"},     // three quarters of an emoji
        {"ab\xd0\x96", "ab\xd0\x96"}, // whole
        {"caf\xe9s", "caf\xe9s"},     // a code page byte inside: the text's own
        {"x\xe0\x80", "x\xe0\x80"},   // could never have been whole
        {"", ""},
    };
    for (const Case& c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.in);
        trimCutUtf8(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(Utf8, WindowsCodePageBytesBecomeTheirCharacters) {
    const char bytes[] = "K\xf6nig \x80 \x9c \x81 \xff";
    char out[64];
    cp1252ToUtf8(bytes, sizeof bytes - 1, out, sizeof out);
    EXPECT_STREQ(out, "K\xc3\xb6nig \xe2\x82\xac \xc5\x93 \xc2\x81 \xc3\xbf");
    // Cut at a character's end when the room runs out.
    char small[4];
    EXPECT_EQ(cp1252ToUtf8("a\x80", 2, small, sizeof small), 1u);
    EXPECT_STREQ(small, "a");
}

} // namespace

TEST(Utf8, ALetterAndItsMarkComposeWhereUnicodeHasOneLetter) {
    struct Case {
        uint32_t base, mark, composed;
    } cases[] = {
        {'e', 0x301, 0xE9},    {'E', 0x300, 0xC8},    {'z', 0x307, 0x17C},   {'l', 0x301, 0x13A},
        {0x3B1, 0x301, 0x3AC}, {0x435, 0x308, 0x451}, {0x418, 0x306, 0x419}, {'q', 0x301, 0},
        {'e', 0x41, 0},        {0x1F600, 0x301, 0},   {badUtf8, 0x301, 0},   {0xE9, 0x301, 0},
        {'a', 0x36F, 0},       {'A', 0x30A, 0xC5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeMark(c.base, c.mark), c.composed) << std::hex << c.base << " " << c.mark;
}
