// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The Player: eye, view, health, score, weapons, level and the dying animation.
#include "core/FrameTimer.h"
#include "core/GameClock.h"
#include "audio/SoundSystem.h"
#include "core/Globals.h"
#include "sim/Ball.h"
#include "sim/Vec3.h"

// Console variables of the player.
extern int usemouse; // 1 = mouse look

// Movement constants, in world units once scaled at start-up.
extern float walkSpeed;    // 400 design units per second
extern Vec3 playerGravity; // (0, -400, 0) design units per second squared
void scaleWalkSpeed();
void scalePlayerGravity();

enum LifeState : int { ALIVE = 0, DEAD_STATE = 1, DYING_STATE = 3, FALLEN_STATE = 4 };
enum Weapon : int { SHOTGUN = 0, MACHINE_GUN = 1 };

class Player {
  public:
    FrameTimer* timer = nullptr;
    Vec3 position;
    Vec3 lookDir;
    Vec3 up;
    float pitch = 0; // radians, positive looks down
    float yaw = 0;   // radians, 0 along +x, growing towards +z
    int health = 0;
    int score = 0;
    int level = 0;
    int ammo = 0;
    float shotDamage = 0;
    float fireRate = 0;
    float shotRadius = 0;
    float shotgunReload = 0;
    GameTimer deathClock;
    float fallSpeed = 0;
    float fallFloor = 0;
    float tiltRate = 0;
    int impressiveCount = 0;
    int excellentCount = 0;
    int hitRun = 0;
    GameTimer shotgunClock;
    float bodyRadius = 0;
    int lifeState = 0; // LifeState
    int weapon = 0;    // Weapon
    int difficulty = 0;
    int jumping = 0;
    float eyeHeight = 0;
    float fireAccumulator = 0;
    Vec3 jumpVelocity;

    Player();

    void setPose(float x, float y, float z, float upX, float upY, float upZ, float pitch_,
                 float yaw_);
    void reset();
    // Start-up values: frame timer, start position and eye height, fire rate, body.
    void initStartValues(FrameTimer* frameClock);

    // Per GAME frame, after the ball update.
    void update();
    void checkDeath();
    void dyingStep();

    // Movement and view.
    void updateLookDir();
    Vec3 horizontalDir(float angleOffset) const;
    bool jumpStep();

    // Where the sound is heard: the eye and its angles.
    Listener listener() const { return {&position, &up, &pitch, &yaw}; }
    // The body balls touch, for the ball pass.
    PlayerBody body() const { return {position, bodyRadius}; }

    // Weapons.
    void selectWeapons(); // the shotgun and machinegun actions (keys 1 and 2)
    // The fire button has just gone down: the first shot of the machine gun
    // follows at once. `delta` is the frame time as it was at the press (the
    // frame before the one that sees it).
    void primeAutoFire(float delta);
    void primeAutoFire() { primeAutoFire(frameTimer.delta()); }
    void fire();
    // A shot along the line of sight (lookDir is recomputed from the angles
    // first); a miss breaks the run, and the machine gun's ricochets. 1 if
    // any ball was hit.
    int shoot();
    void checkShotSequence();
    void countHit();
    void breakRun();

    // Scoring and ball bonuses.
    void awardKill();
    // Adds points, truncated, held within the int range.
    void addScore(double points);
    // What a destroyed ball gives or costs the player (nothing unless alive).
    void collectBonus(const Ball& ball, int byTouch);
};

extern Player player;
