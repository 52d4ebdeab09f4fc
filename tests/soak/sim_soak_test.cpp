// SPDX-License-Identifier: GPL-2.0-or-later
// The ball simulation run for a long time: the start-up's 2000 balls under
// random frame times from 0 to 0.5 s and several gravities. Every ball must
// stay a finite number inside the dome and above the floor, frame after frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "core/Config.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

namespace {

// Rounding room of the containment checks, world units (the arena radius is 10).
constexpr double tolerance = 1e-3;

struct SoakCase {
    const char* name;
    float gravity; // the y component, as the console's ballg stores it
    uint32_t seed;
};

// Frames per gravity. The default keeps a sanitized run to a few minutes;
// KORVANE_SOAK_FRAMES=250000 gives the full million over the four gravities.
long framesPerCase() {
    if (const char* env = std::getenv("KORVANE_SOAK_FRAMES")) {
        const long n = std::atol(env);
        if (n > 0) return n;
    }
    return 30000;
}

struct Damage {
    long frame = -1;
    int ball = -1;
    std::string what;
};

// First fault of the list after a frame, if any.
bool findFault(long frame, Damage& out) {
    for (int i = 0; i < ballList.count; ++i) {
        const Ball& b = ballList.items[i];
        const bool finite = std::isfinite(b.pos.x) && std::isfinite(b.pos.y) &&
                            std::isfinite(b.pos.z) && std::isfinite(b.vel.x) &&
                            std::isfinite(b.vel.y) && std::isfinite(b.vel.z);
        const char* what = nullptr;
        if (!finite)
            what = "not finite";
        else if ((double)b.pos.y < (double)b.radius - tolerance)
            what = "below the floor";
        else if (std::sqrt((double)b.pos.x * b.pos.x + (double)b.pos.y * b.pos.y +
                           (double)b.pos.z * b.pos.z) +
                     b.radius >
                 (double)worldSize + tolerance)
            what = "outside the dome";
        if (what) {
            out.frame = frame;
            out.ball = i;
            out.what = std::string(what) + " at (" + std::to_string(b.pos.x) + ", " +
                       std::to_string(b.pos.y) + ", " + std::to_string(b.pos.z) + ") vel (" +
                       std::to_string(b.vel.x) + ", " + std::to_string(b.vel.y) + ", " +
                       std::to_string(b.vel.z) + ")";
            return true;
        }
    }
    return false;
}

class SimulationSoak : public ::testing::TestWithParam<SoakCase> {
  protected:
    void SetUp() override {
        computeWorldScale();
        initBallGravity();
        soundStat = 0;
        evershot = 0;
        invisible = 0;
        ballsStalled = false;
        ballList.hiddenSlot = -1;
        player = Player();
        player.initStartValues(&frameTimer);
        // Out of every ball's reach, so all 2000 keep flying for the whole run.
        player.position = Vec3(0.0f, 1000.0f, 0.0f);
        gameSrand(GetParam().seed);
        ballList.count = 0;
        ballList.startupFill();
        ASSERT_EQ(ballList.count, BallList::capacity);
        ballGravity.y = GetParam().gravity;
    }

    void TearDown() override {
        initBallGravity();
        ballList.count = 0;
    }
};

TEST_P(SimulationSoak, BallsStayFiniteInsideTheArena) {
    const long frames = framesPerCase();
    std::mt19937 rng(GetParam().seed);
    std::uniform_real_distribution<float> frameTime(0.0f, 0.5f);
    Damage fault;
    float longest = 0.0f;
    long zeroFrames = 0;
    for (long f = 0; f < frames; ++f) {
        // A zero frame every so often: the clock can stand still between two laps.
        const float dt = (f % 97 == 0) ? 0.0f : frameTime(rng);
        if (dt == 0.0f) ++zeroFrames;
        if (dt > longest) longest = dt;
        ballList.advance(dt, player.body(), ballsStalled);
        if (findFault(f, fault)) break;
    }
    EXPECT_EQ(fault.frame, -1) << "frame " << fault.frame << ", ball " << fault.ball << ": "
                               << fault.what;
    // The run covered what it was meant to: every ball still there and active,
    // frame times up to nearly the maximum, zero frames included.
    EXPECT_EQ(ballList.count, BallList::capacity);
    int active = 0;
    for (int i = 0; i < ballList.count; ++i)
        active += ballList.items[i].state == ACTIVE;
    EXPECT_EQ(active, BallList::capacity);
    EXPECT_GT(longest, 0.49f);
    EXPECT_GT(zeroFrames, 0);
    EXPECT_EQ(ballGravity.y, GetParam().gravity);
}

INSTANTIATE_TEST_SUITE_P(
    Gravities, SimulationSoak,
    ::testing::Values(SoakCase{"Default", -1.68f, 11}, SoakCase{"Weightless", 0.0f, 22},
                      SoakCase{"Upward", 5.0f, 33}, SoakCase{"Heavy", -50.0f, 44}),
    [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

} // namespace
