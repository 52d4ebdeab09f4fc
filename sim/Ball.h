#pragma once
#include <cstdint>

#include "sim/Vec3.h"

class FrameTimer;
class GLUquadric; // from GLU; sim never includes GL
class Player;

enum BallState : int32_t { ACTIVE = 0, DEAD = 1, REMOVED = 2, DYING = 3 };
enum BallKind : int32_t { HEALTH = 0, AMMO = 1, NORMAL = 2, STALL = 3 };

struct Ball {
    BallState state = ACTIVE;
    FrameTimer* clock = nullptr;
    Vec3 pos;
    Vec3 prevPos; // position at the start of the current motion sub-step
    Vec3 cameraUp;
    Vec3 vel;
    GLUquadric* quadric = nullptr; // shared sphere quadric, not owned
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
    ~Ball();
    Ball(const Ball&) = default;
    Ball& operator=(const Ball&) = default;

    // Record copy used by the list's shift; leaves clock, quadric, stepVel.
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

    // One GAME frame with the main frame timer's delta. Always 0.
    int update();
    // The same frame with a given dt; everyPair selects the reference pair pass.
    int advance(float dt, bool everyPair = false);

    // Ball-to-ball pass: grid pre-filter, pairs handled in ascending (i, j).
    void collide();
    // Reference pass testing every pair in index order; same results as collide.
    void collideAllPairs();

    // Shot along the player's line of sight; 1 if any ball was hit.
    int shoot(Player& shooter);

    // Drawing pass (bursts, removal of finished balls); lives with the renderer.
    void draw();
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
