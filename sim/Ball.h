#pragma once
#include <cstdint>

#include "sim/Vec3.h"

class FrameTimer;

enum BallState : int32_t { ACTIVE = 0, DEAD = 1, REMOVED = 2, DYING = 3 };
enum BallKind : int32_t { HEALTH = 0, AMMO = 1, NORMAL = 2, STALL = 3 };

struct Ball;

// What the ball pass reports to the rules above it. The rules fill the table
// at start-up; an entry left empty is skipped, so the simulation also runs on
// its own (tests, benchmarks).
struct SimHooks {
    void (*bounced)(const Ball& ball) = nullptr; // off the floor, the dome or another ball
    // A shot (byTouch 0) or the player's touch (byTouch 1) took the last hit point.
    void (*destroyed)(const Ball& ball, int byTouch) = nullptr;
    void (*touchedPlayer)() = nullptr; // a ball reached the player, before its hit
    void (*shotHit)() = nullptr;       // a shot hits a ball, before its hit
};
extern SimHooks simHooks;

// Where the player's body is, for the touch test of the pass.
struct PlayerBody {
    Vec3 position;
    float radius = 0.0f;
};

// One shot along a line of sight.
struct Shot {
    Vec3 from;
    Vec3 dir;
    float reach = 0.0f;  // distance from the line at which a ball's surface is hit
    float damage = 0.0f;
    bool wholeLine = false; // every ball in the line (shotgun), or only the nearest
};

struct Ball {
    BallState state = ACTIVE;
    FrameTimer* clock = nullptr;
    Vec3 pos;
    Vec3 prevPos; // position at the start of the current motion sub-step
    Vec3 cameraUp;
    Vec3 vel;
    Vec3 spinRate;                 // degrees per second of drawing
    Vec3 spin;                     // length = angle in degrees, direction = axis
    bool visible = true;
    float radius = 0.0f;
    float burstFadeRate = 1.8f;
    float burstGrowthRate = 2.0f;
    float burstAlpha = 0.0f;
    float burstScale = 0.0f;
    BallKind kind = HEALTH;
    float hitPoints = 0.0f;
    Vec3 stepVel; // velocity at the start of the current motion sub-step
    float touchDamage = 0.0f;

    Ball();
    Ball(const Ball&) = default;
    Ball& operator=(const Ball&) = default;

    // Record copy used by the list's shift; leaves clock and stepVel.
    void copyFrom(const Ball& other);

    // Applies damage (byTouch 1: the ball touched the player, 0: a shot).
    // Returns true when this call destroyed the ball.
    bool hit(float damage, int byTouch);

    // Exchanges the velocity components of a and b along their line of centres.
    static void bounceOff(Ball& a, Ball& b);

    // Advances by dt with every floor and dome contact on the way.
    void move(float dt);
    double floorHitTime() const; // from the sub-step's start
    double domeHitTime() const;  // from the sub-step's start
    void deflectFromDome();
    void randomizeSpin();
};

class BallList {
  public:
    static constexpr int capacity = 2000;

    Ball* items = nullptr; // capacity + 1 records once allocated
    int32_t count = 0;
    float spawnPos[3] = {0.0f, 0.0f, 0.0f};
    float spawnCameraUp[3] = {0.0f, 0.0f, 0.0f};
    float spawnRadius = 0.0f;
    float spawnHitPoints = 0.0f;
    BallKind spawnKind = HEALTH;
    Vec3 spawnVel;
    float spawnTouchDamage = 0.0f;
    FrameTimer* spawnClock = nullptr;

    constexpr BallList() = default;
    ~BallList();
    BallList(const BallList&) = delete;
    BallList& operator=(const BallList&) = delete;

    void allocate(int cap);
    void spawn(int n);
    void spawnOne();
    void remove(int index);

    // Start-up: allocate, the start-up defaults, 2000 balls with random speeds.
    void startupFill();

    // The slot of the ball the camera rides (-1: none); a ball spawned into it
    // starts hidden.
    int hiddenSlot = -1;

    // One GAME frame with the main frame timer's delta. Always 0. While the
    // balls are stalled nothing moves, but a ball may still touch the body.
    int update(const PlayerBody& body, bool stalled);
    // The same frame with a given dt; everyPair selects the reference pair pass.
    int advance(float dt, const PlayerBody& body, bool stalled, bool everyPair = false);

    // Ball-to-ball pass: grid pre-filter, pairs handled in ascending (i, j).
    void collide();
    // Reference pass testing every pair in index order; same results as collide.
    void collideAllPairs();

    // 1 if the shot hit any ball, 0 for a miss.
    int shoot(const Shot& shot);

    // A drawn frame's turn of the balls: every shown ball spins on, every
    // burst fades and grows, and a ball whose burst has faded is removed the
    // frame after. Runs only in frames that are drawn, each ball on its clock.
    void animate();
};

extern BallList ballList;

// Balls' acceleration: (0, -100.8, 0) design units until start-up scales it
// in place, world units per second squared after that; ballg sets its y.
extern Vec3 ballGravity;
// Sets the scaled start-up value again (tests).
void initBallGravity();
// Console variables: every destroyed ball is replaced / balls never touch the player.
extern int evershot;
extern int invisible;
