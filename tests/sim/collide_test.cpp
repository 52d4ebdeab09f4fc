// SPDX-License-Identifier: GPL-2.0-or-later
// Ball-to-ball contacts, and the grid pass against the every-pair pass.
#include "SimFixture.h"
#include "sim/WorldScale.h"

#include <random>
#include <vector>

namespace {

class Collide : public SimTest {
  protected:
    // Two balls that touch now and were apart at their previous positions.
    static void approach(Ball& b, Vec3 from) { b.prevPos = from; }
};

TEST_F(Collide, HeadOnExchange) {
    const float r = 0.3f;
    struct Case {
        float va, vb;
    };
    const Case cases[] = {{2.0f, -2.0f}, {3.0f, 0.0f}, {1.5f, -0.5f}};
    for (const Case& c : cases) {
        ballList.count = 0;
        Ball& a = addBall(Vec3(0.0f, 2.0f, 0.0f), Vec3(c.va, 0.0f, 0.0f), r);
        Ball& b = addBall(Vec3(0.59f, 2.0f, 0.0f), Vec3(c.vb, 0.0f, 0.0f), r);
        approach(a, Vec3(-0.1f, 2.0f, 0.0f));
        approach(b, Vec3(0.7f, 2.0f, 0.0f));
        ballList.collide();
        EXPECT_FLOAT_EQ(a.vel.x, c.vb);
        EXPECT_FLOAT_EQ(b.vel.x, c.va);
        EXPECT_EQ(a.vel.y, 0.0f);
        // Both got a spin for their new speed.
        EXPECT_NEAR(a.spinRate.length(), std::fabs(c.vb) * inverseWorldScale(), 1e-2f);
        EXPECT_NEAR(b.spinRate.length(), std::fabs(c.va) * inverseWorldScale(), 1e-2f);
    }
}

TEST_F(Collide, GlancingContactKeepsTheCrossComponents) {
    const float r = 0.3f;
    Ball& a = addBall(Vec3(0.0f, 2.0f, 0.0f), Vec3(1.0f, 2.0f, -1.0f), r);
    const Vec3 at(0.4f, 2.3f, 0.2f);
    Ball& b = addBall(at, Vec3(-0.5f, 0.0f, 3.0f), r);
    approach(b, Vec3(1.0f, 3.0f, 1.0f));
    const Vec3 n = (b.pos - a.pos).normalized();
    const Vec3 va = a.vel, vb = b.vel;
    ballList.collide();
    // Along the line of centres the components swap; across it they stay.
    EXPECT_NEAR(dot(a.vel, n), dot(vb, n), 1e-5);
    EXPECT_NEAR(dot(b.vel, n), dot(va, n), 1e-5);
    const Vec3 acrossA = a.vel - n * (float)dot(a.vel, n);
    const Vec3 acrossA0 = va - n * (float)dot(va, n);
    EXPECT_NEAR((acrossA - acrossA0).length(), 0.0f, 1e-5f);
    // Momentum and energy.
    const Vec3 sum = a.vel + b.vel, sum0 = va + vb;
    EXPECT_NEAR((sum - sum0).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(a.vel, a.vel) + dot(b.vel, b.vel), dot(va, va) + dot(vb, vb), 1e-4);
}

struct SkipCase {
    const char* what;
    Vec3 prevB; // previous position of the second ball (the first was at its place)
    BallState stateB;
    Vec3 posB;
};

TEST_F(Collide, PairsThatAreNotHandled) {
    const float r = 0.3f;
    const SkipCase cases[] = {
        {"overlapping before and now", Vec3(0.2f, 2.0f, 0.0f), ACTIVE, Vec3(0.3f, 2.0f, 0.0f)},
        {"apart now", Vec3(2.0f, 2.0f, 0.0f), ACTIVE, Vec3(0.61f, 2.0f, 0.0f)},
        {"dying partner", Vec3(2.0f, 2.0f, 0.0f), DYING, Vec3(0.3f, 2.0f, 0.0f)},
        {"exactly touching before", Vec3(0.6f, 2.0f, 0.0f), ACTIVE, Vec3(0.3f, 2.0f, 0.0f)},
    };
    for (const SkipCase& c : cases) {
        ballList.count = 0;
        Ball& a = addBall(Vec3(0.0f, 2.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), r);
        Ball& b = addBall(c.posB, Vec3(-1.0f, 0.0f, 0.0f), r);
        b.prevPos = c.prevB;
        b.state = c.stateB;
        ballList.collide();
        EXPECT_EQ(a.vel.x, 1.0f) << c.what;
        EXPECT_EQ(b.vel.x, -1.0f) << c.what;
    }
}

TEST_F(Collide, SameCentreChangesNothing) {
    Ball& a = addBall(Vec3(1.0f, 2.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), 0.3f);
    Ball& b = addBall(Vec3(1.0f, 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), 0.3f);
    b.prevPos = Vec3(3.0f, 2.0f, 0.0f);
    ballList.collide();
    EXPECT_EQ(a.vel.x, 1.0f);
    EXPECT_EQ(b.vel.y, 1.0f);
}

TEST_F(Collide, TwoPartnersInIndexOrder) {
    const float r = 0.3f;
    Ball& a = addBall(Vec3(0.0f, 2.0f, 0.0f), Vec3(1.0f, 0.5f, 0.0f), r);
    Ball& b = addBall(Vec3(0.5f, 2.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f), r);
    Ball& c = addBall(Vec3(-0.3f, 2.45f, 0.0f), Vec3(0.0f, -2.0f, 0.0f), r);
    b.prevPos = Vec3(1.5f, 2.0f, 0.0f);
    c.prevPos = Vec3(-0.3f, 3.5f, 0.0f);
    // a touches both; b and c are 0.92 apart.
    Ball ea = a, eb = b, ec = c;
    Ball::bounceOff(ea, eb);
    Ball::bounceOff(ea, ec);
    ballList.collide();
    EXPECT_EQ(bits(a.vel.x), bits(ea.vel.x));
    EXPECT_EQ(bits(a.vel.y), bits(ea.vel.y));
    EXPECT_EQ(bits(b.vel.x), bits(eb.vel.x));
    EXPECT_EQ(bits(c.vel.y), bits(ec.vel.y));
    // The other order gives another result.
    Ball fa = a, fb = b, fc = c;
    fa.vel = Vec3(1.0f, 0.5f, 0.0f);
    fb.vel = Vec3(-1.0f, 0.0f, 0.0f);
    fc.vel = Vec3(0.0f, -2.0f, 0.0f);
    Ball::bounceOff(fa, fc);
    Ball::bounceOff(fa, fb);
    EXPECT_GT((fa.vel - ea.vel).length() + (fb.vel - eb.vel).length(), 1e-3f);
}

TEST_F(Collide, StalledPairExchangesEveryFrame) {
    const float r = 0.3f;
    Ball& a = addBall(Vec3(0.0f, 2.0f, 0.0f), Vec3(2.0f, 0.0f, 0.0f), r);
    Ball& b = addBall(Vec3(0.5f, 2.0f, 0.0f), Vec3(-1.0f, 0.0f, 0.0f), r);
    b.prevPos = Vec3(1.0f, 2.0f, 0.0f);
    ballsStalled = true;
    const float expected[][2] = {{-1.0f, 2.0f}, {2.0f, -1.0f}, {-1.0f, 2.0f}};
    for (const auto& e : expected) {
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
        EXPECT_FLOAT_EQ(a.vel.x, e[0]);
        EXPECT_FLOAT_EQ(b.vel.x, e[1]);
        EXPECT_EQ(a.pos.x, 0.0f);
    }
}

// Every field the simulation touches, bit for bit, and the generator's state.
void expectSameBalls(const std::vector<Ball>& want, int frame) {
    ASSERT_EQ(ballList.count, (int)want.size()) << frame;
    for (int i = 0; i < ballList.count; ++i) {
        const Ball& g = ballList.items[i];
        const Ball& w = want[i];
        const float gf[] = {g.pos.x,      g.pos.y,      g.pos.z,      g.prevPos.x,  g.prevPos.y,
                            g.prevPos.z,  g.vel.x,      g.vel.y,      g.vel.z,      g.spinRate.x,
                            g.spinRate.y, g.spinRate.z, g.stepVel.x,  g.stepVel.y,  g.stepVel.z,
                            g.spin.x,     g.hitPoints,  g.burstAlpha, g.burstScale, g.radius};
        const float wf[] = {w.pos.x,      w.pos.y,      w.pos.z,      w.prevPos.x,  w.prevPos.y,
                            w.prevPos.z,  w.vel.x,      w.vel.y,      w.vel.z,      w.spinRate.x,
                            w.spinRate.y, w.spinRate.z, w.stepVel.x,  w.stepVel.y,  w.stepVel.z,
                            w.spin.x,     w.hitPoints,  w.burstAlpha, w.burstScale, w.radius};
        for (size_t f = 0; f < sizeof gf / sizeof gf[0]; ++f)
            ASSERT_EQ(bits(gf[f]), bits(wf[f]))
                << "frame " << frame << " ball " << i << " field " << f;
        ASSERT_EQ(g.state, w.state) << frame << " " << i;
    }
}

// Runs the same frames with both passes from the same start and compares
// after every frame.
void compareRuns(int frames, unsigned seed) {
    const int n = ballList.count;
    std::vector<Ball> start(ballList.items, ballList.items + n);
    std::vector<std::vector<Ball>> reference;
    std::vector<int> refRand;
    gameSrand(seed);
    for (int f = 0; f < frames; ++f) {
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled, true);
        reference.emplace_back(ballList.items, ballList.items + ballList.count);
    }
    refRand.push_back(gameRand());
    refRand.push_back(gameRand());

