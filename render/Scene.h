#pragma once
#include "sim/WorldScale.h"
// The GAME frame: camera transform, sky, backdrop walls and boards, the two
// ground planes, the dome, the balls, the HUD, the console and the last 2D
// overlay (fade or crosshair). Static geometry lives in display lists built
// once before the first frame.

class GLUquadric; // from GLU; headers stay free of GL includes
class BallList;

// The one sphere quadric shared by everything that draws spheres.
extern GLUquadric* quadric;

// Display list names (0 until built).
extern unsigned int spriteCrossList; // burst sprite: two crossed double-sided quads
extern unsigned int backdropList;    // the four outer walls and the two boards
extern unsigned int domeList;        // the textured arena wall
extern unsigned int ballSphereList;  // unit 10 x 10 ball sphere, scaled to each ball's radius

// How BallList::draw sends the balls. `skipHidden` leaves out balls and bursts
// that lie wholly outside the view and binds each texture once per run of
// balls that share it; `everyBall` sends every ball on its own, the plain way.
// Both give the same pixels; `everyBall` is the reference for tests and
// benchmarks.
enum class BallSubmission { skipHidden, everyBall };
extern BallSubmission ballSubmission;
// What the last BallList::draw sent, for tests and benchmarks.
struct BallDrawCounts {
    int spheres = 0;
    int bursts = 0;
};
extern BallDrawCounts ballDrawCounts;
// Starts the ball pass's helper threads, once (the first pass does it
// otherwise): called with the display lists, outside any frame.
void startBallPassHelpers();

// Sky colour: (1, skyTint, skyTint). The tint follows the player's health.
extern float skyTint;                 // 1.0 at start and at every level start
extern float skyTintTarget;           // health * 0.01, set every drawn frame
constexpr float skyTintRate = 0.075f; // tint change per second

// Sky texture scroll: offsets grow with time, repeat stays at 2.
struct SkyScroll {
    float offsetU = 0.0f;
    float repeat = 2.0f;
    float offsetV = 0.0f;
};
extern SkyScroll skyScroll;
extern SkyScroll skyScrollSpeed; // per second: (0.07, 0, 0.05)

// TextureSet index for a floor style, a value of the "floor" console variable
// (0 -> 17, 2 -> 18, 3 -> 19, anything else -> 0).
int floorTextureFor(int floorValue);

// Dome tessellation: 60 stacks of 3 degrees, 80 slices of 4.5 degrees.
extern int sphereStacks;
extern int sphereSlices;

// Start-up: the tessellation constants (before the world scale exists).
void setSphereTessellation();
// Start-up, once the world scale exists: the sky scroll speed and repeat.
void initSkyScroll();
// Program-start values of the tint, scroll and floor (tests and start-up).
void resetSceneState();

// Display lists, built in this order once the GL context, textures and the
// shared quadric exist; deleted at shutdown.
void buildSpriteCrossList();
void buildBackdropList();
void buildDomeList(unsigned int wallTexture, float radius);
void buildBallSphereList();
void buildDisplayLists();  // the four above; the dome with walls.bmp and worldSize
void deleteDisplayLists(); // one glDeleteLists per list, names back to 0

// Triangles for rings firstRing .. firstRing + ringCount - 1 above the equator.
void drawSphereBand(float radius, int firstRing, int ringCount);

// The arena of a GAME frame, in the order drawn: the camera's view, sky,
// backdrop, ground planes and dome. The balls and the HUD follow
// (drawBalls, drawHud), then the last overlay.
void drawArena(float dt);
// The balls as the frame's animation left them: spheres, then bursts.
void drawBalls(const BallList& list);
// Black full-window quad of the running fade.
void drawFadeOverlay();
// Crosshair at the projected aim point; only while alive and the console is
// hidden (closed and faded out).
void drawCrosshair(bool consoleHidden);

// Scene parts drawn every frame, split out so each can be checked on its own.
void updateSkyTint(float dt); // step towards the health target, never past it
void drawSky(float dt);       // also advances the scroll
void drawGround();            // lower ground plane and the floor
