// SPDX-License-Identifier: GPL-2.0-or-later
// First-person control: walking, strafing, jumping and mouse look.
#include <algorithm>
#include <cmath>

#include "core/Config.h"
#include "core/Globals.h"
#include "core/PlayInput.h"
#include "audio/SoundSystem.h"
#include "game/Game.h"
#include "game/Player.h"
#include "sim/WorldScale.h"

float walkSpeed = 400.0f;
Vec3 playerGravity(0.0f, -400.0f, 0.0f);

void scaleWalkSpeed() {
    scaleInPlace(walkSpeed);
}
void scalePlayerGravity() {
    scaleVec3InPlace(playerGravity);
}

namespace {

constexpr float quarterTurn = 1.5707964f;
constexpr double pitchLimitTest = 1.4707963705;
constexpr float pitchLimit = 1.4707963f;
constexpr double fullTurnTest = 6.28318530718;
constexpr float fullTurn = 6.2831855f;

// Distance from the origin the eye may reach, height included.
float walkingLimit() {
    return worldSize - scaled(15.0f);
}

} // namespace

void Player::updateLookDir() {
    lookDir = lookDirection(pitch, yaw);
}

Vec3 Player::horizontalDir(float angleOffset) const {
    float angle = yaw + angleOffset;
    Vec3 dir((float)std::cos((double)angle), 0.0f, (float)std::sin((double)angle));
    dir.normalize();
    return dir;
}

bool Player::jumpStep() {
    float dt = timer->delta();
    Vec3 u = jumpVelocity;
    jumpVelocity = jumpVelocity + playerGravity * dt;
    Vec3 test = position + Vec3(0.0f, (float)((double)jumpVelocity.y * dt), 0.0f);
    if (test.length() > walkingLimit()) {
        // Cut off at the wall: start falling from here.
        jumpVelocity.y = 0.0f;
    } else {
        double d = dt;
        position.y =
            (float)((double)position.y + (double)u.y * d + 0.5 * (double)playerGravity.y * d * d);
    }
    if (position.y <= eyeHeight) {
        position.y = eyeHeight;
        jumping = 0;
        return false;
    }
    return true;
}

void Game::playerInput() {
    const bool consoleClosed = !consoleOpen();
    if (consoleClosed) leavePlayKeys();
    if (gameOverStep()) return;
    if (consoleClosed) player.selectWeapons();
    walk(consoleClosed);
    jump(consoleClosed);
}

void Game::leavePlayKeys() {
    // On a press, not while held: the Escape that just chose "Continue" on
    // the pause page must not pause again.
    if (playInput.pressed(ACTION_PAUSE)) {
        page = PAGE_PAUSED;
        state = MENU;
    }
    if (playInput.pressed(ACTION_HELP)) {
        state = MENU;
        page = PAGE_GAME_HELP;
    }
}

bool Game::gameOverStep() {
    // Wait for any fade-in, fade out, then the name entry page.
    const Player& p = player;
    const bool dead = p.lifeState != ALIVE;
    if (levelEnding && dead && p.deathClock.elapsed() > 5.0 && fadeState == FADE_NONE) {
        state = MENU;
        page = PAGE_NAME;
        levelEnding = false;
        fadeState = FADE_IN;
    }
    if (dead && p.deathClock.elapsed() > 5.0 && fadeState != FADE_IN) {
        fadeState = FADE_OUT;
        levelEnding = true;
    }
    return dead;
}

