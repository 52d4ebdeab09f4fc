// SPDX-License-Identifier: GPL-2.0-or-later
// The shot test, and what damage and destruction do.
#include "SimFixture.h"
#include "support/Clock.h"

namespace {

// Puts the player at (-5, 1, 0) looking along +x, with its run counters at zero. The base set-up
// runs first, then newGame, and the player's values come last so that newGame cannot replace them.
// Tests add balls relative to this line of sight and call player.shoot, or skip the aiming and
// call hit on a ball, whose second argument is 0 for a shot and 1 for a touch.
class Shoot : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        game.newGame(); // shot radius, damage, weapon as in a new game
        player.position = Vec3(-5.0f, 1.0f, 0.0f);
        player.pitch = 0.0f;
        player.yaw = 0.0f; // looking along +x
        player.hitRun = 0;
        player.impressiveCount = 0;
        player.excellentCount = 0;
        ballsStalled = true;
    }
    // off shifts the ball sideways along z. The height matches the player's, so with off at 0 and
    // x above -5 the ball is exactly on the line of sight.
    static Ball& ahead(float x, float off = 0.0f, float r = S(20.0f), float hp = 1.0f) {
        return addBall(Vec3(x, 1.0f, off), Vec3(), r, NORMAL, hp);
    }
};

