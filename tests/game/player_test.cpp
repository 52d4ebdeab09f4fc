// SPDX-License-Identifier: GPL-2.0-or-later
// The Player record, the bonuses of destroyed balls, contact damage, death and
// the dying animation, and the ball stall bonus.
#include "GameFixture.h"

namespace {

// A Player becomes usable in two stages. The constructor leaves the timer null and the fire rate
// 0; initStartValues() then connects the frame timer and sets the position and body sizes in world
// scale. Code that needs the timer has to run after the second stage.
TEST_F(GameRules, ConstructionAndStartUpValues) {
    Player fresh;
    EXPECT_FLOAT_EQ(fresh.position.z, -70.0f);
    EXPECT_FLOAT_EQ(fresh.yaw, 1.57f);
    EXPECT_FLOAT_EQ(fresh.up.y, 1.0f);
    EXPECT_EQ(fresh.health, 100);
    EXPECT_EQ(fresh.weapon, MACHINE_GUN);
    EXPECT_EQ(fresh.ammo, 0);
    EXPECT_FLOAT_EQ(fresh.shotDamage, 999.0f);
    EXPECT_FLOAT_EQ(fresh.fireRate, 0.0f);
    EXPECT_EQ(fresh.timer, nullptr);

    fresh.initStartValues(&frameTimer);
    // The address is kept, not a copy, so the timer has to outlive the player.
    EXPECT_EQ(fresh.timer, &frameTimer);
    EXPECT_FLOAT_EQ(fresh.position.x, S(400.0f));
    EXPECT_FLOAT_EQ(fresh.position.y, S(80.0f));
    EXPECT_FLOAT_EQ(fresh.eyeHeight, S(80.0f));
    EXPECT_FLOAT_EQ(fresh.bodyRadius, S(60.0f));
    EXPECT_FLOAT_EQ(fresh.fireRate, 7.0f);
}

// before and after are values of the field the ball's kind pays into, health or ammo. An empty
// message also means that no message may be visible.
struct PickupCase {
    const char* name;
    BallKind kind;
    int before;
    int after;
    const char* message; // "" = none
    int byTouch;
};

class Pickups : public GameRules, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(Pickups, CapsReplaceTheMessage) {
    const PickupCase& c = GetParam();
    // One reference lets the same checks serve both kinds of pickup.
    int& field = c.kind == HEALTH ? player.health : player.ammo;
    field = c.before;
    Ball& ball = addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), c.kind);
    // Damage of 999 destroys the ball with one hit; hit() reports that by returning true.
    EXPECT_TRUE(ball.hit(999.0f, c.byTouch));
    EXPECT_EQ(field, c.after);
    EXPECT_EQ(game.messageVisible, c.message[0] != '\0');
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(player.score, 0) << "pickups give no points";
    EXPECT_EQ(ball.state, DYING);
}

// Health grows by 10 up to 100, ammo by 36 up to 200. Reaching the cap exactly still shows the
// message (90 + 10, 164 + 36); it is dropped when part of the bonus is lost, as with 95 + 10 = 105
// or 180 + 36 = 216. A touched pickup pays the same as a shot one.
INSTANTIATE_TEST_SUITE_P(
    Balls, Pickups,
    ::testing::Values(PickupCase{"health_50", HEALTH, 50, 60, ">You get more lives", 0},
                      PickupCase{"health_90_reaches_cap", HEALTH, 90, 100, ">You get more lives",
                                 0},
                      PickupCase{"health_95_capped", HEALTH, 95, 100, "", 0},
                      PickupCase{"health_by_touch", HEALTH, 40, 50, ">You get more lives", 1},
                      PickupCase{"ammo_0", AMMO, 0, 36, ">You get more ammo", 0},
                      PickupCase{"ammo_164_reaches_cap", AMMO, 164, 200, ">You get more ammo", 0},
                      PickupCase{"ammo_180_capped", AMMO, 180, 200, "", 0},
                      PickupCase{"ammo_by_touch", AMMO, 10, 46, ">You get more ammo", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameRules, ADeadPlayerGetsNothingFromDestroyedBalls) {
    player.lifeState = DYING_STATE;
    player.health = 0;
    player.ammo = 5;
    // Past the first tenth of a second of the level, in which contact does no damage. Otherwise
    // the touch below would leave health at 0 for that reason alone.
    passTime(1.0, {&game.levelClock});
    for (BallKind kind : {HEALTH, AMMO, NORMAL, STALL}) {
        Ball& ball = addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), kind);
        // The normal ball is touched and the others are shot, which covers contact damage as well
        // as the three bonuses.
        EXPECT_TRUE(ball.hit(999.0f, kind == NORMAL ? 1 : 0));
    }
    EXPECT_EQ(player.health, 0);
    EXPECT_EQ(player.ammo, 5);
    EXPECT_EQ(player.score, 0);
    EXPECT_FALSE(game.stallActive);
    EXPECT_FALSE(game.messageVisible);
}

