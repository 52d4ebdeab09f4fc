// SPDX-License-Identifier: GPL-2.0-or-later
// Difficulty grades, level set-up, the level-end handshake with its time bonus,
// the end of the game, and the choices the level set-up makes on its own.
#include "GameFixture.h"
#include "sim/WorldScale.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Starts a fresh game in play but no level, so a test picks its own grade and level with
// startLevel. Tests then either look at the balls and player that call leaves behind, or empty the
// list and run the level-end handshake through clearLevel to see the bonus, the next level or the
// end of the game.
class Levels : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        game.newGame();
        game.state = GAME;
    }

    struct KindCount {
        int health = 0, ammo = 0, normal = 0, stall = 0;
    };
    // Counts only the first ballList.count records, the live part of the list; records past that
    // may hold leftovers. Static, as are the other helpers, so lambdas without a capture of the
    // fixture can use them.
    static KindCount countKinds() {
        KindCount k;
        for (int i = 0; i < ballList.count; ++i) {
            switch (ballList.items[i].kind) {
            case HEALTH:
                ++k.health;
                break;
            case AMMO:
                ++k.ammo;
                break;
            case NORMAL:
                ++k.normal;
                break;
            case STALL:
                ++k.stall;
                break;
            }
        }
        return k;
    }

    // Clears the list and plays the handshake through: fade-out, then the next level.
    static void clearLevel() {
        ballList.count = 0; // killall
        // startLevel leaves a fade-in running and checkLevelEnd does nothing during a fade, so it
        // has to be ended here or the check below would never start the fade-out. A failed ASSERT
        // leaves only this helper; the calling test goes on.
        game.fadeState = FADE_NONE;
        game.checkLevelEnd();
        ASSERT_EQ(game.fadeState, FADE_OUT);
        ASSERT_TRUE(game.levelEnding);
        // One step just over a full fade finishes it. The fade ending does not change the level by
        // itself: levelEnding stays set, and the second checkLevelEnd pays the bonus and moves to
        // the next level.
        game.advanceFade(1.01f);
        ASSERT_EQ(game.fadeState, FADE_NONE);
        game.checkLevelEnd();
    }
};

// Pickups and normal balls are kept apart because the test checks the order of the list as well as
// its length.
struct BallsCase {
    int grade;
    int level;
    int pickups;
    int normal;
};

class BallsPerLevel : public Levels, public ::testing::WithParamInterface<BallsCase> {};

TEST_P(BallsPerLevel, PickupsComeFirstAlternatingHealthAndAmmo) {
    const BallsCase& c = GetParam();
    nopause = 1; // no timer ball
    game.startLevel(c.grade, c.level);
    ASSERT_EQ(ballList.count, c.pickups + c.normal);
    for (int i = 0; i < ballList.count; ++i) {
        // With 3 pickups and 36 normal balls, indices 0, 1 and 2 are HEALTH, AMMO, HEALTH and 3 to
        // 38 are NORMAL.
        BallKind expected = i >= c.pickups ? NORMAL : (i % 2 == 0 ? HEALTH : AMMO);
        EXPECT_EQ(ballList.items[i].kind, expected) << "ball " << i;
    }
    // The product is made in double and narrowed once, so the expected value rounds only at the
    // end: 13 balls give 5.2 seconds.
    EXPECT_FLOAT_EQ(game.levelTimeLimit, (float)(0.4 * ballList.count));
}

// All four grades over levels 0 to 3. Normal balls follow 12 * (grade + 1) + 2 * level, so grade 3
// on level 3 has 48 + 6 = 54. Pickups grow unevenly, for example 4, 6, 7, 8 for grade 3, which is
// why they are written out.
INSTANTIATE_TEST_SUITE_P(Table, BallsPerLevel,
                         ::testing::Values(BallsCase{0, 0, 1, 12}, BallsCase{1, 0, 2, 24},
                                           BallsCase{2, 0, 3, 36}, BallsCase{3, 0, 4, 48},
                                           BallsCase{0, 1, 2, 14}, BallsCase{1, 1, 3, 26},
                                           BallsCase{2, 1, 4, 38}, BallsCase{3, 1, 6, 50},
                                           BallsCase{0, 2, 2, 16}, BallsCase{1, 2, 4, 28},
                                           BallsCase{2, 2, 5, 40}, BallsCase{3, 2, 7, 52},
                                           BallsCase{0, 3, 2, 18}, BallsCase{1, 3, 4, 30},
                                           BallsCase{2, 3, 6, 42}, BallsCase{3, 3, 8, 54}));

