// SPDX-License-Identifier: GPL-2.0-or-later
// The per-frame console update: toggle key, scrolling, typing, easing.
#include "ConsoleFixture.h"
#include "support/Clock.h"

namespace {

// The scan code is fixed at 0x10, not the 0x29 that toggles by position, so a backquote pushed
// here toggles the console by its character alone.
void pushKey(unsigned char ch, uint32_t vk) {
    keyQueue.push(ch, vk, 0x10);
}
// Every character gets the same nonzero key code: typing goes by the character, but a key code of
// 0 would be refused, as the "zero key code" case shows.
void pushChar(char ch) {
    pushKey((unsigned char)ch, 0x41);
}

// The timer is stepped before the update, so the easing in that update sees a frame of the given
// length. Tests of keys use the default sixtieth of a second; tests of the fade pass their own
// times.
void frame(double seconds = 1.0 / 60.0) {
    stepTimer(frameTimer, seconds);
    console.update();
}

class ConsoleInput : public ConsoleTest {
  protected:
    // The base fixture is set up first, then the console is initialised and opened. The two-second
    // frame outlasts the one-second fade, so tests on this fixture begin with an open console at
    // full opacity and no easing left to run.
    void SetUp() override {
        ConsoleTest::SetUp();
        console.init();
        console.open();
        frame(2.0); // finish the first fade-in
    }
};

// Closing takes two frames here: the first sets closed and clears fadeDone, the second sets
// fadeDone again. The opacity stays at 1 throughout, which is why the second open has nothing to
// fade.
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
    // 0.25 + 0.5 = 0.75 seconds have now passed, still short of the full second. The next half
    // second passes it, and the fade ends at full opacity although close was called on the way.
    frame(0.5);
    EXPECT_EQ(console.fadeDone, 0);
    frame(0.5);
    EXPECT_EQ(console.fadeDone, 1);
    EXPECT_FLOAT_EQ(console.opacity, 1.0f);
}

// Seven events are queued at once, six characters and Enter, and each frame takes one of them. The
// line is therefore whole after six frames and runs in the seventh.
TEST_F(ConsoleInput, TypingOneCharacterPerFrameThenEnterRunsTheLine) {
    for (char ch : std::string("live 1"))
        pushChar(ch);
    pushKey('\r', VK_RETURN);
    frame();
    EXPECT_STREQ(console.lines[0], "l");
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_STREQ(console.lines[0], "live 1");
    // Enter is still waiting in the queue, so the finished line must not have taken effect yet.
    EXPECT_EQ(live, 0);
    frame();
    EXPECT_EQ(live, 1);
    EXPECT_STREQ(console.lines[0], "");
    EXPECT_STREQ(console.lastLine(), "live 1");
}

// The marker is the last thing printed before Enter, so an empty result shows that neither an echo
// of the blank line nor a reply was added.
TEST_F(ConsoleInput, EnterOnAnEmptyLinePrintsNothing) {
    console.print("marker");
    pushKey('\r', VK_RETURN);
    frame();
    EXPECT_TRUE(since("marker").empty());
}

// One row of the typing table: the character and key code of each press, and the input line
// expected once they have all been taken.
struct TypingCase {
    const char* name;
    std::vector<std::pair<unsigned char, uint32_t>> keys;
    const char* text;
};

class Typing : public ConsoleInput, public ::testing::WithParamInterface<TypingCase> {};

// Each key gets its own frame because a frame takes one typed event. The empty queue at the end
// matters for refused keys too: they are consumed, not left to block the next one.
TEST_P(Typing, EditsTheInputLine) {
    const TypingCase& c = GetParam();
    for (auto [ch, vk] : c.keys) {
        pushKey(ch, vk);
        frame();
    }
    EXPECT_STREQ(console.lines[0], c.text) << c.name;
    EXPECT_TRUE(keyQueue.empty());
}

