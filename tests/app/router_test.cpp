// SPDX-License-Identifier: GPL-2.0-or-later
// One owner for every event of the player's devices: the console while it is
// open, the page shown, the Controls page's wait, or play through the
// bindings. Events come as the platform makes them (a key, then the
// character it typed) and frames run as the loop runs them.
#include "app/App.h"
#include "app/InputRouter.h"
#include "app/Window.h"
#include "console/Console.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/PlayInput.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/ScoreTable.h"
#include "support/Clock.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using platform::Event;

// Set-1 scan codes of a US keyboard, as the seam reports them.
uint32_t scanOf(char c) {
    static const char* const rows[] = {"1234567890-", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint32_t firsts[] = {0x02, 0x10, 0x1E, 0x2C};
    c = (char)std::tolower((unsigned char)c);
    if (c == ' ') return 0x39;
    for (int r = 0; r < 4; ++r)
        for (const char* p = rows[r]; *p; ++p)
            if (*p == c) return firsts[r] + (uint32_t)(p - rows[r]);
    return 0x2B;
}

uint32_t vkOf(char c) {
    if (std::isalpha((unsigned char)c)) return (uint32_t)std::toupper((unsigned char)c);
    if (std::isdigit((unsigned char)c)) return (uint32_t)c;
    if (c == ' ') return VK_SPACE;
    if (c == '-') return 0xBD;
    return 0xDC;
}

Event keyEvent(Event::Type type, uint32_t vk, uint32_t scan, bool repeat = false) {
    Event e;
    e.type = type;
    e.vk = vk;
    e.scan = scan;
    e.repeat = repeat;
    return e;
}

// A key pressed, and the character it typed when it typed one, as the
// platform hands them over one after the other.
void press(uint32_t vk, uint32_t scan, uint32_t ch = 0, bool repeat = false) {
    windowProc(keyEvent(Event::keyDown, vk, scan, repeat));
    if (ch != 0) {
        Event c;
        c.type = Event::character;
        c.ch = ch;
        c.scan = scan;
        windowProc(c);
    }
}
void release(uint32_t vk, uint32_t scan) {
    windowProc(keyEvent(Event::keyUp, vk, scan));
}
// A character with no key the game knows (scan code 0), as a tool's mapped
// keysym types it: no key-down comes before it.
void typeWithoutKey(uint32_t ch) {
    Event c;
    c.type = Event::character;
    c.ch = ch;
    c.scan = 0;
    windowProc(c);
}
// Each character pressed and let go, all before the next frame (xdotool's
// fastest typing against a slow frame).
void typeFast(const std::string& text) {
    for (char c : text) {
        press(vkOf(c), scanOf(c), (unsigned char)c);
        release(vkOf(c), scanOf(c));
    }
}
void enter() {
    press(VK_RETURN, 0x1C, '\r');
    release(VK_RETURN, 0x1C);
}
void consoleKey(uint32_t ch = '`') {
    press(VK_OEM_3, Console::consoleKeyScan, ch);
    release(VK_OEM_3, Console::consoleKeyScan);
}

Event padEvent(Event::Type type, int pad, int button) {
    Event e;
    e.type = type;
    e.pad = pad;
    e.button = button;
    return e;
}

class Router : public ::testing::Test {
  protected:
    void SetUp() override {
        bindings.setDefaults();
        inputFeed.reset();
        inputRouter.reset();
        console.reset();
        console.init();
        menuSystem.build(configFile, nullptr);
        menuSystem.setLineGap(30);
        playInput = PlayInput{};
        input = 1;
        quitRequested = 0;
        game.state = MENU;
        game.page = PAGE_MAIN;
    }
    void TearDown() override {
        bindings.setDefaults();
        inputFeed.reset();
        inputRouter.reset();
        menuSystem.dropEvents();
        console.reset();
        playInput = PlayInput{};
        game.state = MENU;
        game.page = PAGE_MAIN;
    }
    // The frame's input steps as runFrame runs them, without the drawing;
    // the rules' own step only on a page (no game is set up to play).
    static void frame() {
        stepTimer(frameTimer, 1.0 / 60.0);
        inputFeed.takeFrame(playInput, 0, 0);
        console.update();
        if (game.state == MENU) game.update();
        stepPage();
    }
    // Frames until neither the console nor the page has anything left.
    static void framesUntilTaken() {
        for (int i = 0; i < 400; ++i) {
            if (console.typedEvents().empty() && menuSystem.events().empty()) return;
            frame();
        }
    }
    static PlayInput playFrame() {
        PlayInput in;
        inputFeed.takeFrame(in, 0, 0);
        return in;
    }
    static const char* lastTyped() {
        return console.historyCount > 0 ? console.history[console.historyCount - 1] : "";
    }
};

} // namespace

