// SPDX-License-Identifier: GPL-2.0-or-later
// Difficulty grades, level set-up, the level-end handshake and the time bonus.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

namespace {
// A level whose set-up needs this many balls no longer fits the list.
constexpr long long levelBallLimit = 1999;
} // namespace

void DifficultyTable::init() {
    for (int k = 1; k <= DIFFICULTY_GRADES; ++k) {
        DifficultyRecord& r = records[k - 1];
        r.normalBallsBase = 12 * k;
        r.normalBallsPerLevel = 2;
        float speed = scaled(50.0f * (float)k);
        r.ballSpeedBase = Vec3(speed, speed, speed);
        float speedStep = scaled(2.0f * (float)k);
        r.ballSpeedPerLevel = Vec3(speedStep, speedStep, speedStep);
        r.pickupBallsBase = k;
        r.ballRadiusBase = scaled(20.0f);
        r.ballRadiusPerLevel = 0.0f;
        r.contactDamageBase = 27.0f;
        r.contactDamagePerLevel = 0.0f;
        r.spawnHeightMax = (float)((double)k * (double)worldSize * 0.1 + (double)scaled(20.0f));
        r.pickupBallsPerLevel = (float)(0.3 * (double)k);
    }
}

const DifficultyRecord& DifficultyTable::record(int grade) const {
    return records[std::clamp(grade, 0, DIFFICULTY_GRADES - 1)];
}

long long DifficultyTable::neededBalls(int grade, int level) const {
    const DifficultyRecord& r = record(grade);
    long long pickups = (long long)((float)level * r.pickupBallsPerLevel);
    return pickups + (long long)r.normalBallsPerLevel * level + r.pickupBallsBase +
           r.normalBallsBase;
}

namespace {

// Floor styles with a texture of their own; every other value is the fourth one.
constexpr int floorStyles[] = {1, 0, 2, 3};
constexpr int fallbackFloorStyle = 1;

bool floorReady(int style) {
    return gameHooks.floorReady == nullptr || gameHooks.floorReady(style);
}

} // namespace

int Game::chooseFloorStyle() {
    bool anyLoaded = false;
    for (int style : floorStyles)
        if (floorReady(style)) anyLoaded = true;
    for (;;) {
        int c = floorChoice > -1 ? floorChoice : randomInt(0, 4);
        if (floorReady(c)) return c;
        // Another draw cannot help: a fixed choice, or nothing loaded at all.
        if (floorChoice > -1 || !anyLoaded) return fallbackFloorStyle;
    }
}

void Game::startLevel(int grade, int level) {
    const DifficultyRecord& r = difficultyTable.record(grade);
    ++levelSerial;
    floorStyle = chooseFloorStyle();
    player.lifeState = ALIVE;
    int n = r.normalBallsPerLevel * level + r.normalBallsBase;
    balls->count = 0;
    player.pitch = 0.0f;
    player.yaw = 0.0f;
    player.lookDir = Vec3(1.0f, 0.0f, 0.0f);
    // At the -x edge, 30 design units in from the dome: inside the walking
    // limit (measured from the origin, eye height included) with room for a
    // whole standing jump, so every control works from the first frame.
    player.position = Vec3(scaled(30.0f) - worldSize, player.eyeHeight, 0.0f);

    int p = r.pickupBallsBase;
    float f = (float)level * r.pickupBallsPerLevel;
    float total = (float)(p + n) + f;
    bool timerBallPlaced = false;
    for (int i = 0; (float)i < total; ++i) {
        if ((float)i < (float)p + f) {
            balls->spawnKind = (i % 2 == 0) ? HEALTH : AMMO;
            // One pickup per level may become the timer ball; the draw is made
            // for every pickup so the ball positions do not depend on nopause.
            int draw = randomInt(0, level + 10);
            if (draw == 9 && !timerBallPlaced && nopause == 0) {
                balls->spawnKind = STALL;
                timerBallPlaced = true;
            }
        } else {
            balls->spawnKind = NORMAL;
        }
        spawnLevelBall(grade, level);
    }

    player.difficulty = grade;
    levelClock.lap();
    fadeState = FADE_IN;
    levelEnding = false;
    fadeLevel = 1.0f;
    levelTimeLimit = (float)(0.4 * (double)balls->count);
}

void Game::spawnLevelBall(int grade, int level) {
    const DifficultyRecord& r = difficultyTable.record(grade);
    BallList& list = *balls;
    float fL = (float)level;
    list.spawnTouchDamage = fL * r.contactDamagePerLevel + r.contactDamageBase;
    float radius = fL * r.ballRadiusPerLevel + r.ballRadiusBase;
    list.spawnRadius = radius;
    list.spawnCameraUp[0] = 0.0f;
    list.spawnCameraUp[1] = 1.0f;
    list.spawnCameraUp[2] = 0.0f;

    Vec3 s = r.ballSpeedPerLevel * fL + r.ballSpeedBase;
    float speed = s.length();
    Vec3 dir;
    dir.x = (float)gameRand();
    dir.y = (float)gameRand();
    dir.z = (float)gameRand();
    dir.normalize();
    list.spawnVel = dir * speed;

    float w = difficultyTable.worldSize;
    Vec3 pos;
    do {
        pos.x = randomFloat(radius - w, w - radius);
        pos.z = randomFloat(radius - w, w - radius);
        pos.y = randomFloat(radius, r.spawnHeightMax);
    } while (pos.length() > w - radius);
    list.spawnPos[0] = pos.x;
    list.spawnPos[1] = pos.y;
    list.spawnPos[2] = pos.z;
    list.spawnHitPoints = 1.0f;
    list.spawn(1);
}

void Game::checkLevelEnd() {
    if (player.lifeState != ALIVE || balls->count != 0) return;
    if (fadeState == FADE_NONE && !levelEnding) {
        fadeState = FADE_OUT;
        levelEnding = true;
    }
    if (fadeState != FADE_NONE) return;

    if (player.level < INT_MAX) player.level += 1;
    int L = player.level;
    int d = player.difficulty;
    double bonus =
        ((double)levelTimeLimit - levelClock.elapsed()) * ((double)d + 1) * ((double)L + 1) * 20.0;
    if (bonus > 0.0) {
        int before = player.score;
        // The bonus is a whole number of points before it is added, so a
        // negative score gets no extra point from truncating the sum.
        player.addScore(std::trunc(bonus));
        char text[48];
        std::snprintf(text, sizeof text, "Bonus scores: +%lld",
                      (long long)player.score - (long long)before);
        showMessage(text, 4.0f, 1, 1, 0, 0, 0);
    }
    if (difficultyTable.neededBalls(d, L) < levelBallLimit) {
        startLevel(d, L);
        state = GAME;
    } else {
        page = PAGE_CONGRATULATIONS;
        state = MENU;
    }
    fadeState = FADE_IN;
    levelEnding = false;
}
