// SPDX-License-Identifier: GPL-2.0-or-later
// Weapon keys, the shotgun's reload, the machine gun's fire rate and ammunition,
// and the hit-run bonuses, fired through the real shot test.
#include "GameFixture.h"

#include <string>
#include <vector>

namespace {

// Starts each test with a new game in the GAME state and the player in the centre, so that the
// rows of balls lie on the line of fire. A new game also means the machine gun, 60 cartridges and
// a reload clock that has just restarted.
class Weapons : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        game.newGame();
        game.state = GAME;
        standInCentre();
    }

    // A row of balls straight ahead, nearest first.
    static void rowAhead(int n, float spacing = 0.5f) {
        // The row runs along x at the player's own height. With the default spacing, three balls
        // stand at x = 1.0, 1.5 and 2.0.
        for (int i = 0; i < n; ++i)
            addBall(Vec3(1.0f + spacing * (float)i, player.position.y, 0.0f), S(10.0f), NORMAL);
    }

    static int liveBalls() {
        int n = 0;
        // A shot ball may keep its slot in the list while it bursts, so the states are counted and
        // not the length of the list.
        for (int i = 0; i < ballList.count; ++i)
            n += ballList.items[i].state == ACTIVE;
        return n;
    }
};

struct SwitchCase {
    const char* name;
    int start;
    bool key1;
    bool key2;
    int weapon;
    float radiusDesign;
};