// The console open over a menu: keys typed faster than frames come all go
// into the console line, and the page under it stays as it was; its Enter
// runs the line and chooses nothing.
TEST_F(Router, WithTheConsoleOpenOverAPageEveryKeyGoesToTheConsole) {
    for (int page = 0; page < MenuSystem::pageCount; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        if (page == PAGE_SCORES) menuSystem.buildScorePage(scoreTable);
        console.reset();
        console.init();
        console.open();
        game.state = MENU;
        game.page = page;
        const int highlighted = menuSystem.menus[page].highlighted;
        typeFast("time -l -t one");
        enter();
        EXPECT_TRUE(menuSystem.events().empty()) << "the page got none of it";
        framesUntilTaken();
        EXPECT_STREQ(lastTyped(), "time -l -t one");
        EXPECT_STREQ(console.lines[0], "");
        EXPECT_EQ(game.state, MENU);
        EXPECT_EQ(game.page, page);
        EXPECT_EQ(menuSystem.menus[page].highlighted, highlighted);
        EXPECT_STREQ(menuSystem.playerName(), "player");
        EXPECT_EQ(quitRequested, 0);
    }
}

TEST_F(Router, XAndReturnInOneFrameOverTheMainMenuStayWithTheConsole) {
    console.open();
    press('X', scanOf('x'), 'x');
    enter();
    framesUntilTaken();
    EXPECT_EQ(game.page, PAGE_MAIN) << "Return chose nothing on the page";
    EXPECT_STREQ(lastTyped(), "x");
    // Closed, the same keys are the page's again.
    console.close();
    enter();
    framesUntilTaken();
    EXPECT_EQ(game.page, PAGE_DIFFICULTY);
}

struct OwnerCase {
    const char* name;
    bool consoleOpen;
    int state;
    int page;
    Event event;
    InputOwner owner;
};

class Owners : public Router, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(Owners, EachPressHasOneOwner) {
    const OwnerCase& c = GetParam();
    if (c.consoleOpen) console.open();
    game.state = c.state;
    game.page = c.page;
    EXPECT_EQ(inputRouter.ownerOf(c.event), c.owner) << c.name;
}

Event down(uint32_t vk, uint32_t scan = 0, bool repeat = false) {
    return keyEvent(Event::keyDown, vk, scan, repeat);
}
Event f(int n) {
    return down(VK_F1 + (uint32_t)(n - 1), 0x3A + (uint32_t)n);
}
Event button(int b) {
    Event e;
    e.type = Event::mouseDown;
    e.button = b;
    return e;
}
Event notch(int n) {
    Event e;
    e.type = Event::wheel;
    e.notches = n;
    return e;
}
Event pad(int b) {
    return padEvent(Event::padDown, 3, b);
}

constexpr InputOwner PLAY = InputOwner::play, PAGE = InputOwner::page,
                     CONSOLE = InputOwner::console, NONE = InputOwner::none;

