#pragma once
#include "sim/Ball.h"

// Appends one live ball through the list's spawn defaults, as the level set-up
// does, and returns it.
inline Ball& spawnTestBall(Vec3 pos, Vec3 vel, float radius, BallKind kind, float hitPoints,
                           float touchDamage) {
    ballList.spawnPos[0] = pos.x;
    ballList.spawnPos[1] = pos.y;
    ballList.spawnPos[2] = pos.z;
    ballList.spawnCameraUp[0] = 0.0f;
    ballList.spawnCameraUp[1] = 1.0f;
    ballList.spawnCameraUp[2] = 0.0f;
    ballList.spawnRadius = radius;
    ballList.spawnHitPoints = hitPoints;
    ballList.spawnKind = kind;
    ballList.spawnVel = vel;
    ballList.spawnTouchDamage = touchDamage;
    ballList.spawnOne();
    return ballList.items[ballList.count - 1];
}