class WeaponKeys : public Weapons, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(WeaponKeys, KeysOneAndTwoSelectTheWeaponAndItsReach) {
    const SwitchCase& c = GetParam();
    // The shotgun is taken up through its key, so that the reach changes along with the weapon.
    // The key is then released, or it would still count as held in the step under test.
    if (c.start == SHOTGUN) {
        holdKey('1');
        game.playerInput();
        holdKey('1', false);
    }
    ASSERT_EQ(player.weapon, c.start);
    holdKey('1', c.key1);
    holdKey('2', c.key2);
    game.playerInput();
    EXPECT_EQ(player.weapon, c.weapon);
    // The table holds unscaled design lengths; S turns them into world units, as for the value the
    // player stores.
    EXPECT_FLOAT_EQ(player.shotRadius, S(c.radiusDesign));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WeaponKeys,
    ::testing::Values(SwitchCase{"gun_to_shotgun", MACHINE_GUN, true, false, SHOTGUN, 35.0f},
                      SwitchCase{"shotgun_to_gun", SHOTGUN, false, true, MACHINE_GUN, 20.0f},
                      SwitchCase{"both_end_on_gun", SHOTGUN, true, true, MACHINE_GUN, 20.0f},
                      SwitchCase{"shotgun_again", SHOTGUN, true, false, SHOTGUN, 35.0f},
                      SwitchCase{"gun_again", MACHINE_GUN, false, true, MACHINE_GUN, 20.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Weapons, NoWeaponKeysWhileTheConsoleIsShownOrThePlayerIsDead) {
    holdKey('1');
    console.open();
    game.playerInput();
    EXPECT_EQ(player.weapon, MACHINE_GUN);
    // Hides the console again, so that in the second half the life state alone can block the key,
    // which is still held.
    console.reset();
    player.lifeState = DYING_STATE;
    game.playerInput();
    EXPECT_EQ(player.weapon, MACHINE_GUN);
}

TEST_F(Weapons, TheShotgunWaitsForItsReloadTime) {
    holdKey('1');
    game.playerInput();
    holdKey('1', false);
    rowAhead(6, 1.5f);
    holdFire();

    game.triggerStep(); // a new game has just restarted the reload clock
    EXPECT_EQ(liveBalls(), 6);
    passTime(0.9, {&player.shotgunClock});
    // At 0.9 s of the 1 s reload all six balls should stand. If the step itself runs past 1 s, the
    // shot is due and none may remain.
    const ClockSpan reloading(player.shotgunClock, [] { game.triggerStep(); });
    EXPECT_TRUE(reloading.gives(liveBalls(), 6, 1.0, 0));
    passTime(0.2, {&player.shotgunClock});
    game.triggerStep();
    EXPECT_EQ(liveBalls(), 0) << "one shot takes every ball on the line";
    EXPECT_EQ(player.ammo, 60) << "the shotgun needs no ammunition";
    EXPECT_TRUE(reloading.restarted(player.shotgunClock)) << "the shot restarts the reload";
}

TEST_F(Weapons, AShorterReloadFiresMoreOften) {
    holdKey('1');
    game.playerInput();
    holdKey('1', false);
    holdFire();
    // One second in frames of 1/8 s. The reload runs on game time, which the
    // frames alone move, so the count is exact on any machine.
    for (float reload : {1.0f, 0.25f}) { // the default, then "set shootgun 0.25"
        player.shotgunReload = reload;
        // Starts both rounds from an empty reload, so that time left over from the first cannot
        // give the second an early shot.
        player.shotgunClock.lap();
        int shots = 0;
        for (int frame = 0; frame < 8; ++frame) {
            passTime(0.125, {&player.shotgunClock});
            const ClockSpan step(player.shotgunClock, [] { game.triggerStep(); });
            // The shotgun uses no ammunition and there are no balls here, so the restarted clock
            // is the only sign of a shot. At a reload of 0.25 s it restarts on frames 2, 4, 6 and
            // 8; at 1 s, on frame 8. Eighths add up exactly in binary, so reaching the limit
            // exactly has to count as reloaded.
            shots += (bool)step.restarted(player.shotgunClock); // by a shot
        }
        EXPECT_EQ(shots, reload == 1.0f ? 1 : 4) << reload;
    }
}

struct TriggerCase {
    const char* name;
    double primeDelta;
    std::vector<double> frames;
    int shots;
};

class MachineGun : public Weapons, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(MachineGun, TheAccumulatorFiresSevenTimesASecond) {
    const TriggerCase& c = GetParam();
    // Enough that no case runs dry, and with no balls about nothing can refill it, so the drop in
    // ammunition equals the number of shots.
    player.ammo = 200;
    // Has to come before the priming, which takes the current frame time: the accumulator starts
    // at 1 minus 7 times this delta.
    setFrameDelta(c.primeDelta);
    player.primeAutoFire();
    holdFire();
    // A frame adds 7 times its length, fires once for each whole unit and carries the rest over.
    // Dropping the rest would make the fire rate depend on the frame rate.
    for (double dt : c.frames) {
        setFrameDelta(dt);
        game.triggerStep();
    }
    EXPECT_EQ(200 - player.ammo, c.shots);
}

// The steady case is primed to 1 - 0.12 * 7 = 0.16. Twenty frames of 0.35 add 7.0, and 7.16 makes
// 7 shots.
INSTANTIATE_TEST_SUITE_P(
    Frames, MachineGun,
    ::testing::Values(
        // primed to 1 - 0.1 * 7 = 0.3
        TriggerCase{"one_short_frame", 0.1, {0.05}, 0}, // 0.65
        TriggerCase{"first_shot", 0.1, {0.2}, 1},       // 1.7
        TriggerCase{"long_frame", 0.1, {0.2, 0.5}, 5},  // 1 shot, then 0.7 + 3.5 = 4.2: 4 more
        TriggerCase{"half_second_from_rest", 0.13, {0.5}, 3}, // 0.09 + 3.5 = 3.59
        TriggerCase{"one_second_steady", 0.12, std::vector<double>(20, 0.05), 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Weapons, AnEmptyMachineGunShootsNothingAndStaysAtZero) {
    player.ammo = 1;
    rowAhead(3);
    // The machine gun takes one ball per shot, so the last cartridge leaves two of three. The
    // calls after it must neither hit nor push the ammunition below zero.
    player.fire();
    EXPECT_EQ(player.ammo, 0);
    EXPECT_EQ(liveBalls(), 2);
    for (int i = 0; i < 3; ++i)
        player.fire();
    EXPECT_EQ(player.ammo, 0);
    EXPECT_EQ(liveBalls(), 2);
}

TEST_F(Weapons, ALastCartridgeOnAnAmmunitionBallRefillsAtOnce) {
    player.ammo = 1;
    addBall(Vec3(2.0f, player.position.y, 0.0f), S(10.0f), AMMO);
    player.fire();
    // The shot uses one cartridge and the ball gives 36, so 1 - 1 + 36 = 36.
    EXPECT_EQ(player.ammo, 36);
}

TEST_F(Weapons, ADeadPlayerCannotFire) {
    player.lifeState = DYING_STATE;
    rowAhead(2);
    // Called directly, past the key handling, so fire itself has to check the life state.
    player.fire();
    EXPECT_EQ(player.ammo, 60);
    EXPECT_EQ(liveBalls(), 2);
}

TEST_F(Weapons, RunsOfHitsEarnImpressiveAtFiveAndExcelentEveryEight) {
    rowAhead(24, 0.3f);
    // One slot more than the shots, so that the index is the shot number; slot 0 stays unused.
    int bonusShots[25] = {};
    std::string messages[25];
    for (int shot = 1; shot <= 24; ++shot) {
        int before = player.score;
        player.fire();
        bonusShots[shot] = player.score - before - 1; // one point per kill at Easy, level 0
        messages[shot] = game.messageVisible ? message() : "";
        // Hidden by hand after it is noted, or a message from one bonus would also be recorded for
        // the shots that follow.
        game.messageVisible = false;
    }
    for (int shot = 1; shot <= 24; ++shot) {
        // The 7 points come once, at the fifth hit, and not again at 10, 15 or 20. The 10 points
        // come at 8, 16 and 24.
        int expected = shot == 5 ? 7 : (shot % 8 == 0 ? 10 : 0);
        EXPECT_EQ(bonusShots[shot], expected) << "shot " << shot;
        const char* text = expected == 7    ? ">Impressive ball shot sequence"
                           : expected == 10 ? ">Excelent ball shot sequence"
                                            : "";
        if (expected) {
            EXPECT_EQ(messages[shot], text) << "shot " << shot;
        }
    }
}

TEST_F(Weapons, AMissBreaksTheRun) {
    rowAhead(4);
    for (int i = 0; i < 4; ++i)
        player.fire();
    EXPECT_EQ(player.hitRun, 4);
    player.fire(); // nothing left ahead
    EXPECT_EQ(player.hitRun, 0);
    EXPECT_EQ(player.impressiveCount, 0);
    EXPECT_EQ(player.excellentCount, 0);
    rowAhead(4);
    for (int i = 0; i < 4; ++i)
        player.fire();
    // Eight kills at one point each. Had the run gone on through the miss, its fifth hit would
    // have added 7 and its eighth 10, for 25 in all.
    EXPECT_EQ(player.score, 8) << "no Impressive: the run was broken at 4";
}

TEST_F(Weapons, AShotgunRowOfThreeCountsThreeHitsSoImpressiveComesOnTheSecondShot) {
    holdKey('1');
    game.playerInput();
    holdKey('1', false);
    rowAhead(3);
    passTime(1.1, {&player.shotgunClock});
    player.fire();
    EXPECT_EQ(player.hitRun, 3);
    EXPECT_EQ(player.score, 3);
    rowAhead(3);
    passTime(1.1, {&player.shotgunClock});
    player.fire();
    // The second shot takes the run from 3 to 6, so the fifth hit falls inside it. The bonus must
    // not depend on the run standing at exactly 5 when the shot is over.
    EXPECT_EQ(player.score, 3 + 3 + 7);
    EXPECT_EQ(message(), ">Impressive ball shot sequence");
}

struct KillCase {
    int difficulty;
    int level;
    int points;
};

class KillScore : public Weapons, public ::testing::WithParamInterface<KillCase> {};

// Points are (difficulty + 1) * (level + 1): difficulty 3 on level 5 gives 4 * 6 = 24, and
// difficulty -3 on level 0 gives -2 * 1 = -2. The level is only assigned, not started, so the row
// of balls stays as placed.
TEST_P(KillScore, AShotBallScoresGradePlusOneTimesLevelPlusOne) {
    const KillCase& c = GetParam();
    player.difficulty = c.difficulty;
    player.level = c.level;
    rowAhead(1);
    player.fire();
    EXPECT_EQ(player.score, c.points);
}

INSTANTIATE_TEST_SUITE_P(Grades, KillScore,
                         ::testing::Values(KillCase{0, 0, 1}, KillCase{1, 0, 2}, KillCase{3, 5, 24},
                                           KillCase{2, 862, 2589},
                                           KillCase{7, 1, 16},    // set hard 7: scores use it
                                           KillCase{-3, 0, -2})); // and a negative grade too

} // namespace
