// SPDX-License-Identifier: GPL-2.0-or-later
// Letters beyond ASCII typed into the console line with the game's real
// fonts: what the console font draws goes in as UTF-8, what it lacks stays
// out, the line counts characters and every key edits whole characters.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "core/Input.h"
#include "core/Utf8.h"
#include "game/Game.h"
#include "support/Clock.h"
#include "support/FontFixture.h"

namespace {

// Feeds characters and key presses to the global console as input events, runs a frame after each,
// and compares the edited line with the expected UTF-8 bytes. The fixture resets, initialises and
// opens the console before anything is typed and resets it again afterwards, since the tests share
// that one object. A table of key sequences covers editing, and two separate tests cover the
// length limit and the question of which characters are let in.
constexpr uint32_t ZHE = 0x436, OMEGA = 0x3A9, LSTROKE = 0x142, EURO = 0x20AC;
constexpr uint32_t GRINNING = 0x1F600, COMBINING_ACUTE = 0x301;

class TypedLetters : public FontTest {
  protected:
    void SetUp() override {
        FontTest::SetUp();
        // A skip in the base set-up ends that function but not this one, so without this return
        // the console would still be set up for a test that does not run.
        if (IsSkipped()) return;
        console.reset();
        console.init();
        console.open();
        game.state = MENU;
        frame(2.0);
    }
    void TearDown() override { console.reset(); }
    static void frame(double seconds = 1.0 / 60.0) {
        stepTimer(frameTimer, seconds);
        console.update();
    }
    // A character that came without a key of its own (as a tool's keysym
    // does), or with its key (as a layout's letter does), handed to the
    // console as the router hands them.
    static void type(uint32_t ch, uint32_t vk = VK_PACKET) {
        constexpr uint32_t scan = 0x2F;
        // VK_PACKET means there is no key to send, so the character goes alone. Otherwise the key
        // event goes in ahead of its character.
        if (vk != VK_PACKET) {
            InputEvent k;
            k.kind = InputEvent::key;
            k.vk = vk;
            k.scan = scan;
            console.take(k);
        }
        // A zero character sends the key alone, as the arrows, Home, End and Delete need.
        if (ch != 0) {
            InputEvent c;
            c.kind = InputEvent::character;
            c.ch = ch;
            // The character carries the scan code of the key sent just before it, which ties the
            // two together, and 0 when it came without one.
            c.scan = vk != VK_PACKET ? scan : 0;
            console.take(c);
        }
        frame();
    }
    static void typeAll(const std::vector<std::pair<uint32_t, uint32_t>>& keys) {
        for (auto [ch, vk] : keys)
            type(ch, vk);
    }
};

struct LetterCase {
    const char* name;
    // {ZHE, P} is a character without a key, {0, VK_LEFT} a key without a character, {'x', 0x58}
    // both.
    std::vector<std::pair<uint32_t, uint32_t>> keys; // character, key code
    const char* text;                                // the line, UTF-8
};

const uint32_t P = VK_PACKET;

class LetterTyping : public TypedLetters, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(LetterTyping, EditsWholeCharacters) {
    const LetterCase& c = GetParam();
    typeAll(c.keys);
    EXPECT_STREQ(console.lines[0], c.text) << c.name;
    // After the last frame no typed event may be left over.
    EXPECT_TRUE(console.typedEvents().empty());
}

// Two lefts from the end of zhe, l-stroke, euro put the cursor before the l-stroke, so Delete
// leaves d0 b6 e2 82 ac. An accent joins the letter before the cursor: with the cursor between a
// and b, U+0308 makes c3 a4, and the c typed next lands before the b. U+0301 at the start of a
// line or after q has no joined form and stays out. The literal after \xa4 is split because c and
// b would be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, LetterTyping,
    ::testing::Values(
        LetterCase{"greek cyrillic polish euro",
                   {{OMEGA, P}, {ZHE, P}, {LSTROKE, P}, {EURO, P}},
                   "\xce\xa9\xd0\xb6\xc5\x82\xe2\x82\xac"},
        LetterCase{"a letter with its key", {{ZHE, 0xBA}, {OMEGA, 0x56}}, "\xd0\xb6\xce\xa9"},
        LetterCase{"what the font lacks stays out",
                   {{COMBINING_ACUTE, P},
                    {'x', 0x58},
                    {GRINNING, P},
                    {'q', 0x51},
                    {COMBINING_ACUTE, P},
                    {'y', 0x59}},
                   "xqy"},
        LetterCase{"a combining accent joins its letter",
                   {{'e', 0x45},
                    {COMBINING_ACUTE, P},
                    {'Z', 0x5A},
                    {0x307, P},
                    {0x3B1, P},
                    {COMBINING_ACUTE, P}},
                   "\xc3\xa9\xc5\xbb\xce\xac"},
        LetterCase{"an accent typed inside the line",
                   {{'a', 0x41}, {'b', 0x42}, {0, VK_LEFT}, {0x308, P}, {'c', 0x43}},
                   "\xc3\xa4"
                   "cb"},
        LetterCase{"controls stay out", {{0x85, P}, {0x9C, P}, {'x', 0x58}}, "x"},
        LetterCase{"the ASCII list holds", {{'%', 0x35}, {'#', 0x33}, {OMEGA, P}}, "\xce\xa9"},
        LetterCase{
            "backspace takes a whole letter", {{ZHE, P}, {EURO, P}, {0, VK_BACK}}, "\xd0\xb6"},
        LetterCase{"left then delete",
                   {{ZHE, P}, {LSTROKE, P}, {EURO, P}, {0, VK_LEFT}, {0, VK_LEFT}, {0, VK_DELETE}},
                   "\xd0\xb6\xe2\x82\xac"},
        LetterCase{"home and end",
                   {{ZHE, P}, {LSTROKE, P}, {0, VK_HOME}, {OMEGA, P}, {0, VK_END}, {EURO, P}},
                   "\xce\xa9\xd0\xb6\xc5\x82\xe2\x82\xac"},
        LetterCase{"right steps over a letter",
                   {{ZHE, P}, {LSTROKE, P}, {0, VK_HOME}, {0, VK_RIGHT}, {OMEGA, P}},
                   "\xd0\xb6\xce\xa9\xc5\x82"},
        LetterCase{"backspace inside",
                   {{ZHE, P}, {LSTROKE, P}, {EURO, P}, {0, VK_LEFT}, {0, VK_BACK}},
                   "\xd0\xb6\xe2\x82\xac"},
        LetterCase{"ctrl u clears", {{ZHE, P}, {LSTROKE, P}, {0x15, 'U'}}, ""}),
    [](const ::testing::TestParamInfo<LetterCase>& info) {
        // Test names may hold letters, digits and underscores, so "home and end" becomes
        // home_and_end. Two cases must not end up with the same name.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(TypedLetters, TheLineHolds98CharactersWhateverTheirBytes) {
    for (uint32_t letter : {ZHE, EURO}) {
        // The first round leaves its recalled line in the console, so the line and the cursor are
        // both put back before the next letter.
        console.lines[0][0] = '\0';
        console.input.cursor = -1;
        // One character more than fits: the 99th must be dropped without harming the 98 before it.
        for (int i = 0; i < 99; ++i)
            type(letter);
        EXPECT_EQ(utf8Length(console.lines[0]), 98u) << letter;
        char one[utf8MaxBytes + 1] = {};
        const int n = encodeUtf8(letter, one);
        // Zhe takes 2 bytes and the euro 3, so the full line is 196 or 294 bytes long. A limit
        // counted in bytes would fail for one of them.
        EXPECT_EQ(std::strlen(console.lines[0]), 98u * (size_t)n) << letter;
        // Enter runs the line, and the history keeps it whole.
        type('\r', VK_RETURN);
        // Up brings the line just run back from the history, where a cut copy would show as a
        // shorter length.
        type(0, VK_UP);
        EXPECT_EQ(std::strlen(console.lines[0]), 98u * (size_t)n) << letter;
    }
}

TEST_F(TypedLetters, TheFontDecidesWhatGoesIn) {
    EXPECT_TRUE(fontSet.canDraw(ZHE, 3));
    EXPECT_TRUE(fontSet.canDraw(OMEGA, 0));
    EXPECT_TRUE(fontSet.canDraw(0xE9, 3));
    EXPECT_FALSE(fontSet.canDraw(GRINNING, 3));
    EXPECT_FALSE(fontSet.canDraw(0x85, 3));
    EXPECT_FALSE(fontSet.canDraw('\t', 3));
    // The input gives the same answers as the fonts for zhe and the emoji. It also refuses the
    // percent sign, which is why the table's case with % and # ends with the omega alone.
    EXPECT_TRUE(console.input.accepts(ZHE));
    EXPECT_FALSE(console.input.accepts(GRINNING));
    EXPECT_FALSE(console.input.accepts('%'));
}

} // namespace
