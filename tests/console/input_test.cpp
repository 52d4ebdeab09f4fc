// SPDX-License-Identifier: GPL-2.0-or-later
// The per-frame console update: the toggle, scrolling, typing, easing. What
// reaches the console at all is the router's (tests/app/router_test.cpp).
#include "ConsoleFixture.h"
#include "support/Clock.h"

namespace {

// Takes the character first and the key code second, the reverse of typeKey, and only queues the
// event: nothing reaches the typed line until frame() runs an update. A key without a character
// passes 0 as ch.
void pushKey(unsigned char ch, uint32_t vk) {
    typeKey(vk, ch);
}
// Every character goes out under key code 0x41, whatever it is, since the text on the line comes
// from ch. The code must not be 0: such an event types nothing, as the zero key code case shows.
void pushChar(char ch) {
    pushKey((unsigned char)ch, 0x41);
}
int waiting() {
    return console.typedEvents().size();
}

void frame(double seconds = 1.0 / 60.0) {
    stepTimer(frameTimer, seconds);
    console.update();
}

// Starts each test with the console open and fully visible, so keys and scrolling can be checked
// without the easing in the way. The two-second frame is longer than the one-second fade, so a
// single update finishes it.
class ConsoleInput : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console.init();
        console.open();
        frame(2.0); // finish the first fade-in
    }
};

// Closing takes two frames: the first marks the console closed but leaves fadeDone at 0, the
// second ends the easing. Opacity stays at 1 throughout, so the second open has nothing to fade
// in.
TEST_F(ConsoleInput, TheToggleClosesAndTheSecondOpenIsAtFullOpacity) {
    ASSERT_EQ(console.fadeDone, 1);
    ASSERT_FLOAT_EQ(console.opacity, 1.0f);
    console.toggle();
    frame();
    EXPECT_EQ(console.closed, 1);
    EXPECT_EQ(console.fadeDone, 0) << "drawn for one more frame";
    frame();
    EXPECT_EQ(console.fadeDone, 1) << "already at the target: the easing ends at once";
    console.toggle();
    frame();
    EXPECT_EQ(console.closed, 0);
    EXPECT_FLOAT_EQ(console.opacity, 1.0f);
}

// Built on ConsoleTest, since the set-up of ConsoleInput would already have used up the first
// fade. After the close the time adds up to 0.25 + 0.5 = 0.75 seconds, still short of one; the
// last half second makes 1.25 and ends the fade.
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

// Seven events are queued at once, six characters and Enter, and each frame takes one. Frame one
// gives "l", frames two to six complete "live 1", and only frame seven takes Enter, so live is
// still 0 before it.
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
    // One frame for each key, so none is held back by the limit per frame. The check on waiting()
    // then shows that refused keys are taken off the queue too, and do not block later ones.
    for (auto [ch, vk] : c.keys) {
        pushKey(ch, vk);
        frame();
    }
    EXPECT_STREQ(console.lines[0], c.text) << c.name;
    EXPECT_EQ(waiting(), 0);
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
        // GoogleTest does not accept blanks in a parameter name, so "backspace on empty" becomes
        // backspace_on_empty. The names must still differ from each other after this change.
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