INSTANTIATE_TEST_SUITE_P(
    Presses, Owners,
    ::testing::Values(
        // In play everything is play's, but the console key.
        OwnerCase{"play letter", false, GAME, PAGE_MAIN, down('W', 0x11), PLAY},
        OwnerCase{"play arrow", false, GAME, PAGE_MAIN, down(VK_UP, 0x48), PLAY},
        OwnerCase{"play escape", false, GAME, PAGE_MAIN, down(VK_ESCAPE, 0x01), PLAY},
        OwnerCase{"play escape repeat", false, GAME, PAGE_MAIN, down(VK_ESCAPE, 0x01, true), NONE},
        OwnerCase{"play console key", false, GAME, PAGE_MAIN, down(VK_OEM_3, 0x29), CONSOLE},
        OwnerCase{"play pad a", false, GAME, PAGE_MAIN, pad(platform::PAD_A), PLAY},
        OwnerCase{"play wheel", false, GAME, PAGE_MAIN, notch(1), PLAY},
        // A page takes its keys and the pad's; the rest keep their bindings.
        OwnerCase{"page arrow", false, MENU, PAGE_MAIN, down(VK_DOWN, 0x50), PAGE},
        OwnerCase{"page enter", false, MENU, PAGE_MAIN, down(VK_RETURN, 0x1C), PAGE},
        OwnerCase{"page escape", false, MENU, PAGE_OPTIONS, down(VK_ESCAPE, 0x01), PAGE},
        OwnerCase{"page backspace", false, MENU, PAGE_CONTROLS, down(VK_BACK, 0x0E), PAGE},
        OwnerCase{"page letter", false, MENU, PAGE_MAIN, down('W', 0x11), PLAY},
        OwnerCase{"page f1", false, MENU, PAGE_MAIN, f(1), PLAY},
        OwnerCase{"page f12", false, MENU, PAGE_MAIN, f(12), PLAY},
        OwnerCase{"page mouse", false, MENU, PAGE_MAIN, button(1), PLAY},
        OwnerCase{"page wheel", false, MENU, PAGE_MAIN, notch(-1), PLAY},
        OwnerCase{"page pad a", false, MENU, PAGE_MAIN, pad(platform::PAD_A), PAGE},
        OwnerCase{"page pad b", false, MENU, PAGE_MAIN, pad(platform::PAD_B), PAGE},
        OwnerCase{"page pad start", false, MENU, PAGE_MAIN, pad(platform::PAD_START), PAGE},
        OwnerCase{"page pad dpad", false, MENU, PAGE_MAIN, pad(platform::PAD_LEFT), PAGE},
        OwnerCase{"page pad back", false, MENU, PAGE_MAIN, pad(platform::PAD_BACK), PLAY},
        OwnerCase{"page pad x", false, MENU, PAGE_MAIN, pad(platform::PAD_X), PLAY},
        OwnerCase{"page console key", false, MENU, PAGE_MAIN, down(VK_OEM_3, 0x29), CONSOLE},
        // The name field types every key that types.
        OwnerCase{"name letter", false, MENU, PAGE_NAME, down('W', 0x11), PAGE},
        OwnerCase{"name space", false, MENU, PAGE_NAME, down(VK_SPACE, 0x39), PAGE},
        OwnerCase{"name shift", false, MENU, PAGE_NAME, down(VK_SHIFT, 0x2A), PAGE},
        OwnerCase{"name f12", false, MENU, PAGE_NAME, f(12), PLAY},
        // The console has the keyboard over a page and in play.
        OwnerCase{"console letter", true, MENU, PAGE_MAIN, down('X', 0x2D), CONSOLE},
        OwnerCase{"console enter", true, MENU, PAGE_MAIN, down(VK_RETURN, 0x1C), CONSOLE},
        OwnerCase{"console arrow", true, MENU, PAGE_OPTIONS, down(VK_DOWN, 0x50), CONSOLE},
        OwnerCase{"console escape", true, MENU, PAGE_OPTIONS, down(VK_ESCAPE, 0x01), CONSOLE},
        OwnerCase{"console page up", true, GAME, PAGE_MAIN, down(VK_PRIOR, 0x49), CONSOLE},
        OwnerCase{"console name", true, MENU, PAGE_NAME, down('W', 0x11), CONSOLE},
        OwnerCase{"console wheel", true, MENU, PAGE_MAIN, notch(1), CONSOLE},
        OwnerCase{"console f12", true, MENU, PAGE_MAIN, f(12), PLAY},
        OwnerCase{"console mouse", true, GAME, PAGE_MAIN, button(1), PLAY},
        OwnerCase{"console pad a", true, MENU, PAGE_MAIN, pad(platform::PAD_A), PLAY},
        OwnerCase{"console key", true, MENU, PAGE_MAIN, down(VK_OEM_3, 0x29), CONSOLE}),
    [](const ::testing::TestParamInfo<OwnerCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST_F(Router, WhatEachOwnerIsHandedReachesNoOtherOne) {
    // The main menu: Down is the page's, w is play's, F12 play's screenshot.
    press(VK_DOWN, 0x50);
    press('W', 0x11, 'w');
    press(VK_F1 + 11, 0x58);
    EXPECT_EQ(menuSystem.events().size(), 1);
    EXPECT_TRUE(console.typedEvents().empty());
    PlayInput in = playFrame();
    EXPECT_TRUE(in.isHeld(ACTION_FORWARD));
    EXPECT_FALSE(in.active(ACTION_BACK)) << "the page's Down is no walk";
    EXPECT_EQ(in.presses[ACTION_SCREENSHOT], 1);
    frame();
    EXPECT_EQ(menuSystem.menus[PAGE_MAIN].highlighted, 1);
    // The console open: the same keys, but the screenshot, are its.
    console.open();
    press(VK_DOWN, 0x50);
    press('S', 0x1F, 's');
    press(VK_F1 + 11, 0x58);
    EXPECT_TRUE(menuSystem.events().empty());
    ASSERT_EQ(console.typedEvents().size(), 2);
    EXPECT_EQ(console.typedEvents().at(1).ch, (uint32_t)'s') << "the character went with its key";
    in = playFrame();
    EXPECT_FALSE(in.active(ACTION_BACK));
    EXPECT_EQ(in.presses[ACTION_SCREENSHOT], 1);
    framesUntilTaken();
    EXPECT_STREQ(console.lines[0], "s");
    EXPECT_EQ(menuSystem.menus[PAGE_MAIN].highlighted, 1);
}

TEST_F(Router, AClosedConsoleGetsNothingThePageAndPlayDo) {
    for (int state : {MENU, GAME}) {
        SCOPED_TRACE(state);
        game.state = state;
        typeFast("ab");
        press(VK_UP, 0x48);
        press(VK_PRIOR, 0x49);
        EXPECT_TRUE(console.typedEvents().empty());
        EXPECT_EQ(menuSystem.events().size(), state == MENU ? 1 : 0) << "Up, on a page";
        menuSystem.dropEvents();
        const PlayInput in = playFrame();
        EXPECT_EQ(in.presses[ACTION_LEFT], 1) << "a is play's, in play and on a page";
        EXPECT_EQ(in.presses[ACTION_FORWARD], state == GAME ? 1 : 0);
        release(VK_UP, 0x48);
    }
    EXPECT_STREQ(console.lines[0], "");
}

struct ToggleCase {
    const char* name;
    uint32_t ch;
    uint32_t vk;
    uint32_t scan;
    bool toggles;
};

class ConsoleKey : public Router, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ConsoleKey, TogglesOnTheKeyLeftOfOneOrTheBackquoteAndTypesNothing) {
    const ToggleCase& c = GetParam();
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        console.reset();
        console.init();
        if (open) console.open();
        press(c.vk, c.scan, c.ch);
        release(c.vk, c.scan);
        EXPECT_EQ(console.hasKeyboard(), c.toggles != open) << c.name;
        frame();
        EXPECT_EQ(console.closed, console.hasKeyboard() ? 0 : 1) << "shown as it has the keyboard";
        framesUntilTaken();
        EXPECT_STREQ(console.lines[0], open && !c.toggles ? "|" : "") << c.name;
    }
}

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
        for (char& ch : n)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST_F(Router, ShiftGoesWithTheConsoleKeyAndWhatFollowsGoesToTheNewOwner) {
    for (int state : {MENU, GAME}) {
        game.state = state;
        for (bool open : {true, false}) {
            SCOPED_TRACE(testing::Message() << "state " << state << (open ? " open" : " closed"));
            console.reset();
            console.init();
            if (open) console.open();
            press(VK_SHIFT, 0x2A);
            consoleKey('~');
            press('A', 0x1E, 'a');
            release(VK_SHIFT, 0x2A);
            EXPECT_EQ(console.hasKeyboard(), !open);
            // Closed, the a is play's; opened, the console has it.
            EXPECT_EQ(playFrame().presses[ACTION_LEFT], open ? 1 : 0);
            framesUntilTaken();
            EXPECT_STREQ(console.lines[0], open ? "" : "a");
            release('A', 0x1E);
        }
    }
}

