// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A known world for the ball tests: world scale and gravity as at start-up,
// fresh ball records, no sound, the player far from every ball.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/Config.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "support/Balls.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

inline float S(float designUnits) {
    return scaled(designUnits);
}
inline float arenaW() {
    return worldSize;
}

// Inside the arena by the motion's own tests.
inline bool insideArena(const Ball& b) {
    return b.pos.y >= b.radius && (double)b.pos.length() + b.radius <= (double)worldSize;
}

inline bool finiteBall(const Ball& b) {
    return std::isfinite(b.pos.x) && std::isfinite(b.pos.y) && std::isfinite(b.pos.z) &&
           std::isfinite(b.vel.x) && std::isfinite(b.vel.y) && std::isfinite(b.vel.z);
}

inline uint32_t bits(float v) {
    return std::bit_cast<uint32_t>(v);
}

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        computeWorldScale();
        initBallGravity();
        soundStat = 0;
        evershot = 0;
        invisible = 0;
        live = 0;
        ballsStalled = false;
        ballList.hiddenSlot = -1;
        ballList.allocate(BallList::capacity);
        ASSERT_NE(ballList.items, nullptr);
        for (int i = 0; i <= BallList::capacity; ++i)
            ballList.items[i] = Ball();
        ballList.count = 0;
        ballList.spawnClock = &frameTimer;
        player = Player();
        player.initStartValues(&frameTimer);
        parkPlayer();
        game = Game();
        game.init(&ballList);
        gameSrand(4321);
    }

    void TearDown() override {
        ballsStalled = false;
        initBallGravity();
        ballList.hiddenSlot = -1;
    }

    // The player stands where no ball can reach him.
    static void parkPlayer() { player.position = Vec3(0.0f, 1000.0f, 0.0f); }

    static Ball& addBall(Vec3 pos, Vec3 vel, float radius, BallKind kind = NORMAL,
                         float hitPoints = 1.0f, float touchDamage = 27.0f) {
        Ball& b = spawnTestBall(pos, vel, radius, kind, hitPoints, touchDamage);
        // As after a frame in which it flew: the previous position is its own.
        b.prevPos = pos;
        return b;
    }
};