// Backspace comes with character 0 here, so it has to be recognised by its key code. Arrow and
// Shift presses without a character add nothing, and a character with key code 0 is dropped.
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
        // Test names may not contain blanks, so "backspace on empty" becomes "backspace_on_empty".
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// The line holds 98 characters, the same number as the input field's maxLength. The loop pushes
// one more, which must leave the text unchanged.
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
    fontSet.slots[3].height = 14;
    hudLayout.layout(1024.0f, 768.0f);
    // (234 - 28) / (1.2 * 14) = 206 / 16.8, about 12.3, and the fraction is cut off. The scroll
    // distances below build on this 12, so the test stops here if it differs.
    ASSERT_EQ(console.pageLines(), 12);
    pushKey(0, VK_PRIOR);
    frame();
    pushKey(0, VK_PRIOR);
    frame();
    EXPECT_EQ(console.scroll, 24);
    // Ten more pages would add 120 lines to the 24 already scrolled; the scroll has to stop at its
    // upper limit instead.
    for (int i = 0; i < 10; ++i) {
        pushKey(0, VK_PRIOR);
        frame();
    }
    EXPECT_EQ(console.scroll, Console::lineCount - 2) << "the oldest line at the input row";
    pushKey(0, VK_NEXT);
    frame();
    EXPECT_EQ(console.scroll, Console::lineCount - 2 - 12);
    // Page Down starts from the upper limit less one page, and the repeated presses must end
    // exactly at 0, not below it.
    for (int i = 0; i < 10; ++i) {
        pushKey(0, VK_NEXT);
        frame();
    }
    EXPECT_EQ(console.scroll, 0) << "the newest line, the input row shown";
    // A larger text size makes fewer, taller rows: the page follows.
    fontSet.slots[3].height = 28;
    hudLayout.layout(1024.0f, 768.0f, 200);
    // The expected page is worked out from the panel edge that the new layout gave: two rows of 28
    // are taken off for the input line, and the rest is divided by the row spacing of 33.6.
    EXPECT_EQ(console.pageLines(), (int)((hudLayout.consolePos.y - 56.0) / (1.2 * 28)));
    // The font set and the layout are globals, so they are put back to their defaults; otherwise a
    // later test in the same run would measure its rows with this font.
    fontSet.slots[3] = FontSlot{};
    fontSet.slotCount = 0;
    hudLayout = HudLayout{};
}

// One Page Up, one Page Down and one character are taken in the same frame. The two page keys
// cancel out, and the second character has to stay queued.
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

// The same key passes through both states: in the menu the closed console leaves it for other
// readers, and once the state is GAME the next frame empties the queue. In neither case does it
// reach the input line.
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

// The position is cut to whole pixels, so 10.6 becomes 10. With no font loaded the row height is 0
// and the line sits at 300, the panel edge itself.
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

// ---- the editing keys, history, completion, the console key and the wheel ----

namespace {

struct Key {
    unsigned char ch;
    uint32_t vk;
};
// Backspace, Tab, Enter and Ctrl+U carry their control characters along with the key code, while
// the arrow and other editing keys have character 0. Backspace is thus tested in both forms, since
// the Typing table sends it without a character.
const Key left{0, VK_LEFT}, right{0, VK_RIGHT}, home{0, VK_HOME}, end{0, VK_END}, del{0, VK_DELETE},
    back{'\b', VK_BACK}, ctrlU{0x15, 'U'}, up{0, VK_UP}, down{0, VK_DOWN}, tab{'\t', VK_TAB},
    enter{'\r', VK_RETURN};

// The shared key code 0x41 stands in for every character, as in pushChar, because the text is
// taken from the character.
std::vector<Key> typed(const std::string& text) {
    std::vector<Key> keys;
    for (char ch : text)
        keys.push_back({(unsigned char)ch, 0x41});
    return keys;
}

// The left side is taken by value, so sequences can be chained in the tables without changing the
// operands.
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

// The cursor is the expected index in the text: 0 lies before the first character, and 3 after the
// last one of "abc".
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
    EXPECT_TRUE(keyQueue.empty());
}

// In "insert inside" two Lefts move the cursor from 3 to 1, so X lands between a and b and the
// cursor ends at 2. Ctrl+U is pressed with the cursor at 1 and still empties the whole line, not
// just the part before it. The Enter case uses a "#" line, which has no effect beyond being
// printed.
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

// Home puts the cursor at the front, so the refused character would have been an insertion. The
// cursor must not advance past a character that was not added.
TEST_F(ConsoleInput, InsertingIntoAFullLineIsRefused) {
    press(typed(std::string(98, 'k')) + std::vector<Key>{home} + typed("x"));
    EXPECT_EQ(std::string(console.lines[0]), std::string(98, 'k'));
    EXPECT_EQ(console.input.cursorAt(), 0);
}