// In play a frame may see several keys at once (a fast hand, a slow frame):
// the console key behind others still opens the console, and what was typed
// after it goes into the line.
TEST_F(Router, InPlayTheConsoleKeyBehindOtherKeysOpensTheConsoleForWhatFollows) {
    game.state = GAME;
    press('W', 0x11, 'w');
    press('1', 0x02, '1');
    consoleKey();
    press('T', 0x14, 't');
    EXPECT_EQ(console.hasKeyboard(), true);
    const PlayInput in = playFrame();
    EXPECT_TRUE(in.isHeld(ACTION_FORWARD));
    EXPECT_EQ(in.presses[ACTION_SHOTGUN], 1);
    console.update();
    EXPECT_STREQ(console.lines[0], "t");
    // Without a console key the keys are play's alone.
    console.close();
    press('1', 0x02, '1');
    EXPECT_TRUE(console.typedEvents().empty());
    EXPECT_EQ(console.hasKeyboard(), false);
}

TEST_F(Router, AReleaseGoesToTheOwnerOfItsPress) {
    game.state = GAME;
    press('W', 0x11, 'w');
    EXPECT_TRUE(playFrame().isHeld(ACTION_FORWARD));
    consoleKey();
    ASSERT_EQ(console.hasKeyboard(), true);
    // Held while the console opened, and let go there: play lets go of it.
    release('W', 0x11);
    EXPECT_FALSE(playFrame().isHeld(ACTION_FORWARD));
    // Pressed while the console had the keyboard: never play's, so the
    // console closing does not make play hold it.
    press('D', 0x20, 'd');
    consoleKey();
    ASSERT_EQ(console.hasKeyboard(), false);
    EXPECT_FALSE(playFrame().active(ACTION_RIGHT));
    release('D', 0x20);
    EXPECT_FALSE(playFrame().active(ACTION_RIGHT));
    // A mouse button held into the console is let go in play too.
    Event click;
    click.type = Event::mouseDown;
    click.button = 1;
    windowProc(click);
    consoleKey();
    click.type = Event::mouseUp;
    windowProc(click);
    EXPECT_FALSE(playFrame().isHeld(ACTION_FIRE));
}

