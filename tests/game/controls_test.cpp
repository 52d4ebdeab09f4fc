// The rules read the frame's input: the left stick walks, the right one
// looks, taps act like presses, the pause and help act on a press, the
// mouse may be inverted.
#include "GameFixture.h"

#include <cmath>

namespace {

class Controls : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        game.newGame();
        game.state = GAME;
        standInCentre();
    }
    void TearDown() override {
        mouseInvert = 0;
        padInvert = 0;
        padLookSpeed = 180;
        GameRules::TearDown();
    }
    static float travelled(const Vec3& from) {
        return std::hypot(player.position.x - from.x, player.position.z - from.z);
    }
};

struct StickCase {
    const char* name;
    float moveX, moveY;
    float pitch;
    float share; // of the walking speed
    float dirX, dirZ;
};

class LeftStick : public Controls, public ::testing::WithParamInterface<StickCase> {};

TEST_P(LeftStick, WalksAtItsTiltUpToTheWalkingSpeed) {
    const StickCase& c = GetParam();
    standInCentre(0.0f, c.pitch);
    playInput.moveX = c.moveX;
    playInput.moveY = c.moveY;
    const Vec3 start = player.position;
    setFrameDelta(0.05);
    game.playerInput();
    const float dt = frameTimer.delta();
    EXPECT_NEAR(travelled(start), walkSpeed * c.share * dt, 1e-5f);
    if (c.share == 0.0f) return;
    EXPECT_NEAR((player.position.x - start.x) / travelled(start), c.dirX, 1e-4f);
    EXPECT_NEAR((player.position.z - start.z) / travelled(start), c.dirZ, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Tilts, LeftStick,
    ::testing::Values(StickCase{"forward", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},
                      StickCase{"half_forward", 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f},
                      StickCase{"back", 0.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f},
                      StickCase{"right", 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
                      StickCase{"diagonal", 0.6f, 0.8f, 0.0f, 1.0f, 0.8f, 0.6f},
                      // Looking down steeply does not slow the stick's walk.
                      StickCase{"looking_down", 0.0f, 1.0f, 1.2f, 1.0f, 1.0f, 0.0f},
                      StickCase{"centred", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controls, KeysWinOverTheStickAndTheConsoleStopsBoth) {
    playInput.moveX = 1.0f; // the stick says right
    holdKey('W');           // the key says forward
    const Vec3 start = player.position;
    setFrameDelta(0.05);
    game.playerInput();
    EXPECT_NEAR(player.position.x - start.x, walkSpeed * frameTimer.delta(), 1e-5f);
    EXPECT_NEAR(player.position.z, start.z, 1e-6f);

    console.open();
    const Vec3 before = player.position;
    game.playerInput();
    EXPECT_FLOAT_EQ(player.position.x, before.x);
    EXPECT_FLOAT_EQ(player.position.z, before.z);
}

TEST_F(Controls, TheRightStickTurnsAtTheLookSpeedWithAGentleMiddle) {
    struct Case {
        float turnX, turnY;
        int invert;
        float yawBy, pitchBy; // per second at 180 degrees a second
    } cases[] = {
        {1.0f, 0.0f, 0, 3.1415927f, 0.0f},
        {0.5f, 0.0f, 0, 3.1415927f * 0.25f, 0.0f}, // half the tilt: a quarter of the speed
        {0.0f, 1.0f, 0, 0.0f, 3.1415927f},         // the stick's down looks down
        {0.0f, 1.0f, 1, 0.0f, -3.1415927f},        // inverted
        {-0.6f, 0.8f, 0, -0.6f * 3.1415927f, 0.8f * 3.1415927f},
    };
    for (const Case& c : cases) {
        standInCentre();
        padInvert = c.invert;
        playInput.turnX = c.turnX;
        playInput.turnY = c.turnY;
        setFrameDelta(0.1);
        game.padLook();
        const float dt = frameTimer.delta();
        EXPECT_NEAR(player.yaw, c.yawBy * dt, 1e-4f) << c.turnX << "," << c.turnY;
        EXPECT_NEAR(player.pitch, c.pitchBy * dt, 1e-4f) << c.turnX << "," << c.turnY;
    }
    // Off with all input off; the pitch still stops short of straight down.
    standInCentre();
    playInput.turnX = 0.0f;
    playInput.turnY = 1.0f;
    input = 0;
    game.padLook();
    EXPECT_FLOAT_EQ(player.pitch, 0.0f);
    input = 1;
    setFrameDelta(2.0);
    game.padLook();
    EXPECT_FLOAT_EQ(player.pitch, 1.4707963f);
}

TEST_F(Controls, TheMouseMayBeInverted) {
    mouseSensitivity = 1000;
    playInput.lookY = 100; // the pointer moved down
    game.mouseLook();
    EXPECT_NEAR(player.pitch, 0.1f, 1e-6f) << "looks down";
    standInCentre();
    mouseInvert = 1;
    game.mouseLook();
    EXPECT_NEAR(player.pitch, -0.1f, 1e-6f) << "inverted: looks up";
}

TEST_F(Controls, QuickTapsAct) {
    // Pressed and let go between two frames: only the press is left to see.
    struct Case {
        int action;
        std::function<bool()> done;
    } cases[] = {
        {ACTION_SHOTGUN, [] { return player.weapon == SHOTGUN; }},
        {ACTION_JUMP, [] { return player.jumping == 1; }},
        {ACTION_PAUSE, [] { return game.state == MENU && game.page == PAGE_PAUSED; }},
        {ACTION_HELP, [] { return game.state == MENU && game.page == PAGE_GAME_HELP; }},
    };
    for (const Case& c : cases) {
        SetUp();
        playInput.presses[c.action] = 1;
        game.readInput();
        EXPECT_TRUE(c.done()) << actionName(c.action);
    }
}

TEST_F(Controls, PauseAndHelpActOnAPressNotWhileHeld) {
    playInput.held = (1u << ACTION_PAUSE) | (1u << ACTION_HELP);
    game.update();
    EXPECT_EQ(game.state, GAME) << "held since before: the Escape that chose Continue";
    game.state = MENU;
    game.page = PAGE_MAIN;
    game.update();
    EXPECT_EQ(game.page, PAGE_MAIN) << "no menu help for a held F1 either";
    playInput.presses[ACTION_HELP] = 1;
    game.update();
    EXPECT_EQ(game.page, PAGE_MENU_HELP);
}

struct FirstShotCase {
    const char* name;
    double before;  // the frame the press came after
    double first;   // the frame that sees the press
    bool held;      // still held in it
    int shotsFirst; // in that frame
};

class FirstShot : public Controls, public ::testing::WithParamInterface<FirstShotCase> {};

TEST_P(FirstShot, AClickFiresItsFirstShotEvenIfNoFrameSawItHeld) {
    const FirstShotCase& c = GetParam();
    player.ammo = 100;
    setFrameDelta(c.before);
    game.update(); // a frame, as the press came after it
    ballList.count = 0;
    setFrameDelta(c.first);
    playInput.presses[ACTION_FIRE] = 1;
    if (c.held) playInput.held |= 1u << ACTION_FIRE;
    game.readInput();
    EXPECT_EQ(100 - player.ammo, c.shotsFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FirstShot,
    ::testing::Values(
        // Held: the first shot follows the press as it always did, in the
        // first frame if it is longer than the one before, else in the next.
        FirstShotCase{"held_longer_frame", 1.0 / 60.0, 1.0 / 30.0, true, 1},
        FirstShotCase{"held_shorter_frame", 1.0 / 30.0, 1.0 / 60.0, true, 0},
        // A tap: the shot leaves in the frame that sees it, whatever the frames.
        FirstShotCase{"tap_shorter_frame", 1.0 / 30.0, 1.0 / 60.0, false, 1},
        FirstShotCase{"tap_steady_frames", 1.0 / 60.0, 1.0 / 60.0, false, 1},
        FirstShotCase{"tap_long_frame", 1.0 / 60.0, 0.5, false, 4}), // 1 - 7/60 + 3.5
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
