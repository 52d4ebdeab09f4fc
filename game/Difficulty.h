// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The four difficulty grades: how many balls a level holds and how fast they fly.
#include "sim/Vec3.h"
#include "sim/WorldScale.h"

constexpr int DIFFICULTY_GRADES = 4; // 0 Easy, 1 Normal, 2 Hard, 3 Ultra Hard

struct DifficultyRecord {
    int normalBallsBase = 0;
    int normalBallsPerLevel = 0;
    Vec3 ballSpeedBase;     // scaled
    Vec3 ballSpeedPerLevel; // scaled
    int pickupBallsBase = 0;
    float ballRadiusBase = 0;
    float ballRadiusPerLevel = 0;
    float contactDamageBase = 0;
    float contactDamagePerLevel = 0;
    float spawnHeightMax = 0;
    float pickupBallsPerLevel = 0;
};

struct DifficultyTable {
    float worldSize = 0; // copy of the arena radius, set before init
    DifficultyRecord records[DIFFICULTY_GRADES];

    // Fills the four records; needs worldScale and the world size copy.
    void init();
    // The record of a grade; grades outside 0 ... 3 use the nearest one.
    const DifficultyRecord& record(int grade) const;
    // Balls a level holds when set up (pickups included), before any cap.
    long long neededBalls(int grade, int level) const;
};