TEST_F(Router, AKeyBoundToTheConsoleTogglesItAndTypesNothing) {
    char reply[Bindings::replySize];
    bindings.bindCommand("k console", reply, sizeof reply);
    bindings.bindCommand("f5 console", reply, sizeof reply);
    for (int state : {MENU, GAME}) {
        SCOPED_TRACE(state);
        game.state = state;
        console.reset();
        console.init();
        press('K', 0x25, 'k');
        release('K', 0x25);
        EXPECT_EQ(console.hasKeyboard(), true);
        typeFast("it");
        framesUntilTaken();
        EXPECT_STREQ(console.lines[0], "it") << "the k that opened it is not typed";
        // Open, k types, and a key that types nothing closes it.
        typeFast("k");
        EXPECT_EQ(console.hasKeyboard(), true);
        press(VK_F1 + 4, 0x3F);
        release(VK_F1 + 4, 0x3F);
        EXPECT_EQ(console.hasKeyboard(), false);
        framesUntilTaken();
        EXPECT_STREQ(console.lines[0], "itk");
    }
}

TEST_F(Router, TheConsoleActionOpensAndClosesItOnAPressNotWhileHeld) {
    char reply[Bindings::replySize];
    bindings.bindCommand("f6 console", reply, sizeof reply);
    game.state = GAME;
    ASSERT_EQ(console.closed, 1);
    press(VK_F1 + 5, 0x40);
    frame();
    EXPECT_EQ(console.closed, 0);
    press(VK_F1 + 5, 0x40, 0, true); // the next frame, held
    frame();
    EXPECT_EQ(console.closed, 0) << "held is no new press";
    release(VK_F1 + 5, 0x40);
    press(VK_F1 + 5, 0x40);
    frame();
    EXPECT_EQ(console.closed, 1);
}

