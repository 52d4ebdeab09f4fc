#pragma once
// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed scenes the in-process benchmarks draw, as the console would leave
// them, and their way out on a close or quit.
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "sim/Ball.h"
#include "sim/Random.h"

namespace bench {

// The player as the game starts him, looking along the start-up view, the
// camera on his eye, balls that hurt nobody, the generator at a fixed seed.
inline void startScene() {
    player.reset();
    player.initStartValues(&frameTimer);
    player.pitch = 0.0f;
    player.yaw = 1.57f;
    camera.attachToPlayer(player, 0);
    invisible = 0;
    live = 1;
    gameSrand(1);
}

// The 2000 start-up balls after the 3 seconds the console benchmark waits
// before it starts counting.
inline void startupBalls() {
    ballList.startupFill();
    for (int f = 0; f < 180; ++f)
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
}

inline void level(int grade, int number) {
    player.level = number;
    game.startLevel(grade, number);
}

// The state the scene is drawn in, the fade already over.
inline void settle(int state) {
    game.state = state;
    game.fadeState = FADE_NONE;
    game.fadeLevel = 1.0f;
}

inline bool quitAsked() {
    platform::Event e;
    while (platform::pollEvent(e))
        if (e.type == platform::Event::quit || e.type == platform::Event::close) return true;
    return false;
}

} // namespace bench
