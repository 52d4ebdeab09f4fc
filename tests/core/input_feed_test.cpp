// The frame's input as the devices feed it: held and pressed actions, quick
// taps, the wait of the Controls page, the wheel, and the pads' buttons,
// triggers and sticks. What reaches the feed at all is the router's
// (tests/app/router_test.cpp).
#include "core/Bindings.h"
#include "core/Input.h"
#include "core/PlayInput.h"
#include "core/platform/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class Feed : public testing::Test {
  protected:
    void SetUp() override {
        bindings.setDefaults();
        inputFeed.reset();
    }
    void TearDown() override {
        bindings.setDefaults();
        inputFeed.reset();
    }
    static PlayInput frame(int lookX = 0, int lookY = 0) {
        PlayInput in;
        inputFeed.takeFrame(in, lookX, lookY);
        return in;
    }
    static int key(const char* name) { return keyByName(name); }
};

using platform::PAD_A;
using platform::PAD_LEFT_X;
using platform::PAD_LEFT_Y;
using platform::PAD_RIGHT_X;
using platform::PAD_RIGHT_Y;
using platform::PAD_START;
using platform::PAD_TRIGGER_R;

} // namespace

TEST_F(Feed, AHeldKeyIsHeldEveryFrameAndPressedInTheFirst) {
    inputFeed.press(key("w"));
    PlayInput in = frame();
    EXPECT_TRUE(in.isHeld(ACTION_FORWARD));
    EXPECT_EQ(in.presses[ACTION_FORWARD], 1);
    in = frame();
    EXPECT_TRUE(in.isHeld(ACTION_FORWARD));
    EXPECT_EQ(in.presses[ACTION_FORWARD], 0);
    inputFeed.release(key("w"));
    in = frame();
    EXPECT_FALSE(in.active(ACTION_FORWARD));
}

TEST_F(Feed, AQuickTapBetweenTwoFramesIsStillOnePress) {
    struct Case {
        const char* key;
        int action;
    } cases[] = {{"1", ACTION_SHOTGUN},   {"2", ACTION_MACHINEGUN}, {"space", ACTION_JUMP},
                 {"mouse1", ACTION_FIRE}, {"f1", ACTION_HELP},      {"f12", ACTION_SCREENSHOT}};
    for (const Case& c : cases) {
        inputFeed.press(key(c.key));
        inputFeed.release(key(c.key));
        const PlayInput in = frame();
        EXPECT_FALSE(in.isHeld(c.action)) << c.key;
        EXPECT_EQ(in.presses[c.action], 1) << c.key;
        EXPECT_TRUE(in.active(c.action)) << c.key;
        EXPECT_FALSE(frame().active(c.action)) << "counted once: " << c.key;
    }
    // Three taps in one frame count three.
    for (int i = 0; i < 3; ++i) {
        inputFeed.press(key("mouse1"));
        inputFeed.release(key("mouse1"));
    }
    EXPECT_EQ(frame().presses[ACTION_FIRE], 3);
    // and a flood stops at what the record holds.
    for (int i = 0; i < 300; ++i)
        inputFeed.pressAction(ACTION_PAUSE);
    EXPECT_EQ(frame().presses[ACTION_PAUSE], 255);
}

TEST_F(Feed, TwoKeysOfOneActionHoldItUntilBothAreUp) {
    inputFeed.press(key("w"));
    inputFeed.press(key("up"));
    inputFeed.release(key("w"));
    EXPECT_TRUE(frame().isHeld(ACTION_FORWARD));
    inputFeed.release(key("up"));
    EXPECT_FALSE(frame().isHeld(ACTION_FORWARD));
}

TEST_F(Feed, ConsoleLinesOfKeysWaitForTheFrameInOrder) {
    char reply[Bindings::replySize];
    bindings.bindCommand("f5 \"set draw 0\"", reply, sizeof reply);
    bindings.bindCommand("f6 \"time\"", reply, sizeof reply);
    inputFeed.press(key("f5"));
    inputFeed.release(key("f5"));
    inputFeed.press(key("f6"));
    inputFeed.press(key("f5"));
    char line[InputFeed::lineBytes];
    ASSERT_TRUE(inputFeed.takeLine(line, sizeof line));
    EXPECT_STREQ(line, "set draw 0");
    ASSERT_TRUE(inputFeed.takeLine(line, sizeof line));
    EXPECT_STREQ(line, "time");
    ASSERT_TRUE(inputFeed.takeLine(line, sizeof line));
    EXPECT_STREQ(line, "set draw 0");
    EXPECT_FALSE(inputFeed.takeLine(line, sizeof line));
    // A line is no action: nothing is held or pressed by it.
    const PlayInput in = frame();
    EXPECT_EQ(in.held, 0u);
    for (uint8_t p : in.presses)
        EXPECT_EQ(p, 0);
    // A flood of presses keeps the first lines.
    for (int i = 0; i < 40; ++i)
        inputFeed.press(key("f6"));
    int taken = 0;
    while (inputFeed.takeLine(line, sizeof line))
        ++taken;
    EXPECT_EQ(taken, InputFeed::lineSlots);
}