TEST_F(Shoot, LookDirectionIsRecomputed) {
    player.yaw = 1.2f;
    player.pitch = 0.3f;
    // Cleared so that a direction left from earlier cannot pass the test; shoot has to build it
    // from yaw and pitch. A positive pitch looks down, hence the minus in the y check.
    player.lookDir = Vec3();
    player.shoot();
    EXPECT_NEAR(player.lookDir.x, std::cos(1.2f) * std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(player.lookDir.y, -std::sin(0.3f), 1e-6f);
    EXPECT_NEAR(player.lookDir.z, std::sin(1.2f) * std::cos(0.3f), 1e-6f);
}

TEST_F(Shoot, ShotgunHitsTheWholeRow) {
    player.weapon = 0;
    for (int i = 0; i < 4; ++i)
        ahead(-3.0f + 0.3f * (float)i);
    Ball& aside = ahead(2.0f, 3.0f);
    // The result says whether something was hit, not how many: it is 1 for four balls, while
    // hitRun counts each of them.
    EXPECT_EQ(player.shoot(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ballList.items[i].state, DYING) << i;
    EXPECT_EQ(aside.state, ACTIVE);
    EXPECT_EQ(player.hitRun, 4);
    EXPECT_EQ(player.score, 4 * 1 * 1);
}

TEST_F(Shoot, MachineGunHitsOnlyTheNearest) {
    player.weapon = 1;
    // The distances from the player are 8, 4 and 6. The nearest is neither first nor last in the
    // list, so picking by list order would fail.
    ahead(3.0f);
    ahead(-1.0f);
    ahead(1.0f);
    EXPECT_EQ(player.shoot(), 1);
    EXPECT_EQ(ballList.items[0].state, ACTIVE);
    EXPECT_EQ(ballList.items[1].state, DYING);
    EXPECT_EQ(ballList.items[2].state, ACTIVE);
    EXPECT_EQ(player.hitRun, 1);
}

TEST_F(Shoot, MachineGunTieGoesToTheLowerIndex) {
    player.weapon = 1;
    ahead(0.0f, 0.1f);
    ahead(0.0f, -0.1f); // the same distance, mirrored across the line of sight
    // The tie must be exact in float, or the test would only check for the nearest ball.
    ASSERT_EQ((ballList.items[0].pos - player.position).length(),
              (ballList.items[1].pos - player.position).length());
    player.shoot();
    EXPECT_EQ(ballList.items[0].state, DYING);
    EXPECT_EQ(ballList.items[1].state, ACTIVE);
}

TEST_F(Shoot, LineOfFireAndFront) {
    struct Case {
        const char* what;
        Vec3 pos;
        bool hit;
    };
    const float reach = S(20.0f) + S(20.0f); // shot radius + ball radius
    // The ball beside the player is within reach of the line but at forward distance 0, which does
    // not count as in front. The dying one sits where the first case is hit, so only its state
    // protects it.
    const Case cases[] = {
        {"straight ahead", Vec3(0.0f, 1.0f, 0.0f), true},
        {"just inside the reach", Vec3(0.0f, 1.0f, reach * 0.99f), true},
        {"just outside the reach", Vec3(0.0f, 1.0f, reach * 1.02f), false},
        {"beside the player", Vec3(-5.0f, 1.0f, 0.1f), false},
        {"behind the player", Vec3(-6.0f, 1.0f, 0.0f), false},
        {"dying", Vec3(0.0f, 1.0f, 0.0f), false},
    };
    for (const Case& c : cases) {
        ballList.count = 0;
        player.weapon = 0;
        Ball& b = addBall(c.pos, Vec3(), S(20.0f));
        // The label also steers the set-up, so renaming that case would change what it tests.
        const bool dying = std::string(c.what) == "dying";
        if (dying) b.state = DYING;
        EXPECT_EQ(player.shoot(), c.hit ? 1 : 0) << c.what;
        // The condition groups as (c.hit || dying), so a ball that was already dying is expected
        // to stay so although the shot returns 0.
        EXPECT_EQ(b.state, c.hit || dying ? DYING : ACTIVE) << c.what;
    }
}

TEST_F(Shoot, MissBreaksTheRun) {
    for (int weapon : {0, 1}) {
        ballList.count = 0;
        player.weapon = weapon;
        player.hitRun = 6;
        player.excellentCount = 6;
        ahead(-8.0f); // behind
        EXPECT_EQ(player.shoot(), 0);
        EXPECT_EQ(player.hitRun, 0);
        EXPECT_EQ(player.excellentCount, 0);
    }
    // An empty list counts as a miss as well and ends the run.
    ballList.count = 0;
    player.hitRun = 3;
    EXPECT_EQ(player.shoot(), 0); // empty list
    EXPECT_EQ(player.hitRun, 0);
}

TEST_F(Shoot, DamageDownToZeroDestroys) {
    struct Case {
        float hitPoints, damage;
        bool destroyed;
        float left;
    };
    // A ball is destroyed when the remainder is zero or less, so 1 - 1 is enough, and so is no
    // damage to a ball with no points. The remainder is not clamped: 2 - 999 stays -997.
    const Case cases[] = {{1.0f, 1.0f, true, 0.0f},
                          {1.5f, 1.0f, false, 0.5f},
                          {2.0f, 999.0f, true, -997.0f},
                          {0.0f, 0.0f, true, 0.0f}};
    for (const Case& c : cases) {
        ballList.count = 0;
        Ball& b = ahead(0.0f, 0.0f, S(20.0f), c.hitPoints);
        // An arbitrary mark: destruction sets it to 1, while a ball that survives must keep it.
        b.burstAlpha = 0.3f;
        EXPECT_EQ(b.hit(c.damage, 0), c.destroyed);
        EXPECT_EQ(b.hitPoints, c.left);
        EXPECT_EQ(b.state, c.destroyed ? DYING : ACTIVE);
        EXPECT_EQ(b.burstAlpha, c.destroyed ? 1.0f : 0.3f);
        if (c.destroyed) {
            EXPECT_EQ(b.burstScale, 1.0f);
        }
    }
}

TEST_F(Shoot, PickupsAndTheirCaps) {
    struct Case {
        BallKind kind;
        int health, ammo;
        int wantHealth, wantAmmo;
        const char* message;
    };
    // An ammo ball adds 36: 100 becomes 136, but 180 would become 216 and is cut to 200. Health
    // stops at 100.
    const Case cases[] = {
        {HEALTH, 95, 0, 100, 0, ""},
        {HEALTH, 90, 0, 100, 0, ">You get more lives"},
        {AMMO, 50, 180, 50, 200, ""},
        {AMMO, 50, 100, 50, 136, ">You get more ammo"},
    };
    for (const Case& c : cases) {
        ballList.count = 0;
        // Dropped so that a message from the case before cannot satisfy this one.
        game.messageText.reset();
        player.health = c.health;
        player.ammo = c.ammo;
        Ball& b = addBall(Vec3(0, 1, 0), Vec3(), S(20.0f), c.kind);
        b.hit(999.0f, 0);
        EXPECT_EQ(player.health, c.wantHealth);
        EXPECT_EQ(player.ammo, c.wantAmmo);
        EXPECT_EQ(game.messageText.value_or(""), c.message);
    }
}

TEST_F(Shoot, TouchDamageAfterTheGraceTime) {
    struct Case {
        double levelSeconds;
        int liveFlag;
        int wantHealth;
    };
    // The touch damage of 27.9 costs 27 whole points, so 100 becomes 73. Right at the start of a
    // level, or with the live flag set, the touch costs nothing.
    const Case cases[] = {{0.0, 0, 100}, {0.5, 0, 73}, {0.5, 1, 100}};
    for (const Case& c : cases) {
        ballList.count = 0;
        player.health = 100;
        live = c.liveFlag;
        game.levelClock.lap();
        // Sets the level start back from the lap just taken, so the level seems to have run for
        // levelSeconds.
        game.levelClock.rewind(c.levelSeconds);
        Ball& b = addBall(Vec3(0, 1, 0), Vec3(), S(20.0f), NORMAL, 1.0f, 27.9f);
        // The level clock runs on in real time, so a slow run could leave the zero-second case
        // later than planned. That is why the check below also gets a time limit and the 73 of a
        // damaging touch.
        const ClockSpan touch(game.levelClock, [&] { EXPECT_TRUE(b.hit(999.0f, 1)); });
        EXPECT_TRUE(touch.gives(player.health, c.wantHealth, 0.1, 73));
        EXPECT_EQ(player.score, 0); // touching scores nothing
    }
    live = 0;
}

TEST_F(Shoot, StallBallStopsEveryBall) {
    // The fixture starts with stalled balls; without this the first check would pass on its own.
    ballsStalled = false;
    player.level = 9;
    player.difficulty = 1;
    Ball& b = addBall(Vec3(0, 1, 0), Vec3(), S(20.0f), STALL);
    b.hit(999.0f, 0);
    EXPECT_TRUE(ballsStalled);
    EXPECT_TRUE(game.stallActive);
    EXPECT_EQ(game.stallSeconds, 6);
}

TEST_F(Shoot, DeadPlayerGetsNothing) {
    player.lifeState = 3;
    // Below the cap, so a health pickup that still worked would show.
    player.health = 50;
    Ball& b = addBall(Vec3(0, 1, 0), Vec3(), S(20.0f), HEALTH);
    EXPECT_TRUE(b.hit(999.0f, 0));
    EXPECT_EQ(player.health, 50);
    EXPECT_EQ(b.state, DYING);
}

TEST_F(Shoot, EvershotReplacesEveryDestroyedBall) {
    evershot = 1;
    player.difficulty = 0;
    player.level = 2;
    for (BallKind kind : {HEALTH, AMMO, NORMAL}) {
        ballList.count = 0;
        Ball& b = addBall(Vec3(0, 1, 0), Vec3(), S(20.0f), kind);
        b.hit(999.0f, 0);
        // Guards the access to items[1]. The destroyed ball keeps its record at index 0 and the
        // replacement is appended, NORMAL whatever kind was destroyed.
        ASSERT_EQ(ballList.count, 2);
        const Ball& added = ballList.items[1];
        EXPECT_EQ(added.kind, NORMAL);
        EXPECT_EQ(added.state, ACTIVE);
        EXPECT_EQ(added.hitPoints, 1.0f);
        EXPECT_TRUE(insideArena(added));
    }
    evershot = 0;
}

} // namespace
