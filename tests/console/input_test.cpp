// The per-frame console update: toggle key, scrolling, typing, easing.
#include "ConsoleFixture.h"
#include "support/Clock.h"

namespace {

void pushKey(unsigned char ch, uint32_t vk) {
    keyQueue.push(ch, vk, 0x10);
}
void pushChar(char ch) {
    pushKey((unsigned char)ch, 0x41);
}

void frame(double seconds = 1.0 / 60.0) {
    stepTimer(frameTimer, seconds);
    console.update();
}

class ConsoleInput : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console.init();
        console.open();
        frame(2.0); // finish the first fade-in
    }
};

TEST_F(ConsoleInput, BackquoteTogglesAndTheSecondOpenIsAtFullOpacity) {
    ASSERT_EQ(console.fadeDone, 1);
    ASSERT_FLOAT_EQ(console.opacity, 1.0f);
    pushKey('`', VK_OEM_3);
    frame();
    EXPECT_EQ(console.closed, 1);
    EXPECT_EQ(console.fadeDone, 0) << "drawn for one more frame";
    frame();
    EXPECT_EQ(console.fadeDone, 1) << "already at the target: the easing ends at once";
    pushKey('`', VK_OEM_3);
    frame();
    EXPECT_EQ(console.closed, 0);
    EXPECT_FLOAT_EQ(console.opacity, 1.0f);
    EXPECT_STREQ(console.lines[0], "") << "the toggle key is not typed";
}

TEST_F(ConsoleTest, FirstOpenFadesInOverOneSecond) {
    console.open();
    frame(0.25);
    EXPECT_GT(console.opacity, 0.2f);
    EXPECT_LT(console.opacity, 0.5f);
    EXPECT_EQ(console.fadeDone, 0);
    console.close(); // a close during the fade-in waits for it
    frame(0.5);
    EXPECT_EQ(console.fadeDone, 0);
    frame(0.5);
    EXPECT_EQ(console.fadeDone, 1);
    EXPECT_FLOAT_EQ(console.opacity, 1.0f);
}

TEST_F(ConsoleInput, TypingOneCharacterPerFrameThenEnterRunsTheLine) {
    for (char ch : std::string("live 1"))
        pushChar(ch);
    pushKey('\r', VK_RETURN);
    frame();
    EXPECT_STREQ(console.lines[0], "l");
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_STREQ(console.lines[0], "live 1");
    EXPECT_EQ(live, 0);
    frame();
    EXPECT_EQ(live, 1);
    EXPECT_STREQ(console.lines[0], "");
    EXPECT_STREQ(console.lastLine(), "live 1");
}

TEST_F(ConsoleInput, EnterOnAnEmptyLinePrintsNothing) {
    console.print("marker");
    console.lines[0][0] = '\0'; // print leaves its text in the input line
    pushKey('\r', VK_RETURN);
    frame();
    EXPECT_TRUE(since("marker").empty());
}

struct TypingCase {
    const char* name;
    std::vector<std::pair<unsigned char, uint32_t>> keys;
    const char* text;
};

class Typing : public ConsoleInput, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, EditsTheInputLine) {
    const TypingCase& c = GetParam();
    for (auto [ch, vk] : c.keys) {
        pushKey(ch, vk);
        frame();
    }
    EXPECT_STREQ(console.lines[0], c.text) << c.name;
    EXPECT_TRUE(keyQueue.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Typing,
    ::testing::Values(
        TypingCase{"allowed", {{'a', 0x41}, {'<', 0xBC}, {'|', 0xDC}, {'9', 0x39}}, "a<|9"},
        TypingCase{"refused", {{'%', 0x35}, {'#', 0x33}, {'=', 0xBB}, {'>', 0xBE}}, ""},
        TypingCase{"backspace", {{'a', 0x41}, {'b', 0x42}, {0, VK_BACK}, {'c', 0x43}}, "ac"},
        TypingCase{"backspace on empty", {{0, VK_BACK}, {'x', 0x58}}, "x"},
        TypingCase{"no character", {{0, VK_LEFT}, {0, VK_SHIFT}, {'z', 0x5A}}, "z"},
        TypingCase{"zero key code", {{'q', 0}}, ""}),
    [](const ::testing::TestParamInfo<TypingCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(ConsoleInput, TheNinetyNinthCharacterIsRefused) {
    for (int i = 0; i < 99; ++i) {
        pushChar('k');
        frame();
    }
    EXPECT_EQ(std::string(console.lines[0]), std::string(98, 'k'));
}

TEST_F(ConsoleInput, PageUpAndDownScrollWithoutLimit) {
    pushKey(0, VK_PRIOR);
    frame();
    pushKey(0, VK_PRIOR);
    frame();
    EXPECT_EQ(console.scroll, 2);
    for (int i = 0; i < 5; ++i) {
        pushKey(0, VK_NEXT);
        frame();
    }
    EXPECT_EQ(console.scroll, -3);
}

TEST_F(ConsoleInput, AtMostOneOfEachKeyPerFrameAndTheRestStayForTheMenus) {
    game.state = MENU;
    pushKey(0, VK_PRIOR);
    pushKey(0, VK_NEXT);
    pushChar('a');
    pushChar('b');
    frame();
    EXPECT_EQ(console.scroll, 0) << "one Page Up and one Page Down";
    EXPECT_STREQ(console.lines[0], "a");
    EXPECT_FALSE(keyQueue.empty());
    EXPECT_EQ(keyQueue.chars[keyQueue.peekSlot()], 'b');
}

TEST_F(ConsoleInput, ClosedConsoleLeavesKeysInTheMenuAndDropsThemInTheGame) {
    console.close();
    game.state = MENU;
    pushChar('a');
    frame();
    EXPECT_FALSE(keyQueue.empty());
    EXPECT_STREQ(console.lines[0], "");
    game.state = GAME;
    frame();
    EXPECT_TRUE(keyQueue.empty());
    EXPECT_STREQ(console.lines[0], "");
}

TEST_F(ConsoleInput, OpenPlacesTheInputLineTwoRowsAboveThePanelEdge) {
    hudLayout.consolePos = Vec3(10.6f, 300.9f, 0.0f);
    console.open();
    int h = fontSet.slotCount > 3 ? fontSet.slots[3].height : 0;
    EXPECT_EQ(console.input.x, 10);
    EXPECT_EQ(console.input.y, (int)(300.9f - 2 * h));
    EXPECT_EQ(console.input.text, console.lines[0]);
    EXPECT_EQ(console.input.maxLength, 98);
}

} // namespace