    ballList.count = n;
    for (int i = 0; i < n; ++i)
        ballList.items[i] = start[i];
    gameSrand(seed);
    for (int f = 0; f < frames; ++f) {
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled, false);
        expectSameBalls(reference[f], f);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(gameRand(), refRand[0]);
    EXPECT_EQ(gameRand(), refRand[1]);
}

TEST_F(Collide, GridPassMatchesEveryPairFromStartup) {
    gameSrand(1);
    ballList.startupFill();
    compareRuns(300, 99);
}

TEST_F(Collide, GridPassMatchesEveryPairOnALateLevel) {
    gameSrand(3);
    player.level = 701;
    game.startLevel(0, 701);
    ASSERT_EQ(ballList.count, 1626);
    parkPlayer();
    compareRuns(240, 5);
}

// Single passes over crowded scenes built to sit on the margins of the
// filter: mixed radii, distances at the reach, dying balls, balls outside the
// arena box, shared centres.
TEST_F(Collide, GridPassMatchesEveryPairOnCrowdedScenes) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int totalHandled = 0;
    for (int scene = 0; scene < 40; ++scene) {
        ballList.count = 0;
        const int n = 50 + (int)(u(rng) * 400);
        const float spread = 0.5f + u(rng) * (scene % 3 == 0 ? 30.0f : 3.0f);
        for (int i = 0; i < n; ++i) {
            const float r = (scene % 2 ? 0.2f : 0.05f + 0.4f * u(rng));
            Vec3 p(spread * (u(rng) - 0.5f), spread * u(rng), spread * (u(rng) - 0.5f));
            if (i > 0 && u(rng) < 0.3f) {
                // Put it at exactly the reach of an earlier ball along an axis.
                const Ball& o = ballList.items[(int)(u(rng) * (float)i)];
                p = o.pos + Vec3(o.radius + r, 0.0f, 0.0f);
            }
            Ball& b = addBall(p, Vec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f), r);
            b.prevPos = p + Vec3(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f) * (0.3f * u(rng));
            if (u(rng) < 0.1f) b.state = DYING;
            if (u(rng) < 0.05f) b.pos = b.pos + Vec3(40.0f, -20.0f, 0.0f);
        }
        std::vector<Ball> start(ballList.items, ballList.items + n);
        gameSrand(scene);
        ballList.collideAllPairs();
        std::vector<Ball> want(ballList.items, ballList.items + n);
        const int afterRef = gameRand();
        for (int i = 0; i < n; ++i)
            ballList.items[i] = start[i];
        gameSrand(scene);
        ballList.collide();
        expectSameBalls(want, scene);
        EXPECT_EQ(gameRand(), afterRef);
        for (int i = 0; i < n; ++i)
            totalHandled += bits(want[i].vel.x) != bits(start[i].vel.x);
    }
    EXPECT_GT(totalHandled, 100); // the scenes did have contacts
}

