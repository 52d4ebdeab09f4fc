// SPDX-License-Identifier: GPL-2.0-or-later
// Ball flight, floor and dome contacts, the player contact in the update, and
// the degenerate contacts: no gravity, upward gravity, a start under the
// floor, grazing the dome, lying on the floor.
#include "SimFixture.h"
#include "sim/WorldScale.h"

#include <random>

namespace {

// The tests either call b.move on one ball, to check a single step against a closed formula, or
// run ballList.advance frame by frame, which also tests contact with the player. They share
// ballList, ballGravity, player and ballsStalled, so a test sets what it depends on before it
// moves a ball, and loops over cases set ballList.count to 0 first.
class Motion : public SimTest {};

// The expected values hold for one bounce only. After the contact at tc the ball needs another 2 *
// tc to come down again, so dt has to lie between tc and 3 * tc.
struct FloorCase {
    float height; // centre at rest, design units
    float vx;     // horizontal speed, world units per second
    float dt;     // one move
};

TEST_F(Motion, FloorBounceAtTheExactContactTime) {
    const FloorCase cases[] = {
        {100.0f, 0.0f, 1.5f}, {60.0f, 1.5f, 1.0f}, {300.0f, -0.7f, 3.0f}, {21.0f, 0.0f, 0.2f}};
    for (const FloorCase& c : cases) {
        ballList.count = 0;
        const float r = S(20.0f);
        Ball& b = addBall(Vec3(0.0f, S(c.height), 0.0f), Vec3(c.vx, 0.0f, 0.0f), r);
        // Gravity points down, so the sign is turned to get a positive g. The reference runs in
        // double to keep its own rounding well below the tolerances.
        const double g = -(double)ballGravity.y;
        const double h = (double)S(c.height) - r;
        // A fall from rest covers h = g * t * t / 2, solved here for t. h is the drop of the
        // centre, which stops one radius above the floor.
        const double tc = std::sqrt(2.0 * h / g);
        // Without a contact inside the move, the bounce formulas below would not apply.
        ASSERT_LT(tc, c.dt);
        b.move(c.dt);
        // up is the speed gained in the fall, which the floor turns round without loss; rest is
        // the time left for the second parabola.
        const double up = g * tc, rest = (double)c.dt - tc;
        // The last sub-step starts on the floor with the reversed speed.
        EXPECT_EQ(b.prevPos.y, r) << c.height;
        // The tolerance is relative because the contact speed differs from case to case.
        EXPECT_NEAR(b.stepVel.y, up, 1e-4 * up);
        EXPECT_NEAR(b.pos.y, r + up * rest - 0.5 * g * rest * rest, 1e-4);
        EXPECT_NEAR(b.vel.y, up - g * rest, 1e-4);
        // The floor changes only the vertical speed, so x runs on evenly through both sub-steps.
        EXPECT_NEAR(b.pos.x, c.vx * c.dt, 1e-4);
        EXPECT_GE(b.pos.y, r);
        // The bounce drew a new spin for the speed at the end of the free flight.
        EXPECT_GT(b.spinRate.length(), 0.0f);
    }
}

TEST_F(Motion, FreeFlightWithoutContactIsOneParabola) {
    Ball& b = addBall(Vec3(1.0f, 4.0f, -2.0f), Vec3(0.5f, 1.0f, 0.25f), S(20.0f));
    const Vec3 spin = b.spinRate;
    b.move(0.25f);
    const double g = ballGravity.y;
    // 1.0 + 0.5 * 0.25 = 1.125; below, 0.0625 is the square of the 0.25 s step.
    EXPECT_NEAR(b.pos.x, 1.125, 1e-6);
    EXPECT_NEAR(b.pos.y, 4.0 + 0.25 + 0.5 * g * 0.0625, 1e-6);
    EXPECT_NEAR(b.vel.y, 1.0 + g * 0.25, 1e-6);
    // Without a contact the move is one sub-step, so prevPos still holds the start.
    EXPECT_EQ(b.prevPos.y, 4.0f);
    EXPECT_EQ(b.spinRate.x, spin.x); // no contact, no new spin
}

// Guards against energy drift: a tiny gain or loss at each bounce would add up over 300 seconds,
// that is 18000 frames.
TEST_F(Motion, BouncesBackToTheSameHeightIndefinitely) {
    const float h = S(200.0f), r = S(20.0f);
    Ball& b = addBall(Vec3(2.0f, h, 1.0f), Vec3(), r);
    // Both start beyond the values they will take, so the first sample replaces them.
    float top = 0.0f, low = 1e9f;
    for (int frame = 0; frame < 60 * 300; ++frame) {
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
        low = std::min(low, b.pos.y);
        // Only the last ten seconds count, after the drift had time to build up. Heights are
        // sampled at frame ends, so the true peak may fall between two samples; half a frame from
        // the peak costs just 0.5 * g / (120 * 120), well inside the 1e-3 tolerance.
        if (frame >= 60 * 290) top = std::max(top, b.pos.y);
    }
    EXPECT_NEAR(top, h, 1e-3f);
    EXPECT_GE(low, r);
    // Exact equality is right here: the ball has no sideways speed, so nothing may ever be added
    // to x or z.
    EXPECT_EQ(b.pos.x, 2.0f);
    EXPECT_EQ(b.pos.z, 1.0f);
}

TEST_F(Motion, DomeContactPlacesAndDeflects) {
    // k is the largest distance the centre may have from the origin; at k the ball touches the
    // dome from inside.
    const float r = S(20.0f), k = worldSize - r;
    struct DomeCase {
        Vec3 pos, vel;
    };
    const DomeCase cases[] = {{Vec3(5.0f, 2.0f, 0.0f), Vec3(6.0f, 0.5f, 0.0f)},
                              {Vec3(0.0f, 7.0f, 0.0f), Vec3(0.3f, 4.0f, -0.2f)},
                              {Vec3(-3.0f, 2.0f, 5.0f), Vec3(-5.0f, 1.0f, 8.0f)}};
    for (const DomeCase& c : cases) {
        ballList.count = 0;
        Ball& b = addBall(c.pos, c.vel, r);
        // domeHitTime is asked before a move has run, so the start point and the velocity of the
        // sub-step are filled in by hand.
        b.prevPos = c.pos;
        b.stepVel = c.vel;
        const double t = b.domeHitTime();
        // The time feeds the reference path below, so a case that misses the dome has to stop
        // here.
        ASSERT_TRUE(std::isfinite(t));
        ASSERT_GT(t, 0.0);
        // The contact point by the exact path.
        const double g = ballGravity.y;
        const double cx = c.pos.x + c.vel.x * t, cz = c.pos.z + c.vel.z * t;
        const double cy = c.pos.y + c.vel.y * t + 0.5 * g * t * t;
        EXPECT_NEAR(std::sqrt(cx * cx + cy * cy + cz * cz), k, 1e-4);
        // Gravity acts on y alone; the horizontal speed at the contact is still the starting one.
        const Vec3 velAtContact(c.vel.x, (float)(c.vel.y + g * t), c.vel.z);

        // Move to just past the contact: the ball sits on the sphere W - radius
        // and heads for the point half-way along its old direction.
        b.move((float)(t * (1.0 + 1e-6)));
        // The move runs on for a millionth of t after the contact, too short to leave the sphere
        // by more than the tolerance.
        EXPECT_NEAR(b.pos.length(), k, 1e-4);
        // No tolerance on purpose: rounding must not push the ball's surface beyond the dome. The
        // sum is done in double so that the check adds no float rounding of its own.
        EXPECT_LE((double)b.pos.length() + r, (double)worldSize);
        EXPECT_NEAR(b.vel.length(), velAtContact.length(), 1e-4);
        // The aim point lies at half of k, inside the sphere, so the new direction leads inwards
        // even when the ball only grazes the dome.
        const Vec3 aim = velAtContact.normalized() * (k * 0.5f);
        const Vec3 want = (aim - b.pos).normalized();
        const Vec3 got = b.vel.normalized();
        EXPECT_NEAR(got.x, want.x, 1e-3);
        EXPECT_NEAR(got.y, want.y, 1e-3);
        EXPECT_NEAR(got.z, want.z, 1e-3);
    }
}

TEST_F(Motion, DeflectionKeepsTheSpeed) {
    const float r = S(20.0f), k = worldSize - r;
    // A 3-4-5 velocity gives a speed of 5 and the direction (0.6, 0.8, 0). The aim point is then
    // (0.3k, 0.4k, 0), the way to it (-0.7k, 0.4k, 0), and the new velocity about (-4.34, 2.48,
    // 0).
    Ball& b = addBall(Vec3(k, 0.0f, 0.0f), Vec3(3.0f, 4.0f, 0.0f), r);
    b.deflectFromDome();
    EXPECT_FLOAT_EQ(b.vel.length(), 5.0f);
    // Aim at (0.6, 0.8, 0) * k / 2 from (k, 0, 0).
    const Vec3 want = (Vec3(0.6f * k * 0.5f, 0.8f * k * 0.5f, 0.0f) - Vec3(k, 0, 0)).normalized();
    EXPECT_NEAR(b.vel.x, want.x * 5.0f, 1e-5);
    EXPECT_NEAR(b.vel.y, want.y * 5.0f, 1e-5);
}

TEST_F(Motion, EarlierSurfaceWins) {
    const float r = S(20.0f), k = worldSize - r;
    struct Case {
        Vec3 pos, vel;
        bool floorFirst;
    };
    // In the first case the dome is at most about 0.05 / 20 = 0.0025 s away and the floor about
    // 0.5 / 3 = 0.17 s. In the second the floor comes after about 0.01 / 6 = 0.0017 s, long before
    // the dome.
    const Case cases[] = {
        // Fast towards the near dome, slowly down to the floor.
        {Vec3(k - 0.05f, r + 0.5f, 0.0f), Vec3(20.0f, -3.0f, 0.0f), false},
        // Just above the floor and falling, the dome a metre away.
        {Vec3(k - 1.0f, r + 0.01f, 0.0f), Vec3(2.0f, -6.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        ballList.count = 0;
        Ball& b = addBall(c.pos, c.vel, r);
        b.prevPos = c.pos;
        b.stepVel = c.vel;
        const double tf = b.floorHitTime(), td = b.domeHitTime();
        // Checks the set-up itself: the case must really meet the surface it names first.
        ASSERT_EQ(tf < td, c.floorFirst);
        const float dt = (float)std::max(tf, td) * 1.001f;
        // Ends the move 1e-5 s after the earlier contact. prevPos then still holds that contact
        // point, which tells which surface was handled; a longer move could overwrite it with a
        // second contact.
        b.move(std::min(dt, (float)std::min(tf, td) + 1e-5f));
        if (c.floorFirst) {
            EXPECT_EQ(b.prevPos.y, r);
        } else {
            EXPECT_NEAR(b.prevPos.length(), k, 1e-4);
        }
        EXPECT_TRUE(insideArena(b));
    }
}

TEST_F(Motion, StalledBallsDoNotMoveButStillTouch) {
    // This reference is used again after the next addBall, so the test relies on records staying
    // in place when the list grows.
    Ball& flying = addBall(Vec3(0.0f, 3.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f), S(20.0f));
    player.position = Vec3(5.0f, 1.0f, 0.0f);
    Ball& touching = addBall(Vec3(5.0f, 1.2f, 0.0f), Vec3(0.0f, 2.0f, 0.0f), S(20.0f));
    ballsStalled = true;
    // Stalling skips the motion, gravity included, which is why vel.y must stay exactly 1. The
    // contact with the player is still tested.
    ballList.advance(0.1f, player.body(), ballsStalled);
    EXPECT_EQ(flying.pos.y, 3.0f);
    EXPECT_EQ(flying.vel.y, 1.0f);
    EXPECT_EQ(touching.state, DYING);
    ballsStalled = false;
    // The kept velocity takes effect again: the ball rises by nearly 0.1 in this step.
    ballList.advance(0.1f, player.body(), ballsStalled);
    EXPECT_GT(flying.pos.y, 3.0f);
}

TEST_F(Motion, TouchingThePlayer) {
    player.position = Vec3(0.0f, 1.0f, 0.0f);
    // Contact begins when the centres are closer than the two radii together. The cases at 0.99
    // and 1.01 of this distance enclose the limit.
    const float reach = player.bodyRadius + S(20.0f);
    struct Case {
        float distance;
        int invisibleFlag;
        float hitPoints;
        bool destroyed;
    };
    // The 500 hit points show that a touch destroys a ball however strong it is. The last case is
    // well within reach, and only the invisible flag prevents the contact.
    const Case cases[] = {{reach * 0.5f, 0, 1.0f, true},
                          {reach * 0.99f, 0, 500.0f, true},
                          {reach * 1.01f, 0, 1.0f, false},
                          {reach * 0.5f, 1, 1.0f, false}};
    for (const Case& c : cases) {
        ballList.count = 0;
        invisible = c.invisibleFlag;
        player.hitRun = 4;
        ballsStalled = true; // hold the ball where it is put
        Ball& b = addBall(Vec3(c.distance, 1.0f, 0.0f), Vec3(), S(20.0f), NORMAL, c.hitPoints);
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
        EXPECT_EQ(b.state == DYING, c.destroyed) << c.distance;
        // A touch ends the run of hits; a ball that does not touch leaves it at 4.
        EXPECT_EQ(player.hitRun, c.destroyed ? 0 : 4);
    }
    // The last case leaves the flag set.
    invisible = 0;
}

// Invariants of every move: inside the arena, finite, speed kept by the bounces.
void expectSane(const Ball& b, const char* what, int frame) {
    // A failed ASSERT leaves only this helper, not the test that called it. A caller that wants to
    // stop has to look at HasFatalFailure, as the start-up test does.
    ASSERT_TRUE(finiteBall(b)) << what << " frame " << frame;
    ASSERT_TRUE(insideArena(b)) << what << " frame " << frame << " y " << b.pos.y << " |p| "
                                << b.pos.length();
}

// One start state with its own vertical gravity; the label appears in the failure messages.
struct DegenerateCase {
    const char* what;
    float gy; // world units per second squared
    Vec3 pos, vel;
};

TEST_F(Motion, DegenerateContactsEndInsideAndFinite) {
    const float r = S(20.0f), k = worldSize - r;
    // The balls placed at half a radius start outside the arena, and the first move has to bring
    // them in because the checks begin right after it. The huge speed is about 1208 units per
    // second, so a 0.25 s move covers some 302 units of path and has to cope with repeated
    // contacts.
    const DegenerateCase cases[] = {
        {"no gravity, into the floor", 0.0f, Vec3(1, 2, 0), Vec3(0.5f, -3.0f, 0.2f)},
        {"no gravity, into the dome", 0.0f, Vec3(0, 2, 0), Vec3(7.0f, 0.5f, -3.0f)},
        {"no gravity, level flight", 0.0f, Vec3(0, r, 0), Vec3(4.0f, 0.0f, 1.0f)},
        {"upward gravity", 3.0f, Vec3(1, 1, 1), Vec3(0.2f, -1.0f, 0.0f)},
        {"upward gravity, at rest on the floor", 5.0f, Vec3(0, r, 0), Vec3()},
        {"start under the floor, slow upwards", -1.68f, Vec3(2, r * 0.5f, 0), Vec3(0, 0.01f, 0)},
        {"start under the floor, downwards", -1.68f, Vec3(2, r * 0.5f, 0), Vec3(1, -2.0f, 0)},
        {"lying on the floor", -1.68f, Vec3(0, r, 0), Vec3(1.0f, 0.0f, 0.5f)},
        {"lying on the floor at rest", -1.68f, Vec3(3, r, 3), Vec3()},
        {"on the dome edge at the floor", -1.68f, Vec3(k, r, 0), Vec3(1.0f, 0.0f, 0.0f)},
        {"grazing the dome top", -1.68f, Vec3(0, k, 0), Vec3(2.0f, 0.0f, 0.0f)},
        {"pressed to the dome top", 2.0f, Vec3(0, k, 0), Vec3()},
        {"huge speed", -1.68f, Vec3(0, 3, 0), Vec3(900.0f, -700.0f, 400.0f)},
    };
    for (const DegenerateCase& c : cases) {
        ballList.count = 0;
        ballGravity.y = c.gy;
        Ball& b = addBall(c.pos, c.vel, r);
        const float speed = b.vel.length();
        for (int frame = 0; frame < 600; ++frame) {
            // Every seventh frame is a long one, starting with the first, so both step lengths
            // meet the same state. The 600 frames make about 30 seconds.
            ballList.advance(frame % 7 == 0 ? 0.25f : 1.0f / 60.0f, player.body(), ballsStalled);
            expectSane(b, c.what, frame);
            // Without gravity only the contacts change the velocity, and they may turn it but not
            // alter its length. The 1 in the tolerance keeps it usable for slow balls.
            if (c.gy == 0.0f) {
                ASSERT_NEAR(b.vel.length(), speed, 1e-3f * (1 + speed)) << c.what;
            }
        }
    }
}

TEST_F(Motion, LyingBallRollsWithoutBouncing) {
    const float r = S(20.0f);
    Ball& b = addBall(Vec3(-2.0f, r, 0.0f), Vec3(0.5f, 0.0f, 0.0f), r);
    // Known values in place of the drawn spin: a bounce would draw a new one and so give itself
    // away.
    b.spinRate = Vec3(1.0f, 2.0f, 3.0f);
    for (int frame = 0; frame < 120; ++frame)
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
    // Exact, because gravity must neither sink a resting ball into the floor nor build up a
    // falling speed that would start tiny bounces.
    EXPECT_EQ(b.pos.y, r);
    EXPECT_EQ(b.vel.y, 0.0f);
    // 120 frames are 2 seconds; at 0.5 units per second the ball goes from -2 to -1.
    EXPECT_NEAR(b.pos.x, -1.0f, 1e-4f);
    EXPECT_EQ(b.spinRate.x, 1.0f); // no contact was made
}

TEST_F(Motion, PressedAgainstTheDomeStaysPut) {
    const float r = S(20.0f), k = worldSize - r;
    // Upward gravity makes the dome top a resting place, the counterpart of lying on the floor.
    // Being pressed there must not count as a fresh contact in each frame, so the spin set by hand
    // has to survive.
    ballGravity.y = 2.0f;
    Ball& b = addBall(Vec3(0.0f, k, 0.0f), Vec3(), r);
    b.spinRate = Vec3(1.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < 60; ++frame)
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
    EXPECT_TRUE(insideArena(b));
    EXPECT_NEAR(b.pos.y, k, 1e-4f);
    EXPECT_EQ(b.spinRate.x, 1.0f);
}

TEST_F(Motion, RandomFlightsStayInsideUnderAnyGravity) {
    // A fixed seed gives the same draws on each run, so a failure can be repeated. Adding or
    // moving a draw changes the balls that follow.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float gravities[] = {-1.68f, 0.0f, 1.68f, -40.0f};
    for (float gy : gravities) {
        ballList.count = 0;
        ballGravity.y = gy;
        for (int i = 0; i < 300; ++i) {
            // unit lies between -1 and 1, so the radius runs from 0.5 to 1.5 times S(20).
            const float r = S(20.0f) * (0.5f + 0.5f * (unit(rng) + 1.0f));
            const float k = worldSize - r;
            // Half the balls start exactly on the dome moving along it.
            Vec3 p(unit(rng), std::fabs(unit(rng)), unit(rng));
            p = p.normalized() * (i % 2 ? k : k * 0.5f);
            // Raising y alone lengthens the vector, so a low point on the dome can end up slightly
            // beyond k. The first move has to cope with that too.
            if (p.y < r) p.y = r;
            Vec3 v(unit(rng) * 8.0f, unit(rng) * 8.0f, unit(rng) * 8.0f);
            addBall(p, v, r);
        }
        for (int frame = 0; frame < 240; ++frame) {
            ballList.advance(frame % 11 == 0 ? 0.5f : 1.0f / 60.0f, player.body(), ballsStalled);
            for (int i = 0; i < ballList.count; ++i)
                expectSane(ballList.items[i], "random", frame);
        }
    }
}

TEST_F(Motion, StartupBallsStayInsideForTenSeconds) {
    // Seeded before startupFill so that the fill draws the same balls each time.
    gameSrand(8);
    ballList.startupFill();
    player.initStartValues(&frameTimer); // the start-up body, which touches balls
    int touched = 0;
    for (int frame = 0; frame < 600; ++frame) {
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
        for (int i = 0; i < ballList.count; ++i) {
            const Ball& b = ballList.items[i];
            // A ball that touched the player is DYING but keeps its record, so it is passed over
            // here and counted after the loop.
            if (b.state != ACTIVE) continue;
            expectSane(b, "start-up", frame);
            // Stops at the first bad ball; otherwise one fault could be reported for up to 2000
            // balls in each of 600 frames.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    for (int i = 0; i < ballList.count; ++i)
        touched += ballList.items[i].state == DYING;
    EXPECT_EQ(ballList.count, 2000); // the update never removes records
    EXPECT_GT(touched, 0);           // some flew into the player
}

TEST_F(Motion, UpdateUsesTheFrameDelta) {
    Ball& b = addBall(Vec3(0.0f, 5.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), S(20.0f));
    frameTimer.lap();
    // Moves the start of the lap back by 0.1 s, so the next lap measures at least that much
    // without waiting.
    frameTimer.rewind(0.1);
    frameTimer.lap();
    // Real time passes between the laps as well, so the measured delta is compared, not 0.1
    // itself. At a speed of 1 the distance covered equals it.
    const float dt = frameTimer.delta();
    ASSERT_GE(dt, 0.1f);
    EXPECT_EQ(ballList.update(player.body(), ballsStalled), 0);
    EXPECT_NEAR(b.pos.x, dt, 1e-6f);
}

} // namespace
