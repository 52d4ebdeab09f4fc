// The window procedure driven by the platform's plain event records: what
// reaches the page, the console, the bindings and the frame's input, the wait
// of the Controls page, typing, the focus, the pads, and the frame's own
// steps. Who owns which event is tested whole in router_test.cpp.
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
#include "game/Player.h"
#include "ui/Menu.h"

#include <gtest/gtest.h>

namespace {

using platform::Event;

// Fields not named here keep the defaults of Event. The extended flag is not a parameter, so a
// test that needs it sets it on the returned record, as the keypad Enter case does.
Event key(Event::Type type, uint32_t vk, uint32_t scan = 0, bool repeat = false) {
    Event e;
    e.type = type;
    e.vk = vk;
    e.scan = scan;
    e.repeat = repeat;
    return e;
}
Event down(uint32_t vk, bool repeat = false) {
    return key(Event::keyDown, vk, 0, repeat);
}
Event up(uint32_t vk) {
    return key(Event::keyUp, vk);
}
Event mouse(Event::Type type, int button) {
    Event e;
    e.type = type;
    e.button = button;
    return e;
}
Event padEvent(Event::Type type, int pad, int button = 0) {
    Event e;
    e.type = type;
    e.pad = pad;
    e.button = button;
    return e;
}

// The objects driven here are globals, so both SetUp and TearDown put them back. A test sends
// records through windowProc and then looks where they landed: frame() for play, pageGot() for the
// menus, consoleGot() for the console. Every test starts in play with input on; one that needs a
// page sets game.state to MENU itself.
class WindowInput : public ::testing::Test {
  protected:
    void SetUp() override {
        bindings.setDefaults();
        inputFeed.reset();
        inputRouter.reset();
        menuSystem.dropEvents();
        console.reset();
        playInput = PlayInput{};
        input = 1;
        focusPause = 1;
        game.state = GAME;
        game.page = PAGE_MAIN;
        cancelScreenshot();
    }
    void TearDown() override {
        bindings.setDefaults();
        inputFeed.reset();
        inputRouter.reset();
        menuSystem.dropEvents();
        console.reset();
        game.state = GAME;
        input = 1;
        focusPause = 1;
        cancelScreenshot();
    }
    // Taking a frame uses up its presses, so the next call counts only what came in between. A
    // held key stays held over frames until its release or a loss of focus. The two zeros leave
    // the pointer's motion out.
    static PlayInput frame() {
        PlayInput in;
        inputFeed.takeFrame(in, 0, 0);
        return in;
    }
    // Events the page shown and the console were handed, dropped after counting.
    static int pageGot() {
        const int n = menuSystem.events().size();
        menuSystem.dropEvents();
        return n;
    }
    // Unlike pageGot(), this leaves the events where they are, so a second call counts them again.
    static int consoleGot() { return console.typedEvents().size(); }
};

} // namespace

TEST_F(WindowInput, KeysReachTheBindingsOnceAndThePagesArrowsRepeat) {
    windowProc(down('W'));
    windowProc(down('W', true)); // the keyboard's own repeat
    windowProc(down('W', true));
    PlayInput in = frame();
    EXPECT_TRUE(in.isHeld(ACTION_FORWARD));
    // Three key-down records came in, two of them marked as repeats: the action is held throughout
    // but pressed once.
    EXPECT_EQ(in.presses[ACTION_FORWARD], 1) << "a repeat is no press";
    EXPECT_EQ(pageGot(), 0) << "in play the keys are play's";
    windowProc(up('W'));
    EXPECT_FALSE(frame().isHeld(ACTION_FORWARD));
    // Keypad Enter is a key of its own.
    Event kp = down(VK_RETURN);
    // Both Enter keys send VK_RETURN and only the extended flag tells them apart. Just the keypad
    // one is bound to the jump here, so the two records sent below must give one press, not two.
    kp.extended = true;
    bindings.bindAction(KEY_KP_ENTER, ACTION_JUMP);
    windowProc(kp);
    windowProc(down(VK_RETURN));
    in = frame();
    EXPECT_EQ(in.presses[ACTION_JUMP], 1);
    // On a page the menus' arrows repeat as ever.
    game.state = MENU;
    windowProc(down(VK_DOWN));
    windowProc(down(VK_DOWN, true));
    windowProc(down(VK_DOWN, true));
    // One press and two repeats all arrive, the opposite of play, where repeats are dropped.
    EXPECT_EQ(pageGot(), 3);
    EXPECT_FALSE(frame().active(ACTION_BACK)) << "the page's, not play's";
}