void Game::walk(bool consoleClosed) {
    Player& p = player;
    // A jump keeps the velocity it started with.
    Vec3 velocity;
    if (p.jumping == 1) {
        velocity = p.jumpVelocity;
    } else {
        p.updateLookDir();
        Vec3 move;
        if (consoleClosed) {
            const PlayInput& in = playInput;
            if (in.isHeld(ACTION_FORWARD)) {
                move.x = p.lookDir.x;
                move.z = p.lookDir.z;
            }
            if (in.isHeld(ACTION_BACK)) {
                move.x -= p.lookDir.x;
                move.z -= p.lookDir.z;
            }
            if (in.isHeld(ACTION_LEFT)) {
                Vec3 s = p.horizontalDir(quarterTurn);
                move.x -= s.x;
                move.z -= s.z;
            }
            if (in.isHeld(ACTION_RIGHT)) {
                Vec3 s = p.horizontalDir(quarterTurn);
                move.x += s.x;
                move.z += s.z;
            }
        }
        move.y = 0.0f;
        move.normalize();
        velocity = move * walkSpeed;
        if (consoleClosed && velocity.length() == 0.0f &&
            (playInput.moveX != 0.0f || playInput.moveY != 0.0f)) {
            // The left stick: its tilt is the share of the walking speed.
            const Vec3 ahead = p.horizontalDir(0.0f), side = p.horizontalDir(quarterTurn);
            velocity = (ahead * playInput.moveY + side * playInput.moveX) * walkSpeed;
        }
        // Before the limit test: pressing against the wall still sounds like walking.
        if (velocity.length() > 0.0f)
            soundSystem.playFootsteps();
        else
            soundSystem.stopFootsteps();
    }
    float dt = p.timer->delta();
    Vec3 target = p.position + velocity * dt;
    if (target.length() < walkingLimit()) {
        p.position.x = (float)((double)p.position.x + (double)velocity.x * dt);
        p.position.z = (float)((double)p.position.z + (double)velocity.z * dt);
        p.jumpVelocity.x = velocity.x;
        p.jumpVelocity.z = velocity.z;
    }
}

void Game::jump(bool consoleClosed) {
    Player& p = player;
    if (playInput.active(ACTION_JUMP) && p.jumping == 0) {
        if (!consoleClosed) return;
        soundSystem.playJump();
        soundSystem.stopFootsteps();
        p.jumping = 1;
        p.jumpVelocity.y = scaled(180.0f);
    }
    if (p.jumping == 1) p.jumpStep();
}

void Game::mouseLook() {
    if (input == 0) return;
    const int mx = playInput.lookX, my = playInput.lookY;
    if (mx == 0 && my == 0) return;
    // Whatever the file says, no sensitivity may turn the view into NaN.
    if (mouseSensitivity <= 0) return;
    float sens = (float)mouseSensitivity;
    float dx = (float)(-mx) / sens;
    float dy = (float)(-my) / sens;
    if (mouseInvert == 1) dy = -dy;
    turnView(-dy, -dx);
}

void Game::padLook() {
    if (input == 0) return;
    const float tx = playInput.turnX, ty = playInput.turnY;
    if (tx == 0.0f && ty == 0.0f) return;
    // The square of the tilt: fine aim near the middle, full speed at the edge.
    const float tilt = std::sqrt(tx * tx + ty * ty);
    const float degrees = (float)std::clamp(padLookSpeed, 0, 3600);
    const float turn = degrees * 0.017453292f * player.timer->delta() * tilt;
    turnView((padInvert == 1 ? -ty : ty) * turn, tx * turn);
}

void Game::turnView(float pitchBy, float yawBy) {
    Player& p = player;
    p.pitch += pitchBy;
    if (std::fabs((double)p.pitch) > pitchLimitTest) p.pitch = std::copysign(pitchLimit, p.pitch);
    p.yaw += yawBy;
    if (std::fabs((double)p.yaw) >= fullTurnTest) {
        if (p.yaw >= 0.0f)
            p.yaw -= fullTurn;
        else
            p.yaw += fullTurn;
    }
    p.updateLookDir();
}

void Game::centreCursor() {
    // The pointer itself is the app's: it hands the game only the motion.
    cursorAnchor.x = windowWidth / 2;
    cursorAnchor.y = windowHeight / 2;
    player.updateLookDir();
}
