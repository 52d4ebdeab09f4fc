// SPDX-License-Identifier: GPL-2.0-or-later
// The shot test along a line of sight and what damage does to a ball.
#include <cmath>

#include "sim/Ball.h"

bool Ball::hit(float damage, int byTouch) {
    hitPoints = (float)((double)hitPoints - (double)damage);
    if (hitPoints > 0.0f) return false;
    // What the ball was worth is the rules' business (pickups, score, touch
    // damage, the stall bonus, a replacement ball).
    if (simHooks.destroyed) simHooks.destroyed(*this, byTouch);
    burstAlpha = 1.0f;
    burstScale = 1.0f;
    state = DYING;
    return true;
}

int BallList::shoot(const Shot& shot) {
    bool anyHit = false;
    int nearestIndex = -1;
    float nearestDist = 0.0f;
    const int n = items != nullptr ? count : 0;
    for (int i = 0; i < n; ++i) {
        Ball& b = items[i];
        if (b.state != ACTIVE) continue;
        const Vec3 d = b.pos - shot.from;
        const float a = angleBetween(shot.dir, d);
        if (!(std::fabs(a) < 1.5707964f)) continue;
        const float dist = d.length();
        const float off = std::fabs((float)(std::sin((double)a) * (double)dist));
        if (!(off <= shot.reach + b.radius)) continue;
        if (shot.wholeLine) {
            if (simHooks.shotHit) simHooks.shotHit();
            b.hit(shot.damage, 0);
        } else if (nearestIndex < 0 || dist < nearestDist) {
            nearestDist = dist;
            nearestIndex = i;
        }
        anyHit = true;
    }
    if (!anyHit) return 0;
    if (!shot.wholeLine) {
        if (simHooks.shotHit) simHooks.shotHit();
        items[nearestIndex].hit(shot.damage, 0);
    }
    return 1;
}
