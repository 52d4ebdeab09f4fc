/*
 * Sets the player's start values, plays out the death and keeps health, ammo and score. Destroyed
 * balls reach collectBonus, which may lower health; the next update sees health at 0 or below and
 * starts the dying fall, which later frames carry on until the player counts as dead. Messages and
 * the stall bonus go through the global game, whose level clock also decides whether a touch
 * hurts.
 */
#include "game/Player.h"

#include <climits>
#include <cmath>

#include "audio/SoundSystem.h"
#include "game/Game.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

int usemouse = 1;

Player player;

namespace {
// Radians, 0.1 short of a quarter turn: the dying view stops just before straight down.
constexpr float tiltLimit = 1.4707963f;
constexpr int sampleDeath = 15;  // death3.wav
constexpr int sampleHealth = 18; // m_health.wav
constexpr int sampleAmmo = 19;   // ar2_pkup.wav
} // namespace

Player::Player() {
    position = Vec3();
    lookDir = Vec3();
    up = Vec3();
    setPose(0.0f, 0.0f, -70.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.57f);
    jumpVelocity = Vec3();
    reset();
}

void Player::setPose(float x, float y, float z, float upX, float upY, float upZ, float pitch_,
                     float yaw_) {
    position = Vec3(x, y, z);
    up = Vec3(upX, upY, upZ);
    pitch = pitch_;
    yaw = yaw_;
}

void Player::reset() {
    level = 0;
    impressiveCount = 0;
    health = 100;
    score = 0;
    lifeState = ALIVE;
    weapon = MACHINE_GUN;
    shotRadius = scaled(20.0f);
    shotDamage = 999.0f;
    shotgunReload = 1.0f;
    shotgunClock.lap();
}

void Player::initStartValues(FrameTimer* frameClock) {
    timer = frameClock;
    position = Vec3(scaled(400.0f), scaled(80.0f), 0.0f);
    fireRate = 7.0f;
    bodyRadius = scaled(60.0f);
    jumping = 0;
    // Must follow the position above, whose height it copies; startLevel stands the player at this
    // height.
    eyeHeight = position.y;
}

void Player::update() {
    if (lifeState == ALIVE) checkDeath();
    // Not an else: a player found dead above starts to fall in the same frame.
    if (lifeState == DYING_STATE) dyingStep();
}

void Player::checkDeath() {
    if (health > 0) return;
    // Damage can overshoot, for example 10 - 27 = -17.
    health = 0;
    lifeState = DYING_STATE;
    fallSpeed = scaled(8.0f);
    fallFloor = scaled(5.0f);
    tiltRate = 0.4f;
    deathClock.lap();
    soundSystem.playSample(sampleDeath);
}

void Player::dyingStep() {
    float dt = frameTimer.delta();
    int limits = 0;
    pitch += dt * tiltRate;
    if (pitch > tiltLimit) {
        pitch = tiltLimit;
        // The count starts anew each frame. A pitch held at the limit is pushed past it again by
        // the next step, so it still counts while the slower fall finishes.
        ++limits;
    }
    position.y -= dt * fallSpeed;
    if (position.y < fallFloor) {
        position.y = fallFloor;
        ++limits;
    }
    if (limits == 2) lifeState = FALLEN_STATE;
    if (lifeState == FALLEN_STATE && deathClock.elapsed() > 4.0) lifeState = DEAD_STATE;
}

void Player::addScore(double points) {
    double total = std::trunc((double)score + points);
    // The sum is a double and is clamped before the cast, since converting a value outside the int
    // range is undefined.
    if (total > (double)INT_MAX) total = (double)INT_MAX;
    if (total < (double)INT_MIN) total = (double)INT_MIN;
    score = (int)total;
}

void Player::awardKill() {
    // Difficulty 2 at level 3 gives 3 * 4 = 12 points.
    addScore(((double)difficulty + 1) * ((double)level + 1));
}

void Player::collectBonus(const Ball& ball, int byTouch) {
    if (lifeState != ALIVE) return;
    switch (ball.kind) {
    case HEALTH:
        health += 10;
        // From 90 the sum is exactly 100 and the message shows; from 95 it is cut to 100 without
        // one.
        if (health > 100)
            health = 100;
        else
            game.showMessage(">You get more lives", 2.0f, 2, 1, 1, 1, 1);
        soundSystem.playSample(sampleHealth);
        break;
    case AMMO:
        ammo += 36;
        if (ammo > 200)
            ammo = 200;
        else
            game.showMessage(">You get more ammo", 2.0f, 2, 1, 1, 1, 1);
        soundSystem.playSample(sampleAmmo);
        break;
    case NORMAL:
        soundSystem.playExplosion(ball);
        if (byTouch != 1) {
            awardKill();
        } else if (game.levelClock.elapsed() > 0.1) {
            // Balls may be spawned at the player: the first 0.1 s of a level are safe.
            if (live == 0) {
                // Health may go below 0 here; checkDeath sets it back to 0.
                health -= (int)ball.touchDamage;
                if (gameHooks.playerHurt) gameHooks.playerHurt();
            }
            soundSystem.playPain();
        }
        break;
    case STALL:
        game.startStall(level, difficulty);
        game.showMessage(">You get ball stall bonus!!!", 2.0f, 2, 1, 1, 1, 1);
        break;
    }
}
