// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A known game world for the rules tests: world scale, an empty ball list, a
// fresh Player and Game as start-up leaves them, no sound, no keys held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "app/App.h"
#include "core/Actions.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/PlayInput.h"
#include "render/TextureSet.h"
#include "console/Console.h"
#include "game/Game.h"
#include "game/Player.h"
#include "ui/Menu.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "support/Balls.h"
#include "support/Clock.h"
#include "sim/WorldScale.h"

// The next frame lasts `seconds`.
inline void setFrameDelta(double seconds) {
    stepTimer(frameTimer, seconds);
}

// Moves the given timers of the rules as if `seconds` of game time had passed.
inline void passTime(double seconds, std::initializer_list<GameTimer*> clocks) {
    for (GameTimer* clock : clocks)
        clock->rewind(seconds);
}

inline float S(float designUnits) {
    return scaled(designUnits);
}

// The frame's input as the default bindings make it of a key (a Windows
// virtual-key code, as the window procedure has it) held down or let go.
inline void holdKey(uint32_t vk, bool down = true) {
    const int action = bindings.actionOf(keyOfVirtualKey(vk, false));
    ASSERT_GE(action, 0) << "no binding for virtual key " << vk;
    if (down)
        playInput.held |= 1u << action;
    else
        playInput.held &= ~(1u << action);
}

// A press of the key since the last frame (Escape: the pause it always is).
inline void pressKey(uint32_t vk) {
    const int action =
        vk == VK_ESCAPE ? (int)ACTION_PAUSE : bindings.actionOf(keyOfVirtualKey(vk, false));
    ASSERT_GE(action, 0) << "no binding for virtual key " << vk;
    ++playInput.presses[action];
}

// The left mouse button held down or let go.
inline void holdFire(bool down = true) {
    const int action = bindings.actionOf(keyOfMouseButton(1));
    ASSERT_EQ(action, ACTION_FIRE);
    if (down)
        playInput.held |= 1u << action;
    else
        playInput.held &= ~(1u << action);
}

class GameRules : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool scaledOnce = false;
        if (!scaledOnce) {
            computeWorldScale();
            scaleWalkSpeed();
            scalePlayerGravity();
            ballGravity = Vec3(0.0f, S(-100.8f), 0.0f);
            scaledOnce = true;
        }
        ballList.allocate(BallList::capacity);
    }

    void SetUp() override {
        soundStat = 0;
        live = 0;
        invisible = 0;
        evershot = 0;
        nopause = 0;
        floorChoice = -1;
        usemouse = 1;
        input = 1;
        draw = 1;
        bindings.setDefaults();
        inputFeed.reset();
        playInput = PlayInput{};
        std::fill(std::begin(textureSet.loadFailed), std::end(textureSet.loadFailed), 0);
        console.reset();
        game.page = PAGE_MAIN;
        menuSystem.selectedItem = -1;
        ballsStalled = false;
        ballList.count = 0;
        ballList.spawnClock = &frameTimer;
        player = Player();
        player.initStartValues(&frameTimer);
        game = Game();
        game.init(&ballList);
        connectRooms();
        gameSrand(1234);
        setFrameDelta(1.0 / 60.0);
    }

    void TearDown() override {
        playInput = PlayInput{};
        ballsStalled = false;
        console.reset();
    }

    // One live ball built from the list's spawn defaults.
    static Ball& addBall(Vec3 pos, float radius, BallKind kind, float hitPoints = 1.0f,
                         float touchDamage = 27.0f, Vec3 vel = Vec3()) {
        return spawnTestBall(pos, vel, radius, kind, hitPoints, touchDamage);
    }

    // Player in the middle of the arena on the floor, looking along +x.
    static void standInCentre(float yaw = 0.0f, float pitch = 0.0f) {
        player.setPose(0.0f, player.eyeHeight, 0.0f, 0.0f, 1.0f, 0.0f, pitch, yaw);
        player.updateLookDir();
    }

    static std::string message() { return game.messageText ? *game.messageText : std::string(); }
};