TEST_F(WindowInput, EscapeAlwaysPausesAndItsRepeatsGoNowhere) {
    // With no binding left, the pause can only come from Escape's fixed meaning, so a player
    // cannot unbind the way out.
    bindings.unbindAll();
    windowProc(down(VK_ESCAPE));
    windowProc(down(VK_ESCAPE, true));
    windowProc(down(VK_ESCAPE, true));
    EXPECT_EQ(frame().presses[ACTION_PAUSE], 1);
    // On a page it is the page's way back, once.
    game.state = MENU;
    windowProc(down(VK_ESCAPE));
    windowProc(down(VK_ESCAPE, true));
    EXPECT_EQ(pageGot(), 1) << "repeats would go back and forth between play and the pause";
    // The frame taken above used up the first pause, so a press counted here could only come from
    // the Escape sent on the page.
    EXPECT_EQ(frame().presses[ACTION_PAUSE], 0);
}

TEST_F(WindowInput, WhileTheConsoleIsOpenTypingBindsNothing) {
    console.open();
    windowProc(down('W'));
    windowProc(down('1'));
    windowProc(down(VK_F12));
    windowProc(mouse(Event::mouseDown, 1));
    const PlayInput in = frame();
    EXPECT_FALSE(in.active(ACTION_FORWARD));
    EXPECT_FALSE(in.active(ACTION_SHOTGUN));
    EXPECT_EQ(in.presses[ACTION_SCREENSHOT], 1) << "F12 types nothing";
    EXPECT_TRUE(in.isHeld(ACTION_FIRE)) << "the player fires with the console shown, as ever";
    // Of the four events only W and 1 are counted: F12 went to the screenshot and the mouse button
    // to the fire action.
    EXPECT_EQ(consoleGot(), 2) << "the console has its keys";
}

TEST_F(WindowInput, TheWaitOfTheControlsPageTakesTheNextKeyAndNothingElseDoes) {
    // The key is compared only when the result is Capture::key; KEY_NONE in the other rows just
    // fills the field. Codes count up from the first of their kind: E is four after A, mouse
    // button 3 is two after button 1, and VK_F1 + 4 is F5.
    struct Case {
        Event event;
        InputFeed::Capture result;
        int key;
    } cases[] = {
        {down('E'), InputFeed::Capture::key, KEY_A + 4},
        {down(VK_ESCAPE), InputFeed::Capture::cancelled, KEY_NONE},
        {key(Event::keyDown, VK_DELETE), InputFeed::Capture::cleared, KEY_NONE},
        {mouse(Event::mouseDown, 3), InputFeed::Capture::key, KEY_MOUSE1 + 2},
        {down(VK_F1 + 4), InputFeed::Capture::key, KEY_F1 + 4},
    };
    for (const Case& c : cases) {
        // A wait ends with the key it takes, so each case begins its own.
        inputFeed.beginCapture();
        windowProc(down('Q', true)); // a repeat is not the key that was asked for
        windowProc(down(VK_OEM_3));  // the console key has no name: still waiting
        EXPECT_TRUE(inputFeed.capturing());
        windowProc(c.event);
        int k = -1;
        EXPECT_EQ(inputFeed.takeCapture(k), c.result);
        if (c.result == InputFeed::Capture::key) {
            EXPECT_EQ(k, c.key);
        }
        EXPECT_EQ(pageGot(), 0) << "the menus see none of it";
        EXPECT_EQ(consoleGot(), 0);
        // Every action is looked at, not just the one bound to the key: a key taken for binding
        // must not act in play as well, Escape's pause included.
        const PlayInput in = frame();
        for (uint8_t p : in.presses)
            EXPECT_EQ(p, 0);
    }
    // A wheel notch is taken too.
    inputFeed.beginCapture();
    Event wheel;
    wheel.type = Event::wheel;
    wheel.notches = -1;
    windowProc(wheel);
    int k = -1;
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::key);
    // A negative notch count is a turn downwards, and it is named like a key so that it can be
    // bound.
    EXPECT_EQ(k, KEY_MWHEELDOWN);
    EXPECT_EQ(console.pendingWheel(), 0) << "nor does the console scroll";
}