TEST_F(Router, TheNameFieldTypesTheKeysThatTypeAndTheOthersKeepTheirBindings) {
    game.page = PAGE_NAME;
    for (int i = 0; i < 6; ++i) {
        press(VK_BACK, 0x0E, 8);
        release(VK_BACK, 0x0E);
    }
    typeFast("Wes 1");
    press(VK_F1 + 11, 0x58);
    const PlayInput in = playFrame();
    EXPECT_FALSE(in.active(ACTION_FORWARD)) << "w is typed, not walked";
    EXPECT_FALSE(in.active(ACTION_JUMP));
    EXPECT_FALSE(in.active(ACTION_SHOTGUN));
    EXPECT_EQ(in.presses[ACTION_SCREENSHOT], 1);
    framesUntilTaken();
    EXPECT_STREQ(menuSystem.playerName(), "Wes 1");
    // Off the field a letter is play's again.
    press(VK_DOWN, 0x50);
    framesUntilTaken();
    typeFast("w");
    EXPECT_TRUE(menuSystem.events().empty());
    EXPECT_STREQ(menuSystem.playerName(), "Wes 1");
}

TEST_F(Router, ThePadWorksThePageShownAndPlayOtherwise) {
    windowProc(padEvent(Event::padAdded, 7, 0));
    // D-pad down, then the left stick down twice, each push once: three steps.
    windowProc(padEvent(Event::padDown, 7, platform::PAD_DOWN));
    windowProc(padEvent(Event::padUp, 7, platform::PAD_DOWN));
    for (int push = 0; push < 2; ++push)
        for (int value : {30000, 0}) {
            Event stick;
            stick.type = Event::padAxis;
            stick.pad = 7;
            stick.axis = platform::PAD_LEFT_Y;
            stick.value = value;
            windowProc(stick);
        }
    framesUntilTaken();
    EXPECT_EQ(menuSystem.menus[PAGE_MAIN].highlighted, 3);
    // A chooses "Credits"; its release is the page's too, so play never holds a jump.
    windowProc(padEvent(Event::padDown, 7, platform::PAD_A));
    framesUntilTaken();
    EXPECT_EQ(game.page, PAGE_CREDITS);
    windowProc(padEvent(Event::padUp, 7, platform::PAD_A));
    EXPECT_FALSE(playFrame().active(ACTION_JUMP));
    // B goes back.
    windowProc(padEvent(Event::padDown, 7, platform::PAD_B));
    framesUntilTaken();
    EXPECT_EQ(game.page, PAGE_MAIN);
    // With the console open the pad is play's: the page does not move.
    console.open();
    windowProc(padEvent(Event::padDown, 7, platform::PAD_UP));
    windowProc(padEvent(Event::padDown, 7, platform::PAD_A));
    EXPECT_TRUE(menuSystem.events().empty());
    EXPECT_TRUE(playFrame().isHeld(ACTION_JUMP));
    windowProc(padEvent(Event::padUp, 7, platform::PAD_A));
    EXPECT_FALSE(playFrame().isHeld(ACTION_JUMP));
    windowProc(padEvent(Event::padRemoved, 7, 0));
}