TEST_F(Feed, EveryWheelNotchIsAPress) {
    char reply[Bindings::replySize];
    bindings.bindCommand("mwheelup machinegun", reply, sizeof reply);
    bindings.bindCommand("mwheeldown shotgun", reply, sizeof reply);
    inputFeed.wheel(2);
    inputFeed.wheel(-1);
    PlayInput in = frame();
    EXPECT_EQ(in.presses[ACTION_MACHINEGUN], 2);
    EXPECT_EQ(in.presses[ACTION_SHOTGUN], 1);
    EXPECT_FALSE(in.isHeld(ACTION_MACHINEGUN));
    inputFeed.wheel(0);
    EXPECT_EQ(frame().held, 0u);
}

TEST_F(Feed, TheWaitOfTheControlsPageTakesOneKey) {
    int k = 0;
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::none);
    inputFeed.beginCapture();
    EXPECT_TRUE(inputFeed.capturing());
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::waiting);
    inputFeed.capture(KEY_NONE); // a key no name stands for: still waiting
    EXPECT_TRUE(inputFeed.capturing());
    inputFeed.capture(key("e"));
    inputFeed.capture(key("r")); // too late
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::key);
    EXPECT_EQ(k, key("e"));
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::none) << "told once";

    inputFeed.beginCapture();
    inputFeed.cancelCapture();
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::cancelled);
    inputFeed.beginCapture();
    inputFeed.clearCapture();
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::cleared);

    // A pad button is taken too, and does not act as it would in play.
    inputFeed.padAdded(7);
    inputFeed.beginCapture();
    inputFeed.padButton(7, PAD_A, true);
    EXPECT_EQ(inputFeed.takeCapture(k), InputFeed::Capture::key);
    EXPECT_EQ(k, KEY_PAD_A);
    EXPECT_FALSE(frame().active(ACTION_JUMP));
}

TEST_F(Feed, PadButtonsAndTriggersGoThroughTheBindings) {
    inputFeed.padAdded(3);
    inputFeed.padButton(3, PAD_A, true);
    PlayInput in = frame();
    EXPECT_TRUE(in.isHeld(ACTION_JUMP));
    EXPECT_EQ(in.presses[ACTION_JUMP], 1);
    inputFeed.padButton(3, PAD_A, false);
    EXPECT_FALSE(frame().active(ACTION_JUMP));

    // The trigger is a button from half way down until it is back under 30 %.
    struct Step {
        int value;
        bool held;
        int presses;
    } steps[] = {{10000, false, 0}, {16384, true, 1}, {12000, true, 0},
                 {9000, false, 0},  {20000, true, 1}, {0, false, 0}};
    for (const Step& s : steps) {
        inputFeed.padAxis(3, PAD_TRIGGER_R, s.value);
        in = frame();
        EXPECT_EQ(in.isHeld(ACTION_FIRE), s.held) << s.value;
        EXPECT_EQ(in.presses[ACTION_FIRE], s.presses) << s.value;
    }
    // Events of a pad never added are not the game's.
    inputFeed.padButton(99, PAD_A, true);
    EXPECT_FALSE(frame().active(ACTION_JUMP));
}