// A crowd in which every pair closes at once: more candidates than the grid
// pass keeps, so it hands the frame to the every-pair pass.
TEST_F(Collide, CandidateOverflowFallsBackToEveryPair) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int n = 800; // 319600 pairs
    for (int i = 0; i < n; ++i) {
        Ball& b = addBall(Vec3(0.1f * u(rng), 2.0f + 0.1f * u(rng), 0.1f * u(rng)),
                          Vec3(u(rng), u(rng), u(rng)), 0.3f);
        b.prevPos = Vec3(40.0f * (u(rng) - 0.5f), 40.0f * u(rng), 40.0f * (u(rng) - 0.5f));
    }
    std::vector<Ball> start(ballList.items, ballList.items + n);
    gameSrand(3);
    ballList.collideAllPairs();
    std::vector<Ball> want(ballList.items, ballList.items + n);
    const int afterRef = gameRand();
    for (int i = 0; i < n; ++i)
        ballList.items[i] = start[i];
    gameSrand(3);
    ballList.collide();
    expectSameBalls(want, 0);
    EXPECT_EQ(gameRand(), afterRef);
    EXPECT_NE(bits(want[0].vel.x), bits(start[0].vel.x));
}

// One pass of each kind from the same balls; the grid pass must give the
// every-pair result bit for bit. Returns the balls the every-pair pass changed.
int compareOnePass(unsigned seed) {
    const int n = ballList.count;
    std::vector<Ball> start(ballList.items, ballList.items + n);
    gameSrand(seed);
    ballList.collideAllPairs();
    std::vector<Ball> want(ballList.items, ballList.items + n);
    const int afterRef = gameRand();
    for (int i = 0; i < n; ++i)
        ballList.items[i] = start[i];
    gameSrand(seed);
    ballList.collide();
    expectSameBalls(want, (int)seed);
    EXPECT_EQ(gameRand(), afterRef);
    int changed = 0;
    for (int i = 0; i < n; ++i)
        changed += bits(want[i].vel.x) != bits(start[i].vel.x);
    return changed;
}