struct SetUpCase {
    int grade;
    int level;
};

class LevelBalls : public Levels, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(LevelBalls, EveryBallStartsInsideTheDomeAboveTheFloorFlyingUpAndOut) {
    const SetUpCase& c = GetParam();
    const int k = c.grade + 1;
    game.startLevel(c.grade, c.level);
    const float r = S(20.0f);
    // The factor is the length of a vector with the same value on all three axes. Grade 1 on level
    // 4 has k = 2, so that value is S(100 + 16) = S(116). Directions vary from ball to ball, but
    // the speed depends on grade and level alone.
    const float speed = std::sqrt(3.0f) * S(50.0f * k + 2.0f * k * c.level);
    const float heightMax = (float)(k * worldSize * 0.1) + S(20.0f);
    for (int i = 0; i < ballList.count; ++i) {
        const Ball& b = ballList.items[i];
        ASSERT_EQ(b.state, ACTIVE);
        EXPECT_FLOAT_EQ(b.radius, r);
        EXPECT_FLOAT_EQ(b.hitPoints, 1.0f);
        EXPECT_FLOAT_EQ(b.touchDamage, 27.0f);
        // Distance from the dome's centre plus the radius must stay within worldSize, so the whole
        // ball is inside and not just its middle. The next check does the same for the floor.
        EXPECT_LE(b.pos.length(), worldSize - r);
        EXPECT_GE(b.pos.y, r);
        EXPECT_LE(b.pos.y, heightMax);
        EXPECT_GE(b.vel.x, 0.0f);
        EXPECT_GE(b.vel.y, 0.0f);
        EXPECT_GE(b.vel.z, 0.0f);
        // The tolerance is relative because speeds grow with grade and level; a fixed one would be
        // too tight for the fast balls or too loose for the slow ones.
        EXPECT_NEAR(b.vel.length(), speed, speed * 1e-5f);
        EXPECT_FLOAT_EQ(b.cameraUp.y, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Grades, LevelBalls,
                         ::testing::Values(SetUpCase{0, 0}, SetUpCase{1, 4}, SetUpCase{2, 10},
                                           SetUpCase{3, 30}));

TEST_F(Levels, ALevelStartPutsThePlayerAtTheWestEdgeLookingEastAndKeepsHealth) {
    // The life state and view angles are given values a level start must overwrite; health, ammo,
    // score and weapon get distinctive ones that it must leave alone.
    player.health = 37;
    player.ammo = 99;
    player.score = 1234;
    player.level = 5;
    player.weapon = SHOTGUN;
    player.lifeState = DYING_STATE;
    player.pitch = 0.8f;
    player.yaw = 2.0f;
    const int serial = game.levelSerial;
    game.startLevel(2, 5);
    // The start lies on the negative x axis, 30 units in from the dome's edge. The walking limit
    // is 15 units in, so the player can move at once, even with the eye height added to the
    // distance from the centre.
    EXPECT_FLOAT_EQ(player.position.x, S(30.0f) - worldSize);
    EXPECT_FLOAT_EQ(player.position.y, player.eyeHeight);
    EXPECT_FLOAT_EQ(player.position.z, 0.0f);
    EXPECT_LT(player.position.length(), worldSize - S(15.0f)) << "inside the walking limit";
    EXPECT_FLOAT_EQ(player.pitch, 0.0f);
    EXPECT_FLOAT_EQ(player.yaw, 0.0f);
    EXPECT_FLOAT_EQ(player.lookDir.x, 1.0f);
    EXPECT_EQ(player.lifeState, ALIVE);
    EXPECT_EQ(player.difficulty, 2);
    EXPECT_EQ(player.health, 37);
    EXPECT_EQ(player.ammo, 99);
    EXPECT_EQ(player.score, 1234);
    EXPECT_EQ(player.level, 5);
    EXPECT_EQ(player.weapon, SHOTGUN);
    EXPECT_EQ(game.levelSerial, serial + 1) << "the sky's tint starts over";
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FLOAT_EQ(game.fadeLevel, 1.0f);
    EXPECT_FALSE(game.levelEnding);
    // An upper bound instead of zero, since the clock may run on between the level start and this
    // check.
    EXPECT_LT(game.levelClock.elapsed(), 1.0);
}

struct BonusCase {
    const char* name;
    int grade;
    double seconds;   // on the level clock when the level is cleared
    float limit;      // the level's time limit: 0.4 s a ball
    double perSecond; // points for each second left: (grade + 1) * (new level + 1) * 20
};

// The bonus for clearing at `seconds` on the level clock: whole points, none
// once the time is up.
int bonusAt(const BonusCase& c, double seconds) {
    // Truncation comes after the multiplication: (20.8 - 19.995) * 160 = 128.8 pays 128. Past the
    // limit the product is negative and max turns it into 0.
    return std::max(0, (int)std::trunc(((double)c.limit - seconds) * c.perSecond));
}

class TimeBonus : public Levels, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(TimeBonus, TheTimeLeftIsPaidWithTheNewLevel) {
    const BonusCase& c = GetParam();
    game.startLevel(c.grade, 0);
    EXPECT_FLOAT_EQ(game.levelTimeLimit, c.limit);
    passTime(c.seconds, {&game.levelClock});
    // The bonus is worked out from the clock inside clearLevel, and at 40 points a second 80.18
    // drops below 80 after 4.5 ms. The score is therefore matched against the time the call
    // spanned, not against one exact moment.
    const ClockSpan clear(game.levelClock, [] { clearLevel(); });
    EXPECT_EQ(player.level, 1);
    EXPECT_TRUE(clear.fits(player.score, [&](double t) { return bonusAt(c, t); }));
    // newGame left the score at 0, so the score is the bonus itself and can be used to build the
    // expected message. No bonus means no message at all.
    if (player.score > 0) {
        EXPECT_EQ(message(), "Bonus scores: +" + std::to_string(player.score));
        EXPECT_FLOAT_EQ(game.messageSeconds, 4.0f);
        EXPECT_EQ(game.messageFont, 1);
        EXPECT_FLOAT_EQ(game.messageColour[0], 1.0f);
        EXPECT_FLOAT_EQ(game.messageColour[1], 0.0f);
    } else {
        EXPECT_FALSE(game.messageVisible);
    }
    EXPECT_EQ(game.state, GAME);
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FALSE(game.levelEnding);
}

// In the late cases the limit has already passed, 6.0 against 5.2 and 30.0 against 10.4. The last
// argument turns the case name into the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Clears, TimeBonus,
    ::testing::Values(BonusCase{"easy_early", 0, 3.1955, 5.2f, 40},    // 80.18: 80
                      BonusCase{"ultra_early", 3, 19.995, 20.8f, 160}, // 128.8: 128
                      BonusCase{"easy_late", 0, 6.0, 5.2f, 40},        // none, no message
                      BonusCase{"normal_late", 1, 30.0, 10.4f, 80}),
    [](const auto& info) { return std::string(info.param.name); });

// The bonus is truncated before it is added: with a negative score the sum
// would otherwise round up, one point too many, and so would the message.
TEST_F(Levels, TheTimeBonusIsAWholeNumberAddedToANegativeScoreToo) {
    struct Case {
        int score;
        int expected;
    } cases[] = {{-1000, -920}, {-50, 30}, {-80, 0}, {0, 80}, {1000, 1080}};
    // For -1000 the plain sum would be -919.82, which truncates to -919; adding the whole 80 gives
    // -920. Each round starts a new game and level, so neither the score nor the level clock
    // carries over from the round before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        game.newGame();
        game.startLevel(0, 0);
        player.score = c.score;
        passTime(3.1955, {&game.levelClock}); // (5.2 - 3.1955) * 1 * 2 * 20 = 80.18
        clearLevel();
        EXPECT_EQ(player.score, c.expected);
        EXPECT_EQ(message(), "Bonus scores: +80");
    }
}