// levelAge is the time in seconds since the level began, liveFlag goes into the global live, and
// healthAfter is what remains of 100.
struct TouchCase {
    const char* name;
    double levelAge;
    int liveFlag;
    int healthAfter;
};

class TouchDamage : public GameRules, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchDamage, ContactHurtsAfterTheFirstTenthOfASecond) {
    const TouchCase& c = GetParam();
    live = c.liveFlag;
    // Restarts the level clock, so that the time passed next is the whole age of the level.
    game.levelClock.lap();
    passTime(c.levelAge, {&game.levelClock});
    // The damage of 27.9 counts as 27, so health drops from 100 to 73 and not to 72.
    Ball& ball = addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), NORMAL, 1.0f, 27.9f);
    // The clock is watched around the hit, because the outcome depends on which side of 0.1 s the
    // hit falls. The check below names that boundary and the health that applies beyond it.
    const ClockSpan touch(game.levelClock, [&] { EXPECT_TRUE(ball.hit(999.0f, 1)); });
    EXPECT_TRUE(touch.gives(player.health, c.healthAfter, 0.1, 73));
    EXPECT_EQ(player.score, 0) << "touch kills score nothing";
}

// Contact at 0.05 s is free and at 0.15 s costs 27. With live set, even a contact at 2 s does no
// damage.
INSTANTIATE_TEST_SUITE_P(Contacts, TouchDamage,
                         ::testing::Values(TouchCase{"at_level_start", 0.0, 0, 100},
                                           TouchCase{"within_grace", 0.05, 0, 100},
                                           TouchCase{"after_grace", 0.15, 0, 73},
                                           TouchCase{"live_flag", 2.0, 1, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameRules, FourTouchesKillAPlayerAtFullHealth) {
    game.newGame();
    game.startLevel(0, 0);
    // After startLevel(), which moves the player to the start spot.
    standInCentre();
    passTime(1.0, {&game.levelClock});
    // 100 less 27 four times. hit() lets health go below zero; the update() after the loop sets it
    // to 0 and starts the dying state.
    const int expected[] = {73, 46, 19, -8};
    for (int h : expected) {
        Ball& ball = addBall(player.position, S(20.0f), NORMAL, 1.0f, 27.0f);
        ball.hit(999.0f, 1);
        EXPECT_EQ(player.health, h);
    }
    player.update();
    EXPECT_EQ(player.health, 0);
    EXPECT_EQ(player.lifeState, DYING_STATE);
}

TEST_F(GameRules, ABallTouchingThePlayerInAGameFrameIsDestroyedAndBreaksTheRun) {
    game.newGame();
    game.startLevel(0, 0);
    // Removes the balls of the level, so that the one added below is items[0] and the sole cause
    // of damage.
    ballList.count = 0;
    standInCentre();
    game.state = GAME;
    passTime(1.0, {&game.levelClock});
    // Values other than zero, so that the resets checked at the end can be seen.
    player.hitRun = 4;
    player.excellentCount = 4;
    player.impressiveCount = 4;
    // The centres are 30 design units apart, well within the ball radius of 20 plus the body
    // radius of 60, so game.update() finds a contact.
    addBall(player.position + Vec3(S(30.0f), 0.0f, 0.0f), S(20.0f), NORMAL, 5.0f, 27.0f);
    game.update();
    EXPECT_EQ(player.health, 73);
    EXPECT_EQ(ballList.items[0].state, DYING);
    EXPECT_EQ(player.hitRun, 0);
    EXPECT_EQ(player.excellentCount, 0);
    EXPECT_EQ(player.impressiveCount, 0);
}

TEST_F(GameRules, TheDyingAnimationTipsTheViewAndSinksTheEyeThenThePlayerIsDead) {
    player.pitch = 0.0f;
    // What a fourth touch leaves behind; the first update() turns it into health 0 and the dying
    // state.
    player.health = -8;
    player.update();
    ASSERT_EQ(player.lifeState, DYING_STATE);
    EXPECT_EQ(player.health, 0);
    EXPECT_FLOAT_EQ(player.fallSpeed, S(8.0f));
    EXPECT_FLOAT_EQ(player.fallFloor, S(5.0f));

    // Half-second frames: the pitch stops after ~3.7 s, the eye reaches the
    // floor after (80 - 5) / 8 = 9.375 s; both limits in one step -> fallen,
    // and with more than 4 s gone, dead in that same step.
    double t = 0.0;
    // The limit of 20 s ends the loop if the animation does not.
    while (player.lifeState == DYING_STATE && t < 20.0) {
        setFrameDelta(0.5);
        // Two times have to advance together: the frame delta drives the tipping and sinking, and
        // the death clock decides whether 4 s are over.
        passTime(frameTimer.delta(), {&player.deathClock});
        t += frameTimer.delta();
        player.update();
        // Checked after each step, since a half-second step could overshoot both limits if they
        // were not clamped.
        EXPECT_LE(player.pitch, 1.4707963f);
        EXPECT_GE(player.position.y, player.fallFloor);
    }
    // The first multiple of 0.5 s past 9.375 is 9.5, which lies inside these bounds.
    EXPECT_GT(t, 9.375);
    EXPECT_LT(t, 9.375 + 0.6);
    EXPECT_EQ(player.lifeState, DEAD_STATE);
    EXPECT_FLOAT_EQ(player.pitch, 1.4707963f);
    EXPECT_FLOAT_EQ(player.position.y, S(5.0f));
}

TEST_F(GameRules, AFallenPlayerStaysFallenUntilFourSecondsAfterDeath) {
    player.health = 0;
    player.update();
    // Puts both parts of the animation at their ends by hand, so the next step finishes it within
    // the first 4 s and leads to fallen instead of dead.
    player.pitch = 1.4707963f;
    player.position.y = S(5.0f);
    setFrameDelta(0.1);
    player.update();
    EXPECT_EQ(player.lifeState, FALLEN_STATE);
    passTime(4.1, {&player.deathClock});
    player.update(); // fallen is not dying: nothing steps any more
    EXPECT_EQ(player.lifeState, FALLEN_STATE);
}

struct StallCase {
    int level;
    int difficulty;
    int seconds;
};

class StallLength : public GameRules, public ::testing::WithParamInterface<StallCase> {};

// The length is level / 4 + 2 * difficulty + 2 seconds, with the division in whole numbers.
TEST_P(StallLength, TimerBallStallsEveryBallForLevelOverFourPlusTwiceTheGradePlusTwo) {
    const StallCase& c = GetParam();
    player.level = c.level;
    player.difficulty = c.difficulty;
    Ball& ball = addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), STALL);
    ball.hit(999.0f, 0);
    EXPECT_TRUE(game.stallActive);
    // A flag of its own beside game.stallActive; the two have to switch together.
    EXPECT_TRUE(ballsStalled);
    EXPECT_EQ(game.stallSeconds, c.seconds);
    EXPECT_EQ(message(), ">You get ball stall bonus!!!");
    EXPECT_EQ(player.score, 0);
}