// Radii the grid cannot work with: so big that the cell size is infinite (it
// once divided by a zero cell count and indexed a negative cell), or so small
// that the squared distances fall below float's normal range, where a
// touching pair slipped through the filter. Both fall back to every pair.
TEST_F(Collide, RadiiBeyondTheGridFallBackToEveryPair) {
    struct Case {
        const char* name;
        float ra, rb;
        Vec3 dir; // from ball 0 to ball 1
        bool touch;
    };
    const float d = 0.57735027f; // 1 / sqrt(3)
    const Case cases[] = {
        {"huge", 2e38f, 0.2f, Vec3(1, 0, 0), true},
        {"largest", 3.4e38f, 0.2f, Vec3(0, 1, 0), true},
        {"huge_but_finite_cell", 1e37f, 0.2f, Vec3(d, d, d), true},
        {"denormal_squares_diagonal", 2.69e-23f, 2.69e-23f, Vec3(d, d, d), true},
        {"denormal_squares_axis", 1e-21f, 1e-21f, Vec3(1, 0, 0), true},
        {"below_denormals", 1e-30f, 1e-30f, Vec3(0, 0, 1), true},
        {"small_but_normal", 1e-9f, 1e-9f, Vec3(d, d, d), true},
        {"tiny_and_zero", 0.0f, 1e-22f, Vec3(0, d, d), true},
        {"tiny_apart", 1e-21f, 1e-21f, Vec3(2, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ballList.count = 0;
        // The pair under test near the origin, where tiny offsets exist, just
        // inside its reach; before the frame it was farther apart than that.
        const float reach = c.ra + c.rb;
        const float step = std::min(reach * 0.9999f, 1.0f);
        const float apart = std::max(reach, 3.0f);
        Ball& a = addBall(Vec3(0, 0, 0), Vec3(1, 0.5f, 0), c.ra);
        a.prevPos = Vec3(-apart, 0, 0);
        Ball& b =
            addBall(Vec3(c.dir.x * step, c.dir.y * step, c.dir.z * step), Vec3(-1, 0, 0.25f), c.rb);
        b.prevPos = Vec3(apart, 0, 0);
        // A row of ordinary balls, touching their neighbours for the first time.
        for (int i = 0; i < 30; ++i) {
            const float x = -5.0f + 0.35f * (float)i;
            Ball& o = addBall(Vec3(x, 2.0f, 1.0f), Vec3(i % 2 ? 1.0f : -1.0f, 0, 1), 0.2f);
            o.prevPos = Vec3(x, 2.0f, 5.0f + (float)i);
        }
        const int changed = compareOnePass(17);
        EXPECT_GT(changed, 10) << "the row had contacts";
        const Vec3 v = ballList.items[0].vel;
        EXPECT_EQ(bits(v.x) != bits(1.0f) || bits(v.y) != bits(0.5f) || bits(v.z) != bits(0.0f),
                  c.touch);
    }
}

} // namespace