TEST_F(Levels, TheCheckWaitsWhileBallsAreLeftOrAFadeRuns) {
    game.startLevel(0, 0);
    // Ends the fade-in so that the balls are the only thing holding the check back. The next step
    // turns this round: no balls, but a fade still running.
    game.fadeState = FADE_NONE;
    game.checkLevelEnd();
    EXPECT_EQ(game.fadeState, FADE_NONE) << "balls are left";
    ballList.count = 0;
    game.fadeState = FADE_IN; // still fading in
    game.checkLevelEnd();
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FALSE(game.levelEnding);
    game.advanceFade(1.01f);
    game.checkLevelEnd();
    EXPECT_EQ(game.fadeState, FADE_OUT);
    // A repeated check during the fade-out must not complete the level early; the player stays on
    // level 0 until the fade has finished.
    game.checkLevelEnd(); // the fade-out is running
    EXPECT_EQ(game.fadeState, FADE_OUT);
    EXPECT_EQ(player.level, 0);
}

struct LastLevelCase {
    int grade;
    int last;
};

class LastLevel : public Levels, public ::testing::WithParamInterface<LastLevelCase> {};

TEST_P(LastLevel, ClearingTheLastPlayableLevelShowsTheCongratulations) {
    const LastLevelCase& c = GetParam();
    // The two checks pin the boundary from both sides: the last playable level needs fewer than
    // 1999 balls and the one after it does not.
    EXPECT_LT(game.difficultyTable.neededBalls(c.grade, c.last), 1999);
    EXPECT_GE(game.difficultyTable.neededBalls(c.grade, c.last + 1), 1999);

    game.startLevel(c.grade, 0);
    // Jumps to just before the last level instead of clearing hundreds. The first clearLevel then
    // starts the last level as play would; the second finds no playable level after it and goes to
    // the menu page, with the level number still raised by one.
    player.level = c.last - 1; // set level
    clearLevel();
    EXPECT_EQ(player.level, c.last);
    EXPECT_EQ(game.state, GAME);
    EXPECT_GT(ballList.count, 1900);
    EXPECT_LE(ballList.count, 1999);

    clearLevel();
    EXPECT_EQ(player.level, c.last + 1);
    EXPECT_EQ(game.state, MENU);
    EXPECT_EQ(game.page, PAGE_CONGRATULATIONS);
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FALSE(game.levelEnding);
}

