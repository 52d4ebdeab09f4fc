// SPDX-License-Identifier: GPL-2.0-or-later
// Shotgun and machine gun: selection, trigger, shots and the hit-run bonuses.
#include <cmath>

#include "core/PlayInput.h"
#include "audio/SoundSystem.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

namespace {
constexpr int sampleSwitch = 16; // am_pkup.wav
constexpr int sampleEmpty = 17;  // use_nothing.wav
constexpr int sampleImpressive = 12;
constexpr int sampleExcellent = 13;
} // namespace

void Player::selectWeapons() {
    // With both keys active the machine gun wins, because its test runs second; a player already
    // holding it switches away and back in the same call.
    if (playInput.active(ACTION_SHOTGUN) && weapon != SHOTGUN) {
        weapon = SHOTGUN;
        soundSystem.playSample(sampleSwitch);
        shotRadius = scaled(35.0f);
    }
    if (playInput.active(ACTION_MACHINEGUN) && weapon != MACHINE_GUN) {
        weapon = MACHINE_GUN;
        soundSystem.playSample(sampleSwitch);
        shotRadius = scaled(20.0f);
    }
}

void Player::primeAutoFire(float delta) {
    // Starts one frame's gain short of 1, so the first triggerStep need not build up a whole shot
    // interval: at delta 0.02 and fireRate 10 this is 0.8.
    if (weapon != SHOTGUN) fireAccumulator = 1.0f - delta * fireRate;
}

void Game::triggerStep() {
    Player& p = player;
    if (p.weapon != MACHINE_GUN) {
        p.fire(); // the reload time decides whether a shot leaves
        return;
    }
    p.fireAccumulator += frameTimer.delta() * p.fireRate;
    bool fired = false;
    // A long frame fires several shots and the remainder carries over: from 0, a delta of 0.25 at
    // fireRate 10 gives 2.5, so two shots leave and 0.5 stays.
    while (p.fireAccumulator > 1.0f) {
        p.fire();
        p.fireAccumulator -= 1.0f;
        fired = true;
    }
    // A click let go before any frame saw it held still fires its first shot.
    if (!fired && playInput.pressed(ACTION_FIRE) && !playInput.isHeld(ACTION_FIRE)) p.fire();
}

void Player::fire() {
    if (lifeState != ALIVE) return;
    if (weapon == SHOTGUN) {
        if (shotgunClock.elapsed() < (double)shotgunReload) return;
        // The clock restarts only when a shot leaves, so calls during the reload don't prolong it.
        shotgunClock.lap();
        soundSystem.playShotgun();
        shoot();
        checkShotSequence();
        return;
    }
    // Taken before the test, so the last round still fires (1 becomes 0); an empty gun reaches -1
    // and is put back to 0 below, or dry firing would build up a debt.
    ammo -= 1;
    if (ammo >= 0) {
        soundSystem.playMachineGun();
        shoot();
        checkShotSequence();
    } else {
        ammo = 0;
        soundSystem.playSample(sampleEmpty);
    }
}

int Player::shoot() {
    lookDir = Vec3((float)(std::cos(yaw) * std::cos(pitch)), (float)-std::sin(pitch),
                   (float)(std::sin(yaw) * std::cos(pitch)));
    Shot shot;
    shot.from = position;
    shot.dir = lookDir;
    shot.reach = shotRadius;
    shot.damage = shotDamage;
    shot.wholeLine = weapon == SHOTGUN;
    if (ballList.shoot(shot) != 0) return 1;
    if (weapon != SHOTGUN) soundSystem.playRicochet();
    // A miss ends the run before fire() checks for bonuses.
    breakRun();
    return 0;
}

void Player::checkShotSequence() {
    // Tested first and clears both counters, so the same hits can't also earn the smaller bonus.
    if (excellentCount >= 8) {
        excellentCount = 0;
        impressiveCount = 0;
        soundSystem.playSample(sampleExcellent);
        // Difficulty 1 at level 2 gives 10 * 2 * 3 = 60 points.
        addScore(10.0 * ((double)difficulty + 1) * ((double)level + 1));
        game.showMessage(">Excelent ball shot sequence", 2.0f, 2, 1, 1, 1, 1);
    }
    // Bonuses leave hitRun alone: with one hit per shot, an unbroken run pays this at hit 5, the
    // larger one at 8 and 16, and nothing at 13.
    if (impressiveCount >= 5 && hitRun < 8) {
        impressiveCount = 0;
        soundSystem.playSample(sampleImpressive);
        addScore(7.0 * ((double)difficulty + 1) * ((double)level + 1));
        game.showMessage(">Impressive ball shot sequence", 2.0f, 2, 1, 1, 1, 1);
    }
}

void Player::countHit() {
    impressiveCount += 1;
    excellentCount += 1;
    hitRun += 1;
}

void Player::breakRun() {
    impressiveCount = 0;
    excellentCount = 0;
    hitRun = 0;
}