TEST_F(Feed, SticksHaveARadialDeadZoneAndSeveralPadsActAsOne) {
    inputFeed.padAdded(1);
    struct Case {
        int x, y;
        float moveX, moveY; // expected, forward positive
    } cases[] = {
        {0, 0, 0, 0},
        {7000, 0, 0, 0},     // inside the dead zone
        {5500, -5500, 0, 0}, // inside it on the diagonal too
        {32767, 0, 1, 0},    // full tilt right
        {0, -32767, 0, 1},   // full tilt forward (the stick's up)
        {0, 32767, 0, -1},
        {-32768, 0, -1, 0},
        {32767, -32767, 0.7071068f, 0.7071068f}, // a corner is no faster
    };
    for (const Case& c : cases) {
        inputFeed.padAxis(1, PAD_LEFT_X, c.x);
        inputFeed.padAxis(1, PAD_LEFT_Y, c.y);
        const PlayInput in = frame();
        EXPECT_NEAR(in.moveX, c.moveX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(in.moveY, c.moveY, 1e-5f) << c.x << "," << c.y;
    }
    // Half way out of the dead zone is half the speed, in its direction.
    const float half = InputFeed::moveDeadZone + (1.0f - InputFeed::moveDeadZone) * 0.5f;
    inputFeed.padAxis(1, PAD_LEFT_X, (int)std::lround(half * 32767.0f));
    inputFeed.padAxis(1, PAD_LEFT_Y, 0);
    EXPECT_NEAR(frame().moveX, 0.5f, 1e-3f);

    inputFeed.padAxis(1, PAD_RIGHT_X, 32767);
    inputFeed.padAxis(1, PAD_RIGHT_Y, 0);
    inputFeed.padAdded(2);
    inputFeed.padAxis(2, PAD_RIGHT_X, 0);
    inputFeed.padAxis(2, PAD_RIGHT_Y, 32767);
    PlayInput in = frame();
    EXPECT_NEAR(std::hypot(in.turnX, in.turnY), 1.0f, 1e-5f) << "two pads: no more than one";
    EXPECT_NEAR(in.turnX, in.turnY, 1e-5f);

    // A pad that goes lets go of everything it held, and the game pauses.
    inputFeed.padButton(2, PAD_START, true);
    in = frame();
    EXPECT_EQ(in.presses[ACTION_PAUSE], 1);
    inputFeed.padRemoved(2);
    in = frame();
    EXPECT_EQ(in.presses[ACTION_PAUSE], 1) << "the pause of a pad lost";
    EXPECT_FALSE(in.isHeld(ACTION_PAUSE));
    EXPECT_NEAR(in.turnX, 1.0f, 1e-5f) << "the other pad still looks";
    EXPECT_NEAR(in.turnY, 0.0f, 1e-5f);
    EXPECT_EQ(inputFeed.padsConnected(), 1);
}

TEST_F(Feed, TheLeftStickStepsThroughMenusOncePerPush) {
    inputFeed.padAdded(4);
    // Each push stands for the D-pad's button of its direction.
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_Y, 20000), platform::PAD_DOWN);
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_Y, 30000), -1) << "held there: one step";
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_Y, 12000), -1);
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_Y, 20000), -1) << "not back under 30 % yet";
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_Y, 2000), -1);
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_Y, -25000), platform::PAD_UP);
    EXPECT_EQ(inputFeed.padAxis(4, PAD_LEFT_X, 30000), platform::PAD_RIGHT);
    EXPECT_EQ(inputFeed.padAxis(4, PAD_RIGHT_X, 30000), -1) << "the right stick steps nothing";
}

TEST_F(Feed, ButtonsHeldOverIntoPlayActOnlyWhenPressedAgain) {
    inputFeed.padAdded(5);
    inputFeed.padButton(5, PAD_A, true);
    frame();
    inputFeed.holdOverPadButtons();
    EXPECT_FALSE(frame().isHeld(ACTION_JUMP));
    inputFeed.padButton(5, PAD_A, false);
    inputFeed.padButton(5, PAD_A, true);
    EXPECT_TRUE(frame().isHeld(ACTION_JUMP));
    // Losing the focus lets go of keys and mouse buttons.
    inputFeed.press(key("w"));
    inputFeed.press(key("mouse1"));
    inputFeed.releaseAll();
    const PlayInput in = frame();
    EXPECT_FALSE(in.isHeld(ACTION_FORWARD));
    EXPECT_FALSE(in.isHeld(ACTION_FIRE));
}

TEST_F(Feed, TheMouseMotionIsHandedOnAsItCame) {
    const PlayInput in = frame(-17, 4);
    EXPECT_EQ(in.lookX, -17);
    EXPECT_EQ(in.lookY, 4);
    // The record is the plain one a demo keeps.
    unsigned char bytes[sizeof(PlayInput)];
    std::memcpy(bytes, &in, sizeof in);
    PlayInput copy;
    std::memcpy(&copy, bytes, sizeof copy);
    EXPECT_EQ(copy.lookX, -17);
    EXPECT_EQ(sizeof(PlayInput), 40u);
}