INSTANTIATE_TEST_SUITE_P(Grades, LastLevel,
                         ::testing::Values(LastLevelCase{0, 863}, LastLevelCase{1, 758},
                                           LastLevelCase{2, 675}, LastLevelCase{3, 608}));

// Timer ball: with nopause 0 the first pickup whose draw randomInt(0, L + 10)
// is 9 becomes a STALL ball; with nopause 1 there is none. The draw is made
// either way, so the same seed gives the same balls in the same places.
TEST_F(Levels, TheTimerBallReplacesOnePickupUnlessNopauseIsSet) {
    const int grade = 3, level = 3; // 8 pickups, draws from 0 .. 13
    int found = 0;
    // Each seed is set again before the second start, so both runs take the same draws and differ
    // only through nopause. The first run's balls are copied because the second start overwrites
    // the list.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        nopause = 0;
        gameSrand(seed);
        game.startLevel(grade, level);
        KindCount withTimer = countKinds();
        std::vector<Ball> first(ballList.items, ballList.items + ballList.count);

        nopause = 1;
        gameSrand(seed);
        game.startLevel(grade, level);
        KindCount noTimer = countKinds();
        const int pickups = noTimer.health + noTimer.ammo;
        EXPECT_EQ(pickups, 8);
        EXPECT_EQ(noTimer.stall, 0);
        ASSERT_EQ(ballList.count, (int)first.size());
        EXPECT_LE(withTimer.stall, 1);
        found += withTimer.stall;
        for (int i = 0; i < ballList.count; ++i) {
            const Ball& b = ballList.items[i];
            EXPECT_FLOAT_EQ(b.pos.x, first[i].pos.x);
            EXPECT_FLOAT_EQ(b.vel.y, first[i].vel.y);
            // The timer ball takes over a pickup's place without shifting the others, so the
            // second run shows what it replaced: HEALTH at an even index, AMMO at an odd one.
            if (first[i].kind == STALL)
                EXPECT_TRUE(i < pickups && b.kind == (i % 2 ? AMMO : HEALTH)) << "ball " << i;
            else
                EXPECT_EQ(b.kind, first[i].kind);
        }
        EXPECT_EQ(withTimer.health + withTimer.ammo + withTimer.stall, pickups);
        EXPECT_EQ(withTimer.normal, noTimer.normal);
    }
    // One draw in 14 is a 9, so 8 pickups give a timer ball with chance 1 - (13/14)^8, about 0.45,
    // or some 27 of the 60 seeds. The bound is set far below that.
    EXPECT_GT(found, 5) << "about every other seed gives a timer ball with 8 pickups";
}

