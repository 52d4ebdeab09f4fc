// SPDX-License-Identifier: GPL-2.0-or-later
// Walking, strafing, the walking limit, jumps and mouse look.
#include "GameFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/platform/Platform.h"
#include "sim/WorldScale.h"

namespace {

// Puts the player into a running game at the centre of the world, so that a test has little more
// to do than hold keys, set a frame length and call playerInput() or mouseLook(). Results are
// compared with values worked out by hand from the walking speed, the jump parabola or the pixel
// count. setFrameDelta() has to come before the input call, because the step is as long as the
// frame timer says.
class Movement : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        game.newGame();
        game.state = GAME;
        // Last, so that the pose set here is the one a test starts from, whatever the calls above
        // did to the player.
        standInCentre();
    }

    // Compared with position.length(), the distance from the origin in three dimensions, so the
    // eye height counts towards the limit too.
    static float walkingLimit() { return worldSize - S(15.0f); }
    static float horizontalDistance(const Vec3& a, const Vec3& b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
};

// The keys are held together for one frame at the given view angles in radians. An expected
// direction of 0, 0 sends the test down its standing-still branch.
struct WalkCase {
    const char* name;
    std::vector<unsigned> keys;
    float yaw;
    float pitch;
    float dirX; // expected unit direction; both 0 = standing still
    float dirZ;
};

class Walking : public Movement, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walking, KeysMoveAtWalkSpeedInTheirDirection) {
    const WalkCase& c = GetParam();
    standInCentre(c.yaw, c.pitch);
    for (unsigned k : c.keys)
        holdKey(k);
    const Vec3 start = player.position;
    setFrameDelta(0.05);
    game.playerInput();
    // Read back from the timer, so the expected distance uses the step the game sees and not the
    // literal 0.05.
    const float dt = frameTimer.delta();
    const float dx = player.position.x - start.x;
    const float dz = player.position.z - start.z;
    EXPECT_FLOAT_EQ(player.position.y, start.y);
    // Leaves before the divisions below, which would be 0 / 0 for a player who has not moved.
    if (c.dirX == 0.0f && c.dirZ == 0.0f) {
        EXPECT_FLOAT_EQ(dx, 0.0f);
        EXPECT_FLOAT_EQ(dz, 0.0f);
        return;
    }
    // Length and direction are checked apart: W and D together must cover walkSpeed * dt, not
    // 1.414 times as much.
    const float travelled = std::hypot(dx, dz);
    EXPECT_NEAR(travelled, walkSpeed * dt, 1e-5f) << "always exactly the walking speed";
    EXPECT_NEAR(dx / travelled, c.dirX, 1e-4f);
    EXPECT_NEAR(dz / travelled, c.dirZ, 1e-4f);
    // The jump keeps this step's velocity.
    EXPECT_NEAR(player.jumpVelocity.x, walkSpeed * c.dirX, 1e-4f);
    EXPECT_NEAR(player.jumpVelocity.z, walkSpeed * c.dirZ, 1e-4f);
}

const float r2 = 0.70710678f;
// A quarter turn, pi / 2: its cosine is 0 and its sine 1, so forward points along +z.
const float quarter = 1.5707964f;
// Looking 1 rad down, forward is cos(1) = 0.5403 long before the mix is normalised.
const float steepF = 0.5403023f / std::sqrt(0.5403023f * 0.5403023f + 1.0f);
// The sideways part is not shortened by the pitch, so the mix leans to the side: its length is
// sqrt(0.2919 + 1) = 1.1366, which gives 0.4754 forward and 0.8798 sideways.
const float steepS = 1.0f / std::sqrt(0.5403023f * 0.5403023f + 1.0f);

