// SPDX-License-Identifier: GPL-2.0-or-later
// The ball records, spawning from the defaults, removal by shifting and the
// start-up fill.
#include "SimFixture.h"
#include "sim/WorldScale.h"

namespace {

// SimTest resets the shared ballList before each test: count 0, no hidden slot, and every record
// fresh, including the one past capacity. The tests can therefore rely on slot numbers starting at
// 0.
class BallListTest : public SimTest {};

TEST_F(BallListTest, FreshRecordHasConstructorValues) {
    const Ball b;
    EXPECT_TRUE(b.visible);
    EXPECT_FLOAT_EQ(b.burstFadeRate, 1.8f);
    EXPECT_FLOAT_EQ(b.burstGrowthRate, 2.0f);
    // The default spin rate is a vector of length 1 along the diagonal, so each component is
    // 1/sqrt(3), about 0.577.
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(b.spinRate.x, third, 1e-6f);
    EXPECT_NEAR(b.spinRate.y, third, 1e-6f);
    EXPECT_NEAR(b.spinRate.z, third, 1e-6f);
    EXPECT_EQ(b.pos.length(), 0.0f);
    EXPECT_EQ(b.stepVel.length(), 0.0f);
}

TEST_F(BallListTest, AllocateOnlyOnce) {
    Ball* first = ballList.items;
    // SetUp has already allocated the full capacity, so this smaller request must leave the array
    // in place. Other tests index up to slot 2000 and hold references into it.
    ballList.allocate(10);
    EXPECT_EQ(ballList.items, first);
}

TEST_F(BallListTest, StartupFill) {
    gameSrand(77);
    ballList.startupFill();
    ASSERT_EQ(ballList.count, 2000);
    // Seeding again with 77 replays the numbers the fill drew. This matches only if the fill takes
    // exactly three draws per ball, in x, y, z order; an extra draw anywhere would shift all later
    // balls.
    gameSrand(77);
    const float s = worldScale;
    for (int i = 0; i < ballList.count; ++i) {
        const Ball& b = ballList.items[i];
        EXPECT_EQ(b.kind, HEALTH);
        EXPECT_EQ(b.hitPoints, 0.0f);
        EXPECT_EQ(b.state, ACTIVE);
        EXPECT_EQ(b.radius, S(10.0f));
        EXPECT_EQ(b.touchDamage, S(10.0f));
        EXPECT_EQ(b.clock, &frameTimer);
        EXPECT_EQ(b.pos.x, S(10.0f));
        EXPECT_EQ(b.pos.y, S(80.0f));
        EXPECT_EQ(b.pos.z, S(10.0f));
        EXPECT_EQ(b.cameraUp.y, 1.0f);
        const float base = 20.0f * s;
        // The division is between integers, so each term is a whole number: a draw of 12999 gives
        // 12.
        const float kx = (float)(gameRand() / 1000), ky = (float)(gameRand() / 1000),
                    kz = (float)(gameRand() / 1000);
        // The scale enters twice for the base speed and once for the random part. With s = 0.5 and
        // kx = 12, base is 10 and the velocity is (10 + 12) * 0.5 = 11.
        EXPECT_EQ(b.vel.x, (base + kx) * s);
        EXPECT_EQ(b.vel.y, (base + ky) * s);
        EXPECT_EQ(b.vel.z, (base + kz) * s);
        EXPECT_GE(b.vel.x, base * s);
        EXPECT_GE(b.vel.y, base * s);
        EXPECT_GE(b.vel.z, base * s);
        EXPECT_LE(kx, 32.0f);
    }
    // Velocities differ from ball to ball.
    EXPECT_NE(bits(ballList.items[0].vel.x) ^ bits(ballList.items[1].vel.y) ^
                  bits(ballList.items[2].vel.z),
              bits(ballList.items[3].vel.x) ^ bits(ballList.items[3].vel.y) ^
                  bits(ballList.items[3].vel.z));
}

TEST_F(BallListTest, SpawnBeyondCapacityChangesNothing) {
    for (int i = 0; i < BallList::capacity; ++i)
        addBall(Vec3(0, 1, 0), Vec3(), 0.2f);
    ASSERT_EQ(ballList.count, 2000);
    // Slot 2000 lies one past the last usable ball. A spawn that missed the limit would write here
    // first.
    const Ball spare = ballList.items[2000];
    ballList.spawnPos[0] = 5.0f;
    // A radius unlike the 0.2 used for the fill makes a stray write visible in slot 1999 or 2000.
    ballList.spawnRadius = 0.9f;
    ballList.spawn(3);
    EXPECT_EQ(ballList.count, 2000);
    EXPECT_EQ(ballList.items[2000].radius, spare.radius);
    EXPECT_EQ(ballList.items[1999].radius, 0.2f);
    ballList.spawn(-4);
    EXPECT_EQ(ballList.count, 2000);
}

// Three balls with distinct values in every copied field.
void makeDistinct(Ball& b, float k) {
    // The callers pass k = 1, 2 or 3, so only k = 3 gives a dying, invisible ball. That way the
    // two-valued fields also differ between records.
    b.state = (k > 2.5f) ? DYING : ACTIVE;
    b.pos = Vec3(k, k + 0.1f, k + 0.2f);
    b.prevPos = Vec3(k + 1, k + 1.1f, k + 1.2f);
    b.cameraUp = Vec3(0, k, 0);
    b.vel = Vec3(-k, 2 * k, 3 * k);
    b.spinRate = Vec3(k * 4, 0, 1);
    b.spin = Vec3(k * 5, 1, 0);
    b.visible = k < 2.5f;
    b.radius = k * 0.1f;
    b.burstFadeRate = k * 0.3f;
    b.burstGrowthRate = k * 0.4f;
    b.burstAlpha = k * 0.5f;
    b.burstScale = k * 0.6f;
    b.kind = (BallKind)((int)k % 4);
    b.hitPoints = k * 7;
    b.touchDamage = k * 9;
    // Set although copyFrom skips it, so that a test can see the target keep its own value.
    b.stepVel = Vec3(k * 11, 0, 0);
}

// Leaves out clock and stepVel, which copyFrom does not transfer. Vectors are sampled by
// components that vary with k in makeDistinct, and compared as bits so that even the sign of a
// zero counts.
void expectCopiedFields(const Ball& got, const Ball& want) {
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(bits(got.pos.x), bits(want.pos.x));
    EXPECT_EQ(bits(got.pos.z), bits(want.pos.z));
    EXPECT_EQ(bits(got.prevPos.y), bits(want.prevPos.y));
    EXPECT_EQ(bits(got.cameraUp.y), bits(want.cameraUp.y));
    EXPECT_EQ(bits(got.vel.z), bits(want.vel.z));
    EXPECT_EQ(bits(got.spinRate.x), bits(want.spinRate.x));
    EXPECT_EQ(bits(got.spin.x), bits(want.spin.x));
    EXPECT_EQ(got.visible, want.visible);
    EXPECT_EQ(got.radius, want.radius);
    EXPECT_EQ(got.burstFadeRate, want.burstFadeRate);
    EXPECT_EQ(got.burstGrowthRate, want.burstGrowthRate);
    EXPECT_EQ(got.burstAlpha, want.burstAlpha);
    EXPECT_EQ(got.burstScale, want.burstScale);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.hitPoints, want.hitPoints);
    EXPECT_EQ(got.touchDamage, want.touchDamage);
}