TEST_F(Router, EscapeIsThePagesWayBackPlaysPauseAndNothingInTheConsole) {
    game.page = PAGE_OPTIONS;
    press(VK_ESCAPE, 0x01, 0x1B);
    release(VK_ESCAPE, 0x01);
    EXPECT_EQ(playFrame().presses[ACTION_PAUSE], 0);
    framesUntilTaken();
    EXPECT_EQ(game.page, PAGE_MAIN);
    console.open();
    game.page = PAGE_OPTIONS;
    press(VK_ESCAPE, 0x01, 0x1B);
    framesUntilTaken();
    EXPECT_EQ(game.page, PAGE_OPTIONS) << "the console has the keyboard";
    EXPECT_EQ(playFrame().presses[ACTION_PAUSE], 0);
    EXPECT_STREQ(console.lines[0], "");
    console.close();
    game.state = GAME;
    press(VK_ESCAPE, 0x01, 0x1B);
    press(VK_ESCAPE, 0x01, 0x1B, true);
    EXPECT_EQ(playFrame().presses[ACTION_PAUSE], 1);
}

TEST_F(Router, KeysOfAPageThatWentAreDroppedNotHandedToTheNextOne) {
    // Enter on "Continue", then Down before the next frame: the game goes
    // on, and the pause page shown later does not get the Down.
    game.page = PAGE_PAUSED;
    enter();
    press(VK_DOWN, 0x50);
    stepPage();
    EXPECT_EQ(game.state, GAME);
    EXPECT_EQ(menuSystem.events().size(), 1);
    stepPage(); // a frame of play
    EXPECT_TRUE(menuSystem.events().empty());
    game.state = MENU;
    frame();
    EXPECT_EQ(menuSystem.menus[PAGE_PAUSED].highlighted, 0);
}

// Text no key typed goes to whoever has the typing now: the console, open
// over any page, or the name field; elsewhere it is nobody's.
TEST_F(Router, TextThatNoKeyTypedGoesToWhoeverHasTheTyping) {
    game.page = PAGE_NAME;
    console.open();
    typeWithoutKey('x'); // before any key went down at all
    EXPECT_TRUE(menuSystem.events().empty()) << "the console has the keyboard";
    ASSERT_EQ(console.typedEvents().size(), 1);
    EXPECT_EQ(console.typedEvents().front().keyCode(), (uint32_t)VK_PACKET);
    typeWithoutKey(0x142); // carried whole
    ASSERT_EQ(console.typedEvents().size(), 2);
    EXPECT_EQ(console.typedEvents().at(1).ch, 0x142u);
    typeWithoutKey('\r'); // a control character without its key types nothing
    EXPECT_EQ(console.typedEvents().size(), 2);
    framesUntilTaken();
    EXPECT_STREQ(console.lines[0], "x") << "no font here: the letter beyond ASCII stays out";
    EXPECT_STREQ(menuSystem.playerName(), "player");
    // The console closed: the name field has the typing, also right after a
    // key of its own typed there.
    console.close();
    typeFast("1");
    typeWithoutKey('y');
    framesUntilTaken();
    EXPECT_STREQ(menuSystem.playerName(), "player1y");
    EXPECT_STREQ(console.lines[0], "x");
    const PlayInput typed = playFrame();
    EXPECT_EQ(typed.presses[ACTION_SHOTGUN], 0) << "the 1 was typed";
    // A page with no field: nobody's, neither the page's nor play's.
    game.page = PAGE_MAIN;
    typeWithoutKey('z');
    typeWithoutKey('w');
    EXPECT_TRUE(menuSystem.events().empty());
    EXPECT_TRUE(console.typedEvents().empty());
    const PlayInput in = playFrame();
    EXPECT_FALSE(in.active(ACTION_FORWARD));
    // In play with the console open the console has it.
    game.state = GAME;
    console.open();
    typeWithoutKey('q');
    framesUntilTaken();
    EXPECT_STREQ(console.lines[0], "xq");
}