TEST_F(ConsoleInput, PageUpAndDownMoveAPageLessOneLineAndStopAtEitherEnd) {
    // The panel at 1024 x 768: its edge at 234, rows 1.2 x 14 apart above the
    // input row at 234 - 28: twelve whole rows, so a page moves twelve lines.
    fontSet.slotCount = 4;
    // Row heights come from slot 3, which counts only while slotCount is above 3, hence the 4 set
    // before it. With a height of 14 the page is (234 - 28) / 16.8 = 12.26, cut to 12.
    fontSet.slots[3].height = 14;
    hudLayout.layout(1024.0f, 768.0f);
    ASSERT_EQ(console.pageLines(), 12);
    pushKey(0, VK_PRIOR);
    frame();
    pushKey(0, VK_PRIOR);
    frame();
    EXPECT_EQ(console.scroll, 24);
    // Ten more pages ask for 24 + 120 = 144 lines, past the oldest one, so scroll is held at
    // lineCount - 2 and the excess is not remembered: the single Page Down that follows moves the
    // view by a full 12.
    for (int i = 0; i < 10; ++i) {
        pushKey(0, VK_PRIOR);
        frame();
    }
    EXPECT_EQ(console.scroll, Console::lineCount - 2) << "the oldest line at the input row";
    pushKey(0, VK_NEXT);
    frame();
    EXPECT_EQ(console.scroll, Console::lineCount - 2 - 12);
    for (int i = 0; i < 10; ++i) {
        pushKey(0, VK_NEXT);
        frame();
    }
    EXPECT_EQ(console.scroll, 0) << "the newest line, the input row shown";
    // A larger text size makes fewer, taller rows: the page follows.
    fontSet.slots[3].height = 28;
    hudLayout.layout(1024.0f, 768.0f, 200);
    EXPECT_EQ(console.pageLines(), (int)((hudLayout.consolePos.y - 56.0) / (1.2 * 28)));
    fontSet.slots[3] = FontSlot{};
    fontSet.slotCount = 0;
    hudLayout = HudLayout{};
}

// Different keys share a frame: Page Up and Page Down are both taken and cancel out, and one
// character is taken beside them. Both letters carry key code 0x41, and the second has to wait.
TEST_F(ConsoleInput, AtMostOneOfEachKeyPerFrameAndTheRestInTheFramesAfter) {
    game.state = MENU;
    pushKey(0, VK_PRIOR);
    pushKey(0, VK_NEXT);
    pushChar('a');
    pushChar('b');
    frame();
    EXPECT_EQ(console.scroll, 0) << "one Page Up and one Page Down";
    EXPECT_STREQ(console.lines[0], "a");
    ASSERT_EQ(waiting(), 1) << "the b waits for the next frame";
    EXPECT_EQ(console.typedEvents().front().ch, (uint32_t)'b');
    frame();
    EXPECT_STREQ(console.lines[0], "ab");
    EXPECT_EQ(waiting(), 0);
}

// Seven events need seven frames, and the eighth is one to spare. Closing must not empty the
// queue, or the command would be lost.
TEST_F(ConsoleInput, WhatWasTypedWhileOpenIsTakenAfterItClosesToo) {
    // The keys came while the console had the keyboard: they are its, even
    // when the console key behind them closed it within the same frame.
    for (char ch : std::string("live 1"))
        pushChar(ch);
    pushKey('\r', VK_RETURN);
    console.toggle();
    for (int i = 0; i < 8; ++i)
        frame();
    EXPECT_EQ(console.closed, 1);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(ConsoleInput, OpenPlacesTheInputLineTwoRowsAboveThePanelEdge) {
    hudLayout.consolePos = Vec3(10.6f, 300.9f, 0.0f);
    console.open();
    int h = fontSet.slotCount > 3 ? fontSet.slots[3].height : 0;
    EXPECT_EQ(console.input.x, 10);
    EXPECT_EQ(console.input.y, (int)(300.9f - 2 * h));
    // Compares addresses, not contents: the input edits lines[0] in place, which is why the tests
    // can read the typed text from there.
    EXPECT_EQ(console.input.text, console.lines[0]);
    EXPECT_EQ(console.input.maxLength, 98);
}

} // namespace

// ---- the editing keys, history, completion, the console key and the wheel ----

namespace {

struct Key {
    unsigned char ch;
    uint32_t vk;
};
const Key left{0, VK_LEFT}, right{0, VK_RIGHT}, home{0, VK_HOME}, end{0, VK_END}, del{0, VK_DELETE},
    back{'\b', VK_BACK}, ctrlU{0x15, 'U'}, up{0, VK_UP}, down{0, VK_DOWN}, tab{'\t', VK_TAB},
    enter{'\r', VK_RETURN};

std::vector<Key> typed(const std::string& text) {
    std::vector<Key> keys;
    for (char ch : text)
        keys.push_back({(unsigned char)ch, 0x41});
    return keys;
}

// Lets a case read as one sequence of keys. The parameter a is a copy, so appending to it leaves
// the caller's vector alone.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One key a frame, as the console takes them.
void press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
        pushKey(k.ch, k.vk);
        frame();
    }
}