TEST_F(BallListTest, CopyFromLeavesClockAndStepVelocity) {
    Ball a, b;
    makeDistinct(a, 1.0f);
    makeDistinct(b, 3.0f);
    FrameTimer other;
    a.clock = &other;
    b.clock = &frameTimer;
    a.copyFrom(b);
    expectCopiedFields(a, b);
    EXPECT_EQ(a.clock, &other);
    // 11 is a's own value from k = 1; a copy from b would have given 33.
    EXPECT_EQ(a.stepVel.x, 11.0f);
}

TEST_F(BallListTest, RemoveShiftsLaterBallsDown) {
    for (int i = 0; i < 3; ++i)
        addBall(Vec3(), Vec3(), 0.1f);
    // The expected values are built separately because the removal overwrites the list's own
    // records.
    Ball want[3];
    for (int i = 0; i < 3; ++i) {
        makeDistinct(ballList.items[i], (float)(i + 1));
        makeDistinct(want[i], (float)(i + 1));
    }
    ballList.remove(0);
    ASSERT_EQ(ballList.count, 2);
    expectCopiedFields(ballList.items[0], want[1]);
    expectCopiedFields(ballList.items[1], want[2]);
}

TEST_F(BallListTest, RemoveLastCopiesTheSpareRecord) {
    for (int i = 0; i < 3; ++i)
        addBall(Vec3(), Vec3(), 0.1f);
    Ball want0, spare;
    makeDistinct(ballList.items[0], 1.0f);
    makeDistinct(want0, 1.0f);
    // With three balls, slot 3 is the first unused record. Removing slot 2 copies it down, so a
    // removal reads one record past the last ball; on a full list that is slot 2000, which is why
    // the array holds capacity + 1 records.
    makeDistinct(ballList.items[3], 3.0f);
    makeDistinct(spare, 3.0f);
    ballList.remove(2);
    EXPECT_EQ(ballList.count, 2);
    expectCopiedFields(ballList.items[0], want0);
    expectCopiedFields(ballList.items[2], spare);
}