TEST_F(WindowInput, LosingTheFocusLetsGoOfEverythingAndPausesWhenAsked) {
    // The setting doubles as the expected number of pause presses: 1 gives one, 0 gives none. The
    // keys must be let go in both rounds.
    for (const int pauses : {1, 0}) {
        focusPause = pauses;
        windowProc(down('W'));
        windowProc(mouse(Event::mouseDown, 1));
        // This takes the presses of W and the button, so the frame after the focus is lost shows
        // only what the loss itself did.
        frame();
        Event lost;
        lost.type = Event::focus;
        lost.active = 0;
        windowProc(lost);
        const PlayInput in = frame();
        EXPECT_FALSE(in.isHeld(ACTION_FORWARD));
        EXPECT_FALSE(in.isHeld(ACTION_FIRE));
        EXPECT_EQ(in.presses[ACTION_PAUSE], pauses);
        EXPECT_TRUE(windowActive) << "frames go on: the game must show its pause page";
    }
}

TEST_F(WindowInput, PadsDriveTheMenusAndTheGameAndPauseWhenTheyGo) {
    windowProc(padEvent(Event::padAdded, 11));
    game.state = MENU;
    windowProc(padEvent(Event::padDown, 11, platform::PAD_A));
    windowProc(padEvent(Event::padUp, 11, platform::PAD_A));
    windowProc(padEvent(Event::padDown, 11, platform::PAD_DOWN));
    windowProc(padEvent(Event::padDown, 11, platform::PAD_B));
    windowProc(padEvent(Event::padDown, 11, platform::PAD_START));
    // This refers to the menus' own list, so it has to be read before dropEvents() further down.
    // Five button records were sent and four are expected, because the release of A is not passed
    // on. The ASSERT keeps the loop from reading past a shorter list.
    const InputEvents& got = menuSystem.events();
    ASSERT_EQ(got.size(), 4);
    const int buttons[] = {platform::PAD_A, platform::PAD_DOWN, platform::PAD_B,
                           platform::PAD_START};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.at(i).kind, InputEvent::padButton);
        EXPECT_EQ(got.at(i).button, buttons[i]);
    }
    const PlayInput onPage = frame();
    EXPECT_FALSE(onPage.active(ACTION_JUMP)) << "the A that chose is no jump";
    EXPECT_FALSE(onPage.active(ACTION_PAUSE));
    // The four events are dropped first, so the count after PAD_X covers that button alone.
    menuSystem.dropEvents();
    game.state = GAME;
    windowProc(padEvent(Event::padDown, 11, platform::PAD_X));
    EXPECT_EQ(pageGot(), 0) << "in play the pad is play's";
    // With all input off the pad does nothing either; its going still pauses.
    input = 0;
    windowProc(padEvent(Event::padDown, 11, platform::PAD_RB));
    EXPECT_FALSE(frame().active(ACTION_MACHINEGUN));
    // Input is still 0 here: the removal goes round that switch, or a game would run on with
    // nobody in control.
    windowProc(padEvent(Event::padRemoved, 11));
    EXPECT_EQ(frame().presses[ACTION_PAUSE], 1);
    EXPECT_EQ(inputFeed.padsConnected(), 0);
}

TEST_F(WindowInput, TheFramesInputRunsBoundLinesAndAsksForTheScreenshot) {
    char reply[Bindings::replySize];
    bindings.bindCommand("f7 \"set level 12\"", reply, sizeof reply);
    // The level starts at 0, so 12 can only come from the bound line having run. VK_F1 + 6 is F7,
    // the key bound above.
    player.level = 0;
    windowProc(down(VK_F1 + 6));
    windowProc(up(VK_F1 + 6));
    windowProc(down(VK_F12));
    // Unlike frame(), this fills the global playInput and also acts on it: bound lines run and the
    // screenshot is asked for.
    takePlayInput();
    EXPECT_EQ(player.level, 12);
    EXPECT_TRUE(screenshotRequested());
    EXPECT_EQ(playInput.presses[ACTION_SCREENSHOT], 1);
    takePlayInput();
    EXPECT_EQ(playInput.presses[ACTION_SCREENSHOT], 0) << "taken once";
    // The pointer's motion since the last frame, measured from the anchor.
    game.cursorAnchor = {512, 384};
    // The motion is the position less the anchor: 520 - 512 = 8 and 380 - 384 = -4. Taking it puts
    // the pointer back, otherwise the next frame would report the same 8 again.
    platform::setCursorPos(520, 380); // as if the pointer had moved there
    takePlayInput();
    EXPECT_EQ(playInput.lookX, 8);
    EXPECT_EQ(playInput.lookY, -4);
    takePlayInput();
    EXPECT_EQ(playInput.lookX, 0) << "and back to the anchor";
    // The fixture does not reset the player, so the level set by the key's line is undone here.
    player = Player();
    cancelScreenshot();
}
