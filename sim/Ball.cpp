/*
 * Holds the balls in one packed array, where the slots below count are in use and keep their
 * order. Spawning fills the slot at count from the list's spawn fields, so those must be set
 * first, and storage must exist or nothing is spawned. Removal shifts the later records down, so a
 * ball's index can change. Animation turns active balls and takes a burst from DYING to DEAD to
 * removal.
 */
#include "sim/Ball.h"

#include <cstddef>
#include <new>

#include "core/FrameTimer.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

BallList ballList;
SimHooks simHooks;
// Design units until start-up scales it in place.
Vec3 ballGravity(0.0f, -100.8f, 0.0f);
int evershot = 0;
int invisible = 0;

Ball::Ball() {
    spinRate = Vec3(0.1f, 0.1f, 0.1f);
    spinRate.normalize();
}

// Since the clock is not copied, a shifted ball runs on the clock its new slot received when it
// was spawned.
void Ball::copyFrom(const Ball& other) {
    state = other.state;
    pos = other.pos;
    prevPos = other.prevPos;
    cameraUp = other.cameraUp;
    vel = other.vel;
    spinRate = other.spinRate;
    spin = other.spin;
    visible = other.visible;
    radius = other.radius;
    burstFadeRate = other.burstFadeRate;
    burstGrowthRate = other.burstGrowthRate;
    burstAlpha = other.burstAlpha;
    burstScale = other.burstScale;
    kind = other.kind;
    hitPoints = other.hitPoints;
    touchDamage = other.touchDamage;
}

BallList::~BallList() {
    delete[] items;
    items = nullptr;
    count = 0;
}

void BallList::allocate(int cap) {
    if (items != nullptr || cap < 0) return;
    // Without storage the list stays empty: spawning does nothing.
    items = new (std::nothrow) Ball[(std::size_t)cap + 1];
}

void BallList::spawn(int n) {
    for (int i = 0; i < n; ++i)
        spawnOne();
}

void BallList::spawnOne() {
    // A full list ignores the request, which keeps the last record free for the shift in remove.
    if (items == nullptr || count >= capacity) return;
    Ball& r = items[count];
    r.state = ACTIVE;
    r.pos = Vec3(spawnPos[0], spawnPos[1], spawnPos[2]);
    r.radius = spawnRadius;
    r.touchDamage = spawnTouchDamage;
    r.clock = spawnClock;
    r.vel = spawnVel;
    r.cameraUp = Vec3(spawnCameraUp[0], spawnCameraUp[1], spawnCameraUp[2]);
    r.kind = spawnKind;
    r.hitPoints = spawnHitPoints;
    r.spin = Vec3(0.0f, 0.0f, 0.0f);
    r.spinRate = Vec3(0.0f, 0.0f, 0.0f);
    if (count == hiddenSlot) r.visible = false;
    ++count;
}

void BallList::remove(int index) {
    if (items == nullptr || index < 0 || index >= count) return;
    items[index].state = REMOVED;
    // The last step reads items[count], which the extra record makes valid even in a full list.
    // With count 3, removing 1 copies slot 2 to 1 and slot 3 to 2.
    for (int i = index; i < count; ++i)
        items[i].copyFrom(items[i + 1]);
    --count;
}

void initBallGravity() {
    // Starting from the literal keeps repeated calls from scaling the value twice.
    ballGravity = Vec3(0.0f, -100.8f, 0.0f);
    scaleVec3InPlace(ballGravity);
}

void BallList::startupFill() {
    allocate(capacity);
    const float s = worldScale;
    spawnPos[0] = scaled(10.0f);
    spawnPos[1] = scaled(80.0f);
    spawnPos[2] = scaled(10.0f);
    spawnCameraUp[0] = 0.0f;
    spawnCameraUp[1] = 1.0f;
    spawnCameraUp[2] = 0.0f;
    spawnRadius = scaled(10.0f);
    spawnTouchDamage = spawnRadius;
    spawnClock = &frameTimer;
    spawnVel = Vec3(20.0f, 20.0f, 20.0f) * s;
    spawn(capacity);
    // Only the balls' own velocities get the random part; spawnVel stays as set for later spawns.
    for (int i = 0; i < count; ++i) {
        Vec3& v = items[i].vel;
        v.x = (float)((double)v.x + gameRand() / 1000);
        v.y = (float)((double)v.y + gameRand() / 1000);
        v.z = (float)((double)v.z + gameRand() / 1000);
        v = v * s;
    }
}

namespace {

float frameDelta(const Ball& ball) {
    // A ball without a clock gets zero time, so it neither turns nor fades.
    return ball.clock ? ball.clock->delta() : 0.0f;
}

// Fades and grows the burst; once it has faded out the ball is DEAD, and the
// next frame's animation removes it.
void advanceBurst(Ball& ball, float dt) {
    ball.burstAlpha -= dt * ball.burstFadeRate;
    // At the default rate of 1.8, an alpha of 1.0 drops below zero after about 0.56 seconds.
    if (ball.burstAlpha < 0.0f) {
        ball.state = DEAD;
        return;
    }
    ball.burstScale += dt * ball.burstGrowthRate;
}

} // namespace

void BallList::animate() {
    if (items == nullptr) return;
    // Every shown ball turns, seen or not.
    for (int i = 0; i < count; ++i) {
        Ball& ball = items[i];
        if (ball.visible && ball.state == ACTIVE) ball.spin = ball.spin + ball.spinRate * frameDelta(ball);
    }
    // A removed ball's successor moves into its slot and is looked at there;
    // it is examined for removal only in the next frame.
    for (int i = 0; i < count; ++i) {
        if (items[i].state == DEAD) remove(i);
        // Removing the last ball leaves i equal to count, and that slot is no longer in use.
        if (i >= count) break;
        Ball& ball = items[i];
        if (ball.visible && ball.state == DYING) advanceBurst(ball, frameDelta(ball));
    }
}
