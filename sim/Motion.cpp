// SPDX-License-Identifier: GPL-2.0-or-later
// Ball flight on exact parabolas with analytic floor and dome contacts.
#include <cmath>
#include <limits>

#include "core/FrameTimer.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/Solvers.h"
#include "sim/WorldScale.h"

namespace {

// More contacts than this in one move means the ball is wedged; the rest of
// the time is then flown freely and the ball is put back inside.
constexpr int maxContacts = 64;

// A hop shorter than this (seconds) counts as lying on the surface.
constexpr double restHop = 1e-4;

float arenaLimit(float radius) {
    return (float)((double)worldSize - (double)radius);
}

bool belowFloor(const Vec3& p, float radius) {
    return p.y < radius;
}

bool outsideDome(const Vec3& p, float radius) {
    return (double)p.length() + (double)radius > (double)worldSize;
}

Vec3 flight(const Vec3& p, const Vec3& v, const Vec3& g, float t) {
    const float half = (float)(0.5 * (double)t * (double)t);
    return p + v * t + g * half;
}

double floorTime(float py, float vy, float radius, float gy) {
    if (gy == 0.0f) return std::numeric_limits<double>::quiet_NaN();
    const double b = 2.0 * (double)vy;
    const double disc = b * b - 4.0 * (2.0 * ((double)py - (double)radius)) * (double)gy;
    const double s = std::sqrt(disc);
    const double t1 = (-b - s) / (2.0 * (double)gy);
    const double t2 = (s - b) / (2.0 * (double)gy);
    if (t1 > 0.0 && t2 > 0.0) return t1 < t2 ? t1 : t2;
    return t1 > t2 ? t1 : t2;
}

double domeTime(const Vec3& p, const Vec3& v, float gy, float radius) {
    const double k = (double)arenaLimit(radius);
    const double g = gy;
    const double c4 = g * g / 4.0;
    const double c3 = (double)v.y * g;
    const double c2 = g * p.y + (double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z;
    const double c1 = 2.0 * ((double)p.x * v.x + (double)p.y * v.y + (double)p.z * v.z);
    const double c0 = (double)p.x * p.x + (double)p.y * p.y + (double)p.z * p.z - k * k;
    double re[4], im[4];
    const int n = solveQuartic(c0, c1, c2, c3, c4, re, im);
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        if (re[i] >= 0.0 && re[i] < best) best = re[i];
    return best;
}

// A formula's contact time is kept when it is finite and lies in the sub-step
// (with room for the rounding of the end position); otherwise it is searched.
bool usableTime(double t, float span) {
    return std::isfinite(t) && t >= 0.0 && t <= (double)span * (1.0 + 1e-3) + 1e-7;
}

// Bisection for the moment a path leaves the arena: 0 when it starts out,
// the whole span when the end is not out by the exact test.
template <class Out> double searchContact(Out out, float span) {
    if (out(0.0)) return 0.0;
    double lo = 0.0, hi = span;
    if (!out(hi)) return hi;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        if (out(mid))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

double searchFloor(const Vec3& p, const Vec3& v, float gy, float radius, float span) {
    return searchContact(
        [&](double t) {
            return (double)p.y + (double)v.y * t + 0.5 * (double)gy * t * t < (double)radius;
        },
        span);
}

double searchDome(const Vec3& p, const Vec3& v, float gy, float radius, float span) {
    const double k = (double)arenaLimit(radius);
    return searchContact(
        [&](double t) {
            const double x = (double)p.x + (double)v.x * t;
            const double y = (double)p.y + (double)v.y * t + 0.5 * (double)gy * t * t;
            const double z = (double)p.z + (double)v.z * t;
            return x * x + y * y + z * z > k * k;
        },
        span);
}

// Puts the ball onto the sphere of radius W - radius (the same rule as a
// dome contact) and, where rounding still leaves it out, a little further in.
void placeOnDome(Vec3& pos, float radius) {
    const float k = arenaLimit(radius);
    const Vec3 n = pos.normalized();
    float pull = (float)(((double)(n * k).length() + (double)radius - (double)worldSize) * 10.0);
    if (pull < 0.0f) pull = 0.0f;
    pos = pos.normalized() * (float)((double)worldSize - (double)radius - (double)pull);
}

} // namespace

double Ball::floorHitTime() const {
    return floorTime(prevPos.y, stepVel.y, radius, ballGravity.y);
}

double Ball::domeHitTime() const {
    return domeTime(prevPos, stepVel, ballGravity.y, radius);
}

void Ball::deflectFromDome() {
    const float speed = vel.length();
    const Vec3 u = vel.normalized();
    const Vec3 aim = u * arenaLimit(radius) * 0.5f;
    Vec3 dir = aim - pos;
    dir.normalize();
    vel = dir * speed;
}

void Ball::randomizeSpin() {
    const int r1 = gameRand(), r2 = gameRand(), r3 = gameRand();
    const int r4 = gameRand(), r5 = gameRand(), r6 = gameRand();
    spinRate = Vec3((float)(r1 - r2), (float)(r3 - r4), (float)(r5 - r6));
    spinRate.normalize();
    spinRate = spinRate * inverseWorldScale() * vel.length();
}

namespace {

// Final guard of every move: the centre at least radius above the floor and
// within W - radius of the origin, the velocity not pointing out.
void keepInside(Ball& b) {
    if (belowFloor(b.pos, b.radius)) {
        b.pos.y = b.radius;
        if (b.vel.y < 0.0f) b.vel.y = -b.vel.y;
    }
    if (!outsideDome(b.pos, b.radius)) return;
    placeOnDome(b.pos, b.radius);
    if (belowFloor(b.pos, b.radius)) b.pos.y = b.radius;
    // Shrink towards the floor's centre line until both tests pass (steps of
    // 2^-24 growing to 1/2; a ball too big for the arena keeps the last try).
    for (int i = 0; i < 24 && outsideDome(b.pos, b.radius); ++i) {
        const float f = 1.0f - std::ldexp(1.0f, i - 24);
        b.pos.x *= f;
        b.pos.z *= f;
        if (b.pos.y > b.radius) b.pos.y = (float)((double)b.pos.y * f);
        if (b.pos.y < b.radius) b.pos.y = b.radius;
    }
    if (dot(b.vel, b.pos) > 0.0) b.deflectFromDome();
}

} // namespace

void Ball::move(float dt) {
    if (state != ACTIVE) return;
    const float gy = ballGravity.y;
    const double restSpeed = std::fabs((double)gy) * restHop * 0.5;
    float remaining = dt;
    for (int contacts = 0;; ++contacts) {
        prevPos = pos;
        stepVel = vel;

        // A ball lying on the floor under downward gravity rolls: its vertical
        // motion is dropped for this sub-step instead of bouncing in place.
        Vec3 g = ballGravity;
        if (gy < 0.0f && pos.y <= radius && std::fabs((double)vel.y) <= restSpeed) {
            pos.y = radius;
            vel.y = 0.0f;
            prevPos = pos;
            stepVel = vel;
            g = Vec3(0.0f, 0.0f, 0.0f);
        } else if (gy > 0.0f && !(pos.length() < arenaLimit(radius) * (1.0f - 1e-6f)) &&
                   (double)vel.length() <= restSpeed) {
            // Pressed against the dome by upward gravity without speed: it stays.
            keepInside(*this);
            return;
        }

        if (contacts >= maxContacts) {
            pos = flight(pos, vel, g, remaining);
            vel = vel + g * remaining;
            keepInside(*this);
            return;
        }

        pos = flight(pos, vel, g, remaining);
        vel = vel + g * remaining;

        bool floorHit = false, domeHit = false;
        double tHit = -1.0;
        if (belowFloor(pos, radius)) {
            tHit = floorTime(prevPos.y, stepVel.y, radius, g.y);
            if (!usableTime(tHit, remaining))
                tHit = searchFloor(prevPos, stepVel, g.y, radius, remaining);
            floorHit = true;
        }
        if (outsideDome(pos, radius)) {
            double tDome = domeTime(prevPos, stepVel, g.y, radius);
            if (!usableTime(tDome, remaining))
                tDome = searchDome(prevPos, stepVel, g.y, radius, remaining);
            if (floorHit && tDome < tHit) {
                floorHit = false;
                tHit = tDome;
                domeHit = true;
            } else if (!floorHit) {
                tHit = tDome;
                domeHit = true;
            }
        }
        if (!floorHit && !domeHit) {
            keepInside(*this);
            return;
        }

        randomizeSpin();
        if (simHooks.bounced) simHooks.bounced(*this);

        const float th = (float)tHit;
        vel = stepVel + g * th;
        pos = prevPos + stepVel * th + g * (float)(0.5 * tHit * tHit);
        if (domeHit) placeOnDome(pos, radius);
        if (floorHit) {
            // A ball that began the sub-step under the floor is lifted out
            // moving up, not turned round into the floor.
            const bool fromBelow = tHit == 0.0 && prevPos.y < radius;
            pos.y = radius;
            vel.y = fromBelow ? std::fabs(vel.y) : -vel.y;
        }
        if (domeHit) deflectFromDome();

        remaining = (float)((double)remaining - tHit);
        if (!(remaining > 0.0f)) {
            keepInside(*this);
            return;
        }
    }
}

int BallList::update(const PlayerBody& body, bool stalled) {
    return advance(frameTimer.delta(), body, stalled);
}

int BallList::advance(float dt, const PlayerBody& body, bool stalled, bool everyPair) {
    if (items == nullptr) return 0;
    if (everyPair)
        collideAllPairs();
    else
        collide();
    for (int i = 0; i < count; ++i) {
        Ball& b = items[i];
        if (!stalled) b.move(dt);
        const float d = (b.pos - body.position).length();
        if (body.radius + b.radius > d && b.state == ACTIVE && invisible == 0) {
            if (simHooks.touchedPlayer) simHooks.touchedPlayer();
            b.hit(999.0f, 1);
        }
    }
    return 0;
}