TEST_F(BallListTest, ReusedRecordKeepsOldPrevPosAndBurst) {
    Ball& old = addBall(Vec3(1, 2, 3), Vec3(4, 5, 6), 0.3f, AMMO, 5.0f, 8.0f);
    old.prevPos = Vec3(7, 8, 9);
    old.burstAlpha = 0.25f;
    old.burstScale = 1.75f;
    old.spin = Vec3(3, 3, 3);
    old.spinRate = Vec3(1, 1, 1);
    old.stepVel = Vec3(2, 2, 2);
    // Only the count drops; the record's contents stay, and the next spawn takes slot 0 again.
    // From here on, old and b name the same record.
    ballList.count = 0; // killall
    Ball& b = addBall(Vec3(-1, 1, 0), Vec3(0, 2, 0), 0.5f, NORMAL, 1.0f, 27.0f);
    ASSERT_EQ(&b, &ballList.items[0]);
    EXPECT_EQ(b.pos.x, -1.0f);
    EXPECT_EQ(b.vel.y, 2.0f);
    EXPECT_EQ(b.radius, 0.5f);
    EXPECT_EQ(b.kind, NORMAL);
    EXPECT_EQ(b.hitPoints, 1.0f);
    EXPECT_EQ(b.touchDamage, 27.0f);
    EXPECT_EQ(b.spin.length(), 0.0f);
    EXPECT_EQ(b.spinRate.length(), 0.0f);
    EXPECT_EQ(b.state, ACTIVE);
    // Spawning clears the spin but does not touch the burst values or stepVel, so the previous
    // ball's 0.25, 1.75 and 2 show through.
    EXPECT_EQ(b.burstAlpha, 0.25f);
    EXPECT_EQ(b.burstScale, 1.75f);
    EXPECT_EQ(b.stepVel.x, 2.0f);
}

TEST_F(BallListTest, SpawnedBallRiddenByTheCameraIsHidden) {
    for (int i = 0; i < 5; ++i)
        addBall(Vec3(), Vec3(), 0.1f);
    // Five balls occupy slots 0 to 4, so the next spawn lands in the hidden slot and the one after
    // it does not.
    ballList.hiddenSlot = 5;
    addBall(Vec3(), Vec3(), 0.1f);
    EXPECT_FALSE(ballList.items[5].visible);
    addBall(Vec3(), Vec3(), 0.1f);
    EXPECT_TRUE(ballList.items[6].visible);
    // Not riding: the record keeps what it held.
    ballList.hiddenSlot = -1;
    // Rewinding the count makes the next spawn reuse slot 5, still invisible from before. Spawning
    // hides a ball but does not turn visibility back on.
    ballList.count = 5;
    addBall(Vec3(), Vec3(), 0.1f);
    EXPECT_FALSE(ballList.items[5].visible);
}

} // namespace