struct EditCase {
    const char* name;
    std::vector<Key> keys;
    const char* text;
    int cursor;
};

class Editing : public ConsoleInput, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, KeysEditAtTheCursor) {
    const EditCase& c = GetParam();
    press(c.keys);
    EXPECT_STREQ(console.lines[0], c.text) << c.name;
    EXPECT_EQ(console.input.cursorAt(), c.cursor) << c.name;
    EXPECT_EQ(waiting(), 0);
}

// A trace of "insert inside": abc leaves the cursor at 3, two lefts bring it to 1, X goes in there
// and the cursor moves behind it to 2. Ctrl+U clears the text on both sides of the cursor, while
// Backspace at 0 and Delete at the end change nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, Editing,
    ::testing::Values(
        EditCase{"left", typed("abc") + std::vector<Key>{left}, "abc", 2},
        EditCase{"left stops at the start", typed("ab") + std::vector<Key>{left, left, left}, "ab",
                 0},
        EditCase{"insert inside", typed("abc") + std::vector<Key>{left, left} + typed("X"), "aXbc",
                 2},
        EditCase{"home then type", typed("abc") + std::vector<Key>{home} + typed("X"), "Xabc", 1},
        EditCase{"delete under the cursor", typed("abc") + std::vector<Key>{home, del}, "bc", 0},
        EditCase{"delete at the end", typed("abc") + std::vector<Key>{del}, "abc", 3},
        EditCase{"backspace inside", typed("abc") + std::vector<Key>{left, back}, "ac", 1},
        EditCase{"backspace at the start", typed("abc") + std::vector<Key>{home, back}, "abc", 0},
        EditCase{"end then type", typed("abc") + std::vector<Key>{home, end} + typed("d"), "abcd",
                 4},
        EditCase{"right stops at the end",
                 typed("abc") + std::vector<Key>{home, right, right, right, right} + typed("d"),
                 "abcd", 4},
        EditCase{"ctrl u clears", typed("abc") + std::vector<Key>{left, left, ctrlU}, "", 0},
        EditCase{"typing after ctrl u", typed("abc") + std::vector<Key>{ctrlU} + typed("x"), "x",
                 1},
        EditCase{"enter empties and resets", typed("# a") + std::vector<Key>{left, enter}, "", 0}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(ConsoleInput, InsertingIntoAFullLineIsRefused) {
    press(typed(std::string(98, 'k')) + std::vector<Key>{home} + typed("x"));
    EXPECT_EQ(std::string(console.lines[0]), std::string(98, 'k'));
    EXPECT_EQ(console.input.cursorAt(), 0);
}

TEST_F(ConsoleInput, UpAndDownWalkTheTypedLinesAndKeepTheDraft) {
    press(typed("live 1") + std::vector<Key>{enter} + typed("draw 1") + std::vector<Key>{enter} +
          typed("par"));
    const char* const steps[][2] = {
        {"up", "draw 1"},   {"up", "live 1"}, {"up", "live 1"}, // the oldest stays
        {"down", "draw 1"}, {"down", "par"},                    // the draft comes back
        {"down", "par"},
    };
    for (const auto& step : steps) {
        press({std::string(step[0]) == "up" ? up : down});
        EXPECT_STREQ(console.lines[0], step[1]) << step[0];
        EXPECT_EQ(console.input.cursorAt(), (int)strlen(step[1]));
    }
    // A recalled line runs again with Enter.
    live = 0;
    press({up, up, enter});
    EXPECT_EQ(live, 1);
    EXPECT_STREQ(console.lastLine(), "live 1");
    EXPECT_STREQ(console.history[console.historyCount - 1], "live 1") << "moved up to the newest";
    // Running a recalled line moves its entry instead of adding one: live 1, draw 1 becomes draw
    // 1, live 1, and the count stays 2.
    EXPECT_EQ(console.historyCount, 2);
}

TEST_F(ConsoleInput, UpWithoutHistoryChangesNothing) {
    press(typed("ab") + std::vector<Key>{up, down});
    EXPECT_STREQ(console.lines[0], "ab");
}

TEST_F(ConsoleInput, TabCompletesTheTypedKeyword) {
    press(typed("mainm") + std::vector<Key>{tab});
    EXPECT_STREQ(console.lines[0], "mainmenu ");
    EXPECT_EQ(console.input.cursorAt(), 9);
    console.print("marker");
    console.lines[0][0] = '\0';
    press(typed("sta") + std::vector<Key>{tab});
    // "sta" fits both start_bench and start, so only their shared beginning is filled in, without
    // the blank that a single match gets, and the candidates are printed as one line.
    EXPECT_STREQ(console.lines[0], "start") << "the common part";
    EXPECT_EQ(since("marker"), std::vector<std::string>{"start_bench start"});
}

TEST_F(ConsoleInput, TypingAndEndReturnToTheNewestLines) {
    // The keys run one after another on the same line: back removes the a again, so Up finds no
    // history and Tab no text, and both still bring the view back to the newest lines.
    for (const std::vector<Key>& keys : {typed("a"), std::vector<Key>{end}, std::vector<Key>{back},
                                         std::vector<Key>{up}, std::vector<Key>{tab}}) {
        console.scroll = 5;
        press(keys);
        EXPECT_EQ(console.scroll, 0);
    }
    console.scroll = 5;
    press({{0, VK_SHIFT}});
    EXPECT_EQ(console.scroll, 5) << "a key that does nothing leaves the view";
}

TEST_F(ConsoleInput, WheelScrollsBetweenTheNewestAndTheOldestLine) {
    // takeWheel only adds to a count of notches; the next frame turns each into wheelLines lines
    // and clears the count. Going 5 notches down after 2 up would end 3 below the newest line and
    // is held at 0.
    console.takeWheel(2);
    frame();
    EXPECT_EQ(console.scroll, 2 * Console::wheelLines);
    EXPECT_EQ(console.pendingWheel(), 0) << "taken";
    console.takeWheel(-5);
    frame();
    EXPECT_EQ(console.scroll, 0) << "not below the newest";
    console.takeWheel(100);
    frame();
    EXPECT_EQ(console.scroll, Console::lineCount - 2) << "the oldest line at the input row";
    // Page Down still goes below 0, and the wheel does not pull it back down further.
    console.scroll = -2;
    console.takeWheel(-1);
    frame();
    EXPECT_EQ(console.scroll, -2);
    // Nobody taking the notches for a long while does not run the count away.
    for (int i = 0; i < 5000; ++i)
        console.takeWheel(5);
    // 5000 times 5 is 25000 notches, so a count below 1100 shows that it is capped while no frame
    // takes it.
    EXPECT_LT(console.pendingWheel(), 1100);
}

// Replies come at any time: from the queue and the schedule at the start of a
// frame, from a screenshot at its end, from Tab. None of them touches what
// the player is typing, so the line runs as typed.
TEST_F(ConsoleInput, RepliesNeverTouchTheLineBeingTyped) {
    writeFile("replies", "list\ntime\n");
    writeFile("schedule.kvs", "time\n");
    for (char ch : std::string("qu"))
        pushChar(ch);
    frame();
    frame();
    ASSERT_STREQ(console.lines[0], "qu");
    const struct {
        const char* name;
        void (*reply)();
    } replies[] = {
        {"a printed reply", [] { console.print("Wrote screenshots/korvane-20240102-030405.png"); }},
        {"a batch from the queue", [] { console.enqueue("batch replies"); }},
        {"the schedule", [] { console.runNow("schedule 0.001"); }},
        {"a command that is unknown", [] { console.enqueue("nosuchcommand"); }},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.name);
        r.reply();
        frame();
        frame();
        EXPECT_STREQ(console.lines[0], "qu");
        EXPECT_EQ(console.input.text, console.lines[0]);
    }
    schedulePeriod = 0.0f;
    for (char ch : std::string("it"))
        pushChar(ch);
    pushKey('\r', VK_RETURN);
    // Three frames for i, t and Enter. quitRequested then shows that the two halves, typed before
    // and after all the replies, ran as one command.
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(quitRequested, 1) << console.lastLine();
    EXPECT_STREQ(console.history[console.historyCount - 1], "quit");
    EXPECT_STREQ(console.lines[0], "");
}

} // namespace