struct GradeCase {
    int stored;
    int recordGrade;
};

class OutOfRangeGrade : public Levels, public ::testing::WithParamInterface<GradeCase> {};

TEST_P(OutOfRangeGrade, BallsComeFromTheNearestGradeWhileTheStoredValueStays) {
    const GradeCase& c = GetParam();
    nopause = 1;
    // The valid grade runs first to supply the expected values. Only the count and the first
    // ball's speed are compared, as these follow from grade and level while places and directions
    // are random.
    game.startLevel(c.recordGrade, 2);
    const int expectedCount = ballList.count;
    const float expectedSpeed = ballList.items[0].vel.length();
    game.startLevel(c.stored, 2);
    EXPECT_EQ(ballList.count, expectedCount);
    EXPECT_FLOAT_EQ(ballList.items[0].vel.length(), expectedSpeed);
    EXPECT_EQ(player.difficulty, c.stored);
    EXPECT_EQ(game.difficultyTable.neededBalls(c.stored, 700),
              game.difficultyTable.neededBalls(c.recordGrade, 700));
}

INSTANTIATE_TEST_SUITE_P(Grades, OutOfRangeGrade,
                         ::testing::Values(GradeCase{4, 3}, GradeCase{1000000, 3}, GradeCase{-1, 0},
                                           GradeCase{-2147483647, 0}));

TEST_F(Levels, AnOutOfRangeGradeScoresWithTheStoredValue) {
    game.startLevel(0, 0);
    // Set after the level start, so the time limit is still that of 13 easy balls, 5.2 seconds.
    // The stored 4 enters the bonus as 4 + 1 = 5, while the next level's balls come from grade 3:
    // 6 pickups and 50 normal.
    player.difficulty = 4; // set hard 4
    passTime(3.1955, {&game.levelClock});
    const ClockSpan clear(game.levelClock, [] { clearLevel(); });
    // 400.9 on an idle machine: (5.2 - 3.1955) * 5 * 2 * 20.
    EXPECT_TRUE(clear.fits(player.score, [](double t) { return (int)((5.2 - t) * 200.0); }));
    EXPECT_EQ(player.difficulty, 4);
    EXPECT_EQ(ballList.count, 56) << "level 1 of Ultra Hard";
}

struct FloorCase {
    const char* name;
    int floorValue;
    std::vector<int> failed;
    std::set<int> expected; // every index a level may get
};

class FloorChoice : public Levels, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(FloorChoice, EveryLevelGetsAFloorThatLoaded) {
    const FloorCase& c = GetParam();
    floorChoice = c.floorValue;
    for (int i : c.failed)
        textureSet.loadFailed[i] = 1;
    std::set<int> seen;
    // Sixty starts let a random choice show its whole range: with four equally likely floors, a
    // given one is missed with chance 0.75^60, about 3 in 100 million. Comparing whole sets also
    // catches an index that should not turn up.
    for (int n = 0; n < 60; ++n) {
        game.startLevel(0, 0);
        seen.insert(floorTextureFor(game.floorStyle));
    }
    EXPECT_EQ(seen, c.expected);
}

// Choices 0 to 3 map to textures 17, 0, 18 and 19; larger ones fall back to 0, and -1 draws among
// those that loaded. A fixed choice that failed goes to 0 without trying the rest, even when 0
// failed too, and 0 is also the answer when nothing loaded.
INSTANTIATE_TEST_SUITE_P(
    Floors, FloorChoice,
    ::testing::Values(FloorCase{"fixed_0", 0, {}, {17}}, FloorCase{"fixed_1", 1, {}, {0}},
                      FloorCase{"fixed_2", 2, {}, {18}}, FloorCase{"fixed_3", 3, {}, {19}},
                      FloorCase{"fixed_4", 4, {}, {0}}, FloorCase{"fixed_99", 99, {}, {0}},
                      FloorCase{"random", -1, {}, {0, 17, 18, 19}},
                      FloorCase{"random_some_failed", -1, {17, 18}, {0, 19}},
                      FloorCase{"random_one_left", -1, {0, 17, 18}, {19}},
                      FloorCase{"fixed_failed_uses_ground4", 2, {18}, {0}},
                      FloorCase{"fixed_failed_even_if_ground4_failed", 3, {0, 19}, {0}},
                      FloorCase{"nothing_loaded", -1, {0, 17, 18, 19}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