// At yaw 0 forward is +x and right is +z. Opposite keys cancel before the direction is normalised,
// so W, S and A together move like A alone. Looking steeply down with W alone still gives full
// speed, because the shortened forward vector is normalised back to length 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, Walking,
    ::testing::Values(WalkCase{"forward_w", {'W'}, 0.0f, 0.0f, 1.0f, 0.0f},
                      WalkCase{"forward_up", {VK_UP}, 0.0f, 0.0f, 1.0f, 0.0f},
                      WalkCase{"backward_s", {'S'}, 0.0f, 0.0f, -1.0f, 0.0f},
                      WalkCase{"backward_down", {VK_DOWN}, 0.0f, 0.0f, -1.0f, 0.0f},
                      WalkCase{"left_a", {'A'}, 0.0f, 0.0f, 0.0f, -1.0f},
                      WalkCase{"left_arrow", {VK_LEFT}, 0.0f, 0.0f, 0.0f, -1.0f},
                      WalkCase{"right_d", {'D'}, 0.0f, 0.0f, 0.0f, 1.0f},
                      WalkCase{"right_arrow", {VK_RIGHT}, 0.0f, 0.0f, 0.0f, 1.0f},
                      WalkCase{"forward_and_right", {'W', 'D'}, 0.0f, 0.0f, r2, r2},
                      WalkCase{"forward_facing_z", {'W'}, quarter, 0.0f, 0.0f, 1.0f},
                      WalkCase{"steep_look_strafing", {'W', 'D'}, 0.0f, 1.0f, steepF, steepS},
                      WalkCase{"steep_look_forward", {'W'}, 0.0f, 1.0f, 1.0f, 0.0f},
                      WalkCase{"forward_and_back_cancel", {'W', 'S'}, 0.0f, 0.0f, 0.0f, 0.0f},
                      WalkCase{"cancel_then_strafe", {'W', 'S', 'A'}, 0.0f, 0.0f, 0.0f, -1.0f},
                      WalkCase{"no_keys", {}, 0.0f, 0.0f, 0.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Movement, WalkingKeysAreIgnoredWhileTheConsoleIsShown) {
    console.open();
    holdKey('W');
    const Vec3 start = player.position;
    // A real frame length, so that standing still is due to the console and not to a step of zero
    // seconds.
    setFrameDelta(0.05);
    game.playerInput();
    EXPECT_FLOAT_EQ(player.position.x, start.x);
    EXPECT_FLOAT_EQ(player.position.z, start.z);
}

TEST_F(Movement, NobodyWalksWhileDead) {
    // Set by hand, without going through damage. Both a walking key and the jump key are held, so
    // one frame shows that neither is served.
    player.lifeState = DYING_STATE;
    holdKey('W');
    holdKey(VK_SPACE);
    const Vec3 start = player.position;
    game.playerInput();
    EXPECT_FLOAT_EQ(player.position.x, start.x);
    EXPECT_EQ(player.jumping, 0);
}

struct StartCase {
    const char* name;
    unsigned key;
};

class LevelStartSpot : public Movement, public ::testing::WithParamInterface<StartCase> {};

// The level start lies inside the walking limit: every walking key moves the
// player from the first frame, along the wall as well as away from it.
TEST_P(LevelStartSpot, EveryWalkingKeyMovesThePlayerAtOnce) {
    const StartCase& c = GetParam();
    game.startLevel(0, 0);
    // Stops here if the start spot is outside the limit, since the distances measured below would
    // then say nothing about the keys.
    ASSERT_LT(player.position.length(), walkingLimit());
    holdKey(c.key);
    const Vec3 start = player.position;
    // The walking speed is 400 design units a second, so this step is 8 long. That is short enough
    // for the outwards step to stay within the limit as well.
    setFrameDelta(0.02);
    game.playerInput();
    // A distance without direction, so one check serves all four keys whichever way the level
    // start faces.
    EXPECT_NEAR(horizontalDistance(player.position, start), walkSpeed * frameTimer.delta(), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Keys, LevelStartSpot,
                         ::testing::Values(StartCase{"inwards", 'W'}, StartCase{"outwards", 'S'},
                                           StartCase{"along_the_wall_left", 'A'},
                                           StartCase{"along_the_wall_right", 'D'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Movement, AStepOverTheLimitIsRefusedWholeWithoutSliding) {
    // Facing the wall at 45 degrees, a little inside the limit.
    const float d = walkingLimit() - S(2.0f);
    // The limit applies to the length including the eye height, so the horizontal offset comes
    // from h * h + eyeHeight * eyeHeight = d * d. The player then stands exactly 2 design units
    // inside.
    const float h = std::sqrt(d * d - player.eyeHeight * player.eyeHeight);
    // The player is on the +x axis and the last argument is pi / 4, so a step has one part towards
    // the wall and an equal one along it.
    player.setPose(h, player.eyeHeight, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.7853982f);
    holdKey('W');
    const Vec3 start = player.position;
    setFrameDelta(0.1); // 40 design units: far past the limit
    game.playerInput();
    EXPECT_FLOAT_EQ(player.position.x, start.x);
    // Sliding would keep the part of the step along the wall and show up here as a changed z.
    EXPECT_FLOAT_EQ(player.position.z, start.z);

    // The refused step left the player where they were, and a short one from the same spot is
    // accepted: 0.8 units at 45 degrees bring the player about 0.57 closer to the wall, less than
    // the 2 left. The target of the step decides, not the direction.
    setFrameDelta(0.002); // 0.8 design units: still inside
    game.playerInput();
    EXPECT_GT(horizontalDistance(player.position, start), 0.0f);
    EXPECT_LT(player.position.length(), walkingLimit());
}

// The rise is 180t - 200t² design units: it peaks at t = 180 / 400 = 0.45 s with 81 - 40.5 = 40.5,
// and is back to 0 at 0.9 s.
TEST_F(Movement, AJumpRisesFortyAndAHalfDesignUnitsAndLandsAfterNineTenths) {
    holdKey(VK_SPACE);
    float peak = player.position.y;
    double t = 0.0, landedAt = -1.0, lastAirborne = 0.0;
    // A negative landedAt means still in the air. The 40 frames, 2 s in all, end the loop even if
    // the jump does not.
    for (int frame = 0; frame < 40 && landedAt < 0.0; ++frame) {
        setFrameDelta(0.05);
        t += frameTimer.delta();
        game.playerInput();
        // Released after the first frame, so that one single jump is measured.
        holdKey(VK_SPACE, false);
        peak = std::max(peak, player.position.y);
        if (player.jumping == 0)
            landedAt = t;
        else
            lastAirborne = t;
    }
    EXPECT_NEAR(peak - player.eyeHeight, S(40.5f), S(0.05f)) << "frames at 0.45 s hit the peak";
    // The two checks enclose the landing: the last frame in the air ends before 0.9 s and the next
    // one at or after it.
    EXPECT_GE(landedAt, 0.9);
    EXPECT_LT(lastAirborne, 0.9);
    // The landing frame usually ends below the ground on the parabola, so the height has to be set
    // back to the eye height exactly.
    EXPECT_FLOAT_EQ(player.position.y, player.eyeHeight);
}

TEST_F(Movement, TheHeightFollowsTheSameParabolaAtAnyFrameRate) {
    holdKey(VK_SPACE);
    double t = 0.0;
    for (int frame = 0; frame < 4; ++frame) {
        // Uneven frames of 0.09, 0.03, 0.09 and 0.03 s add up to 0.24 s, where the rise is 43.2 -
        // 11.52 = 31.68 design units. Adding up speed times frame length would give a height that
        // depends on how the time is split.
        setFrameDelta(frame % 2 ? 0.03 : 0.09);
        t += frameTimer.delta();
        game.playerInput();
        holdKey(VK_SPACE, false);
    }
    const double expected = player.eyeHeight + S(180.0f) * t - 0.5 * S(400.0f) * t * t;
    EXPECT_NEAR(player.position.y, expected, 1e-4);
}

TEST_F(Movement, AJumpKeepsTheVelocityOfTheLastStepWithoutSteering) {
    holdKey('W');
    holdKey(VK_SPACE);
    setFrameDelta(0.05);
    game.playerInput();
    // Without a jump in progress the second frame would test plain walking.
    ASSERT_EQ(player.jumping, 1);
    holdKey('W', false);
    holdKey(VK_SPACE, false);
    // At yaw 0 the step with W went along x, while A would push along -z, so any steering shows in
    // z.
    holdKey('A'); // no steering in the air
    const Vec3 before = player.position;
    setFrameDelta(0.05);
    game.playerInput();
    const float dt = frameTimer.delta();
    EXPECT_NEAR(player.position.x - before.x, walkSpeed * dt, 1e-5f);
    EXPECT_FLOAT_EQ(player.position.z, before.z);
}

// A standing jump at the level start clears the walking limit all the way up.
TEST_F(Movement, AJumpAtTheLevelStartSpotIsAWholeJump) {
    game.startLevel(0, 0);
    holdKey(VK_SPACE);
    float peak = player.position.y;
    int airborne = 0;
    for (int frame = 0; frame < 40; ++frame) {
        setFrameDelta(0.05);
        game.playerInput();
        holdKey(VK_SPACE, false);
        peak = std::max(peak, player.position.y);
        if (player.jumping == 0) break;
        ++airborne;
    }
    // 17 frames end at 0.85 s, still in the air; the 18th reaches 0.9 s.
    EXPECT_GE(airborne, 17) << "0.9 s in the air";
    EXPECT_NEAR(peak - player.eyeHeight, S(40.5f), S(0.05f));
    EXPECT_EQ(player.jumping, 0);
    EXPECT_FLOAT_EQ(player.position.y, player.eyeHeight);
    // No walking key was held, so the jump carries no sideways velocity and x is still that of the
    // start spot, 30 design units inside the edge on the -x side.
    EXPECT_FLOAT_EQ(player.position.x, S(30.0f) - worldSize);
}

TEST_F(Movement, TheJumpKeyWithTheConsoleShownEndsTheFrameWithoutJumping) {
    console.open();
    holdKey(VK_SPACE);
    game.playerInput();
    EXPECT_EQ(player.jumping, 0);
    EXPECT_FLOAT_EQ(player.position.y, player.eyeHeight);
}

TEST_F(Movement, ALevelStartKeepsAJumpInProgress) {
    holdKey(VK_SPACE);
    setFrameDelta(0.05);
    game.playerInput();
    ASSERT_EQ(player.jumping, 1);
    // startLevel() must leave the jump state alone; clearing it here would cut off a jump that
    // runs across a level change.
    game.startLevel(0, 0);
    EXPECT_EQ(player.jumping, 1);
}

// pitch0 and yaw0 are the angles before the motion, pitch and yaw those expected after it, in
// radians. A positive pitch looks down.
struct LookCase {
    const char* name;
    float pitch0;
    float yaw0;
    int dx; // pointer motion in pixels
    int dy;
    float pitch;
    float yaw;
};

class MouseLook : public Movement, public ::testing::WithParamInterface<LookCase> {};

TEST_P(MouseLook, PointerMotionTurnsTheView) {
    const LookCase& c = GetParam();
    // The angle is the pixel count divided by the sensitivity, so one pixel turns the view by
    // 0.001 rad here.
    mouseSensitivity = 1000;
    game.centreCursor();
    // Written without updateLookDir(), so lookDir still belongs to the old angles. In the "still"
    // case a needless update would therefore show, with y becoming -sin(0.3) = -0.2955.
    player.pitch = c.pitch0;
    player.yaw = c.yaw0;
    const Vec3 lookBefore = player.lookDir;
    playInput.lookX = c.dx;
    playInput.lookY = c.dy;
    game.mouseLook();
    EXPECT_NEAR(player.pitch, c.pitch, 1e-6f);
    EXPECT_NEAR(player.yaw, c.yaw, 1e-6f);
    if (c.dx == 0 && c.dy == 0) { // an unmoved pointer causes no work at all
        EXPECT_FLOAT_EQ(player.lookDir.x, lookBefore.x);
        EXPECT_FLOAT_EQ(player.lookDir.y, lookBefore.y);
        return;
    }
    EXPECT_NEAR(player.lookDir.x, std::cos(player.pitch) * std::cos(player.yaw), 1e-6);
    EXPECT_NEAR(player.lookDir.y, -std::sin(player.pitch), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Motion, MouseLook,
    ::testing::Values(LookCase{"right_turns_right", 0.0f, 0.0f, 100, 0, 0.0f, 0.1f},
                      LookCase{"left", 0.0f, 0.0f, -250, 0, 0.0f, -0.25f},
                      LookCase{"up_looks_up", 0.0f, 0.0f, 0, -200, -0.2f, 0.0f},
                      LookCase{"down_looks_down", 0.0f, 0.0f, 0, 300, 0.3f, 0.0f},
                      LookCase{"pitch_stops_down", 1.4f, 0.0f, 0, 500, 1.4707963f, 0.0f},
                      LookCase{"pitch_stops_up", -1.4f, 0.0f, 0, -500, -1.4707963f, 0.0f},
                      LookCase{"yaw_wraps_forward", 0.0f, 6.2f, 100, 0, 0.0f, 6.3f - 6.2831855f},
                      LookCase{"yaw_wraps_back", 0.0f, -6.2f, -100, 0, 0.0f, -6.3f + 6.2831855f},
                      LookCase{"still", 0.3f, 0.4f, 0, 0, 0.3f, 0.4f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Movement, TheViewIgnoresTheMouseWhenMouseLookOrInputIsOff) {
    mouseSensitivity = 1000;
    game.centreCursor();
    // Each pass closes exactly one of the two switches, so each has to block the mouse by itself.
    for (int flag : {0, 1}) {
        usemouse = flag;      // first: mouse look off
        input = flag ? 0 : 1; // then: all input off
        playInput.lookX = 200;
        playInput.lookY = 100;
        game.readInput();
        EXPECT_FLOAT_EQ(player.yaw, 0.0f);
        EXPECT_FLOAT_EQ(player.pitch, 0.0f);
    }
    usemouse = 1;
    input = 1;
    // Nothing sets the motion again: the 200 pixels of the last blocked pass are still pending and
    // now turn the view by 200 / 1000 = 0.2.
    game.readInput();
    EXPECT_NEAR(player.yaw, 0.2f, 1e-6f);
}

// Whatever the settings file says: no sensitivity turns the view into NaN.
TEST_F(Movement, ASensitivityOfZeroOrBelowLeavesTheViewAlone) {
    // The last value is the smallest int, written as a difference because 2147483648 does not fit
    // an int. Negating it would overflow.
    for (int sensitivity : {0, -5, -2147483647 - 1}) {
        SCOPED_TRACE(sensitivity);
        mouseSensitivity = sensitivity;
        game.centreCursor();
        player.pitch = 0.25f;
        player.yaw = 1.0f;
        // Brings lookDir in line with the angles first, so the comparison below starts from a
        // matching pair.
        player.updateLookDir();
        const Vec3 before = player.lookDir;
        playInput.lookX = 40;
        playInput.lookY = -30;
        game.mouseLook();
        EXPECT_FLOAT_EQ(player.pitch, 0.25f);
        EXPECT_FLOAT_EQ(player.yaw, 1.0f);
        EXPECT_FLOAT_EQ(player.lookDir.x, before.x);
        EXPECT_FLOAT_EQ(player.lookDir.y, before.y);
        EXPECT_FLOAT_EQ(player.lookDir.z, before.z);
    }
    // A small one still turns the view, fast.
    mouseSensitivity = 1;
    game.centreCursor();
    player.yaw = 0.0f;
    playInput.lookX = 3;
    playInput.lookY = 0;
    game.mouseLook();
    // 3 pixels / 1 = 3 rad, less than a full turn, so no wrapping takes part.
    EXPECT_FLOAT_EQ(player.yaw, 3.0f);
    mouseSensitivity = 1000;
}

TEST_F(Movement, TheCursorAnchorIsTheMiddleOfTheConfiguredScreen) {
    const int width = windowWidth, height = windowHeight;
    // Odd sizes show the rounding: 1025 / 2 is 512 and 769 / 2 is 384 in whole pixels.
    windowWidth = 1025;
    windowHeight = 769;
    game.centreCursor();
    EXPECT_EQ(game.cursorAnchor.x, 512);
    EXPECT_EQ(game.cursorAnchor.y, 384);
    // The sizes are put back, so the odd screen stays inside this test.
    windowWidth = width;
    windowHeight = height;
}

} // namespace
