// The shot test along the line of sight and what damage does to a ball.
#include <cmath>

#include "audio/SoundSystem.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"

bool Ball::hit(float damage, int byTouch) {
    hitPoints = (float)((double)hitPoints - (double)damage);
    if (hitPoints > 0.0f) return false;
    if (evershot != 0) {
        ballList.spawnKind = NORMAL;
        game.spawnLevelBall(player.difficulty, player.level);
    }
    // Pickups, score, touch damage and the stall bonus (nothing unless alive).
    player.collectBonus(*this, byTouch);
    burstAlpha = 1.0f;
    burstScale = 1.0f;
    state = DYING;
    return true;
}

int BallList::shoot(Player& shooter) {
    shooter.lookDir = Vec3((float)(std::cos(shooter.yaw) * std::cos(shooter.pitch)),
                           (float)-std::sin(shooter.pitch),
                           (float)(std::sin(shooter.yaw) * std::cos(shooter.pitch)));
    bool anyHit = false;
    int nearestIndex = -1;
    float nearestDist = 0.0f;
    const int n = items != nullptr ? count : 0;
    for (int i = 0; i < n; ++i) {
        Ball& b = items[i];
        if (b.state != ACTIVE) continue;
        const Vec3 d = b.pos - shooter.position;
        const float a = angleBetween(shooter.lookDir, d);
        if (!(std::fabs(a) < 1.5707964f)) continue;
        const float dist = d.length();
        const float off = std::fabs((float)(std::sin((double)a) * (double)dist));
        if (!(off <= shooter.shotRadius + b.radius)) continue;
        if (shooter.weapon == 0) {
            shooter.countHit();
            b.hit(shooter.shotDamage, 0);
        } else if (nearestIndex < 0 || dist < nearestDist) {
            nearestDist = dist;
            nearestIndex = i;
        }
        anyHit = true;
    }
    if (anyHit) {
        if (shooter.weapon != 0) {
            shooter.countHit();
            items[nearestIndex].hit(shooter.shotDamage, 0);
        }
        return 1;
    }
    if (shooter.weapon != 0) soundSystem.playRicochet();
    shooter.breakRun();
    return 0;
}