// Level 3 adds nothing and level 4 adds one second. Level 9 at grade 1 gives 2 + 2 + 2 = 6, level
// 20 at grade 3 gives 5 + 6 + 2 = 13.
INSTANTIATE_TEST_SUITE_P(Grades, StallLength,
                         ::testing::Values(StallCase{0, 0, 2}, StallCase{3, 0, 2},
                                           StallCase{4, 0, 3}, StallCase{9, 1, 6},
                                           StallCase{20, 3, 13}));

TEST_F(GameRules, TheStallEndsWhenItsTimeIsUpAndOnlyOnce) {
    game.state = GAME;
    // Level 9 at grade 1 makes the stall 6 s long.
    player.level = 9;
    player.difficulty = 1;
    Ball& stall = addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), STALL);
    stall.hit(999.0f, 0);
    // Added second, so it is items[1] below. Its speed of 100 design units a second would show in
    // x at once if the stall did not hold it.
    Ball& flyer =
        addBall(Vec3(0.0f, 3.0f, 4.0f), S(20.0f), NORMAL, 1.0f, 27.0f, Vec3(S(100.0f), 0.0f, 0.0f));
    const float x0 = flyer.pos.x;

    // Leaves 0.1 s of the stall, so the update just before the end is tested too.
    passTime(5.9, {&game.stallClock});
    const ClockSpan stalled(game.stallClock, [] { game.update(); });
    EXPECT_TRUE(stalled.gives(game.stallActive, true, 6.0, false));
    if (game.stallActive) { // (a frame stretched past the end may move them)
        EXPECT_FLOAT_EQ(ballList.items[1].pos.x, x0) << "stalled balls do not move";
    }

    // 5.9 + 0.2 = 6.1 s, past the end.
    passTime(0.2, {&game.stallClock});
    game.expireStall();
    EXPECT_FALSE(game.stallActive);
    EXPECT_FALSE(ballsStalled);
    EXPECT_TRUE(stalled.restarted(game.stallClock)) << "the clock restarts at the end";

    setFrameDelta(0.1);
    game.update();
    EXPECT_GT(ballList.items[1].pos.x, x0);
}

TEST_F(GameRules, ASecondTimerBallRestartsTheStallWithItsOwnLength) {
    player.level = 0;
    player.difficulty = 0;
    // Level 0 at grade 0 gives a stall of 2 s.
    addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), STALL).hit(999.0f, 0);
    passTime(1.5, {&game.stallClock});
    player.difficulty = 2;
    addBall(Vec3(2.0f, 1.0f, 0.0f), S(20.0f), STALL).hit(999.0f, 0);
    EXPECT_EQ(game.stallSeconds, 6);
    // 2.5 s is more than the first length of 2 s and less than the second of 6 s, so the stall
    // goes on only if the new length has replaced the old.
    passTime(2.5, {&game.stallClock});
    game.expireStall();
    EXPECT_TRUE(game.stallActive) << "the first stall would have ended by now";
}

} // namespace