// Two lines are entered and a third, "par", is left unfinished. Up walks from the newest line to
// the oldest, and Down past the newest brings the unfinished text back.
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
    // Two Ups from the draft reach "live 1" again. Running it moves the existing history entry to
    // the end instead of adding a second one, so the count stays at 2.
    press({up, up, enter});
    EXPECT_EQ(live, 1);
    EXPECT_STREQ(console.lastLine(), "live 1");
    EXPECT_STREQ(console.history[console.historyCount - 1], "live 1") << "moved up to the newest";
    EXPECT_EQ(console.historyCount, 2);
}

TEST_F(ConsoleInput, UpWithoutHistoryChangesNothing) {
    press(typed("ab") + std::vector<Key>{up, down});
    EXPECT_STREQ(console.lines[0], "ab");
}

// "mainm" fits one keyword, which is completed with a blank after it: 8 letters and the blank put
// the cursor at 9. "sta" fits two, so only their common part is filled in, without a blank, and
// both are printed on one line.
TEST_F(ConsoleInput, TabCompletesTheTypedKeyword) {
    press(typed("mainm") + std::vector<Key>{tab});
    EXPECT_STREQ(console.lines[0], "mainmenu ");
    EXPECT_EQ(console.input.cursorAt(), 9);
    console.print("marker");
    // The text is emptied behind the input field's back while its cursor was at 9. The typing that
    // follows must start at the front again.
    console.lines[0][0] = '\0';
    press(typed("sta") + std::vector<Key>{tab});
    EXPECT_STREQ(console.lines[0], "start") << "the common part";
    EXPECT_EQ(since("marker"), std::vector<std::string>{"start_bench start"});
}

// The keys run in order on one line: Backspace removes the "a" typed first, then Up finds no
// history and Tab an empty line. The view returns to the newest lines even when the key leaves the
// text as it was.
TEST_F(ConsoleInput, TypingAndEndReturnToTheNewestLines) {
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

// One key event with its character, key code and scan code, and whether it should close the open
// console or be typed.
struct ToggleCase {
    const char* name;
    unsigned char ch;
    uint32_t vk;
    uint32_t scan;
    bool toggles;
};

class ConsoleKey : public ConsoleInput, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ConsoleKey, TogglesOnTheKeyLeftOfOneOrTheBackquote) {
    const ToggleCase& c = GetParam();
    // The event is pushed directly because pushKey fixes the scan code, and here that code is what
    // decides.
    keyQueue.push(c.ch, c.vk, c.scan);
    frame();
    EXPECT_EQ(console.closed, c.toggles ? 1 : 0) << c.name;
    EXPECT_STREQ(console.lines[0], c.toggles ? "" : "|") << c.name;
}

// Either sign is enough: scan code 0x29 with whatever character, or a backquote from another key.
// Key code 0xDC appears twice, toggling at 0x29 and typing "|" at 0x2B, so the key code does not
// decide.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ConsoleKey,
    ::testing::Values(ToggleCase{"backquote", '`', VK_OEM_3, 0x29, true},
                      ToggleCase{"shifted, tilde", '~', VK_OEM_3, 0x29, true},
                      ToggleCase{"another layout, no character", 0, 0xDC, 0x29, true},
                      ToggleCase{"another layout, a letter", 0xF6, 0xC0, 0x29, true},
                      ToggleCase{"backquote from another key", '`', 0xDD, 0x1B, true},
                      ToggleCase{"another key is typed", '|', 0xDC, 0x2B, false}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) {
        std::string n = info.param.name;
        // Some of these names contain commas as well as blanks, so every character that is not a
        // letter or digit is replaced. The cast keeps isalnum within the range it is defined for.
        for (char& ch : n)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

// Shift arrives as an event of its own before the tilde. If it used up the frame's one typed
// event, the console key behind it would have to wait.
TEST_F(ConsoleInput, ShiftGoesWithTheConsoleKeyInTheMenuAndInTheGame) {
    for (GameState state : {MENU, GAME}) {
        game.state = state;
        // The inner loop counts on its order: the first pass closes the open console and the
        // second opens it again, so the next state also begins with an open one.
        for (int closed : {0, 1}) {
            keyQueue.push(0, VK_SHIFT, 0x2A);
            keyQueue.push('~', VK_OEM_3, 0x29);
            keyQueue.push('a', 'A', 0x1E);
            frame();
            EXPECT_EQ(console.closed, 1 - closed) << "state " << state;
            // What follows is left for the next reader (or dropped in the game).
            if (state == MENU && closed == 0) {
                EXPECT_EQ(keyQueue.chars[keyQueue.peekSlot()], 'a');
            }
            // The leftover "a" has to go before the next frame, or an open console would type it.
            keyQueue.reset();
            frame();
        }
    }
    // Shift before another key stays the frame's typed event, as before.
    game.state = MENU;
    console.lines[0][0] = '\0';
    keyQueue.push(0, VK_SHIFT, 0x2A);
    keyQueue.push('A', 'A', 0x1E);
    // Without a console key behind it, Shift counts as this frame's event, so the "A" is still
    // queued afterwards.
    frame();
    EXPECT_EQ(console.closed, 0);
    EXPECT_STREQ(console.lines[0], "");
    EXPECT_EQ(keyQueue.chars[keyQueue.peekSlot()], 'A');
}

TEST_F(ConsoleInput, TheConsoleKeyOpensAClosedConsoleToo) {
    console.close();
    frame();
    keyQueue.push('~', VK_OEM_3, 0x29);
    frame();
    EXPECT_EQ(console.closed, 0);
}

// In play a frame may see several keys at once (a fast hand, a slow frame):
// the console key behind another still opens the console, and what was typed
// after it goes into the line.
TEST_F(ConsoleInput, InPlayTheConsoleKeyBehindAnotherKeyIsNotLost) {
    console.close();
    game.state = GAME;
    frame();
    keyQueue.push(0, 'W', 0x11);
    keyQueue.push(0, '1', 0x02);
    keyQueue.push('`', VK_OEM_3, 0x29);
    keyQueue.push('t', 'T', 0x14);
    // W and 1 are passed over, the backquote opens the console, and reading stops there. The "t"
    // is typed in the following frame.
    frame();
    EXPECT_EQ(console.closed, 0);
    EXPECT_FALSE(keyQueue.empty()) << "the t waits for the line";
    frame();
    EXPECT_STREQ(console.lines[0], "t");
    // Without a console key the frame's keys are gone, as before.
    console.close();
    frame();
    keyQueue.push(0, 'W', 0x11);
    keyQueue.push(0, '1', 0x02);
    frame();
    EXPECT_EQ(console.closed, 1);
    EXPECT_TRUE(keyQueue.empty());
    game.state = MENU;
}

// Two notches move two times wheelLines. Larger turns are limited to the range from 0 to lineCount
// - 2, and the count is set back to 0 once read so that it does not scroll again in the next
// frame.
TEST_F(ConsoleInput, WheelScrollsBetweenTheNewestAndTheOldestLine) {
    mouseWheel = 2;
    frame();
    EXPECT_EQ(console.scroll, 2 * Console::wheelLines);
    EXPECT_EQ(mouseWheel, 0) << "taken";
    mouseWheel = -5;
    frame();
    EXPECT_EQ(console.scroll, 0) << "not below the newest";
    mouseWheel = 100;
    frame();
    EXPECT_EQ(console.scroll, Console::lineCount - 2) << "the oldest line at the input row";
    // Page Down still goes below 0, and the wheel does not pull it back down further.
    console.scroll = -2;
    mouseWheel = -1;
    frame();
    EXPECT_EQ(console.scroll, -2);
    // A closed console drops the wheel.
    console.close();
    frame();
    frame();
    mouseWheel = 3;
    // From 0 the three notches would visibly scroll up, so an unchanged scroll shows that they
    // were dropped, not merely limited.
    console.scroll = 0;
    frame();
    EXPECT_EQ(console.scroll, 0);
    EXPECT_EQ(mouseWheel, 0);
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
    // Each entry is a lambda without captures, which converts to a plain function pointer, so ways
    // of printing as different as a direct print and a queued batch share one loop.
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
        // The schedule queues its batch in one frame and the lines run in the next, so a single
        // frame could not show their output.
        frame();
        frame();
        EXPECT_STREQ(console.lines[0], "qu");
        EXPECT_EQ(console.input.text, console.lines[0]);
    }
    // The schedule is switched off first so that its replies do not mix with the output of the
    // final command. The two letters join the "qu" still on the line, and the three frames take i,
    // t and Enter.
    schedulePeriod = 0.0f;
    for (char ch : std::string("it"))
        pushChar(ch);
    pushKey('\r', VK_RETURN);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(quitRequested, 1) << console.lastLine();
    EXPECT_STREQ(console.history[console.historyCount - 1], "quit");
    EXPECT_STREQ(console.lines[0], "");
}

} // namespace
