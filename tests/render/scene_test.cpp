// SPDX-License-Identifier: GPL-2.0-or-later
// The 3D scene: sky tint, fade overlay, crosshair, the draw switch and the
// GL state the overlays leave behind.
#include <cmath>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "app/App.h"
#include "core/Globals.h"
#include "render/TextureSet.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/Hud.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

namespace {

// Modelview looking straight up from the middle of the arena.
void lookAtSky() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 1, 0, 0, 2, 0, 0, 0, -1);
}

} // namespace

struct SkyCase {
    int health;
    Rgb expected;
};

class SkyColour : public SceneGL, public ::testing::WithParamInterface<SkyCase> {};

TEST_P(SkyColour, FollowsHealthOnceTheTintHasArrived) {
    const SkyCase c = GetParam();
    player.health = c.health;
    updateSkyTint(100.0f); // long enough to reach any target
    EXPECT_FLOAT_EQ(skyTint, (float)c.health * 0.01f);
    lookAtSky();
    drawSky(0.0f);
    const Rgb p = frame().mean(width / 2 - 8, height / 2 - 8, 16, 16);
    EXPECT_NEAR(p.r, c.expected.r, 1);
    EXPECT_NEAR(p.g, c.expected.g, 1);
    EXPECT_NEAR(p.b, c.expected.b, 1);
}

INSTANTIATE_TEST_SUITE_P(Health, SkyColour,
                         ::testing::Values(SkyCase{100, {255, 255, 255}}, SkyCase{0, {255, 0, 0}},
                                           SkyCase{50, {255, 128, 128}}));

// One step of the tint: from, health, dt -> expected tint afterwards.
struct TintStep {
    float from;
    int health;
    float dt;
    float expected;
};

TEST_F(SceneGL, TintMovesAtFixedRateAndStopsAtTheTarget) {
    const TintStep steps[] = {
        {1.0f, 0, 1.0f, 0.925f},   {0.925f, 0, 2.0f, 0.775f}, {0.775f, 100, 1.0f, 0.85f},
        {0.85f, 100, 10.0f, 1.0f}, {1.0f, 80, 0.5f, 0.9625f}, {0.9625f, 80, 10.0f, 0.8f},
        {0.8f, 80, 1.0f, 0.8f},    {0.2f, 30, 1.0f, 0.275f},  {0.275f, 30, 1.0f, 0.3f},
    };
    for (const TintStep& s : steps) {
        skyTint = s.from;
        player.health = s.health;
        updateSkyTint(s.dt);
        EXPECT_FLOAT_EQ(skyTintTarget, (float)s.health * 0.01f);
        EXPECT_NEAR(skyTint, s.expected, 1e-5) << "from " << s.from << " health " << s.health;
    }
}

TEST_F(SceneGL, GameFrameStepsTintByFrameTime) {
    // Keep a ball in the list so the frame does not start a level end.
    ballList.spawnOne();
    ballList.items[0].pos = Vec3(0, -100, 0);
    player.health = 0;
    stepTimer(frameTimer, 2.0);
    const float dt = frameTimer.delta();
    drawGameFrame();
    EXPECT_NEAR(skyTint, 1.0f - dt * skyTintRate, 1e-5);
    // The sky straight above shows the tint the frame drew with.
    startFrame();
    lookAtSky();
    drawSky(0.0f);
    const Rgb p = frame().mean(width / 2 - 8, height / 2 - 8, 16, 16);
    EXPECT_EQ(p.r, 255);
    EXPECT_NEAR(p.g, 255.0 * skyTint, 1.0);
}

TEST_F(SceneGL, SkyScrollAdvancesAndWraps) {
    drawSky(1.0f);
    EXPECT_NEAR(skyScroll.offsetU, 0.07f, 1e-6);
    EXPECT_NEAR(skyScroll.offsetV, 0.05f, 1e-6);
    EXPECT_FLOAT_EQ(skyScroll.repeat, 2.0f);
    skyScroll.offsetU = 2.0f * worldSize - 0.01f;
    drawSky(1.0f);
    EXPECT_EQ(skyScroll.offsetU, 0.0f);
}

struct FadeCase {
    FadeState state;
    float level;
    float alpha; // expected black overlay alpha
};

class FadeOverlay : public SceneGL, public ::testing::WithParamInterface<FadeCase> {};

// Drawing leaves the fade as it was: the frame advances it after the overlay.
TEST_P(FadeOverlay, DarkensByItsAlphaAndLeavesTheFade) {
    const FadeCase c = GetParam();
    startFrame(1, 1, 1);
    game.fadeState = c.state;
    game.fadeLevel = c.level;
    game.fadeRate = 0.5f;
    stepTimer(frameTimer, 0.2);
    drawFadeOverlay();
    const Image img = frame();
    for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, height - 1}, {width / 2, height / 2}}) {
        const Rgb p = img.at(x, y);
        EXPECT_NEAR(p.r, 255.0 * (1.0 - c.alpha), 1.5) << x << "," << y;
        EXPECT_EQ(p.r, p.b);
    }
    EXPECT_EQ(game.fadeState, c.state);
    EXPECT_EQ(game.fadeLevel, c.level);
}

INSTANTIATE_TEST_SUITE_P(States, FadeOverlay,
                         ::testing::Values(FadeCase{FADE_IN, 0.75f, 0.75f}, FadeCase{FADE_OUT, 0.75f, 0.25f},
                                           FadeCase{FADE_IN, 1.0f, 1.0f}, FadeCase{FADE_OUT, 1.0f, 0.0f}));

TEST_F(SceneGL, StartOfAFadeInCoversTheHudToo) {
    player.lifeState = 1; // the banner as well
    drawHud();
    ASSERT_GT(litPixels(frame(), 0, 0, width, height), 1000);
    game.fadeState = FADE_IN;
    game.fadeLevel = 1.0f;
    stepTimer(frameTimer, 0.0);
    drawFadeOverlay();
    EXPECT_EQ(litPixels(frame(), 0, 0, width, height, 2), 0);
}

// The frame advances the fade after its overlay is drawn.
TEST_F(SceneGL, FadeEndsWhenItsLevelRunsOut) {
    game.fadeState = FADE_OUT;
    game.fadeLevel = 0.05f;
    stepTimer(frameTimer, 0.1);
    drawGameFrame();
    EXPECT_EQ(game.fadeState, FADE_NONE);
    EXPECT_EQ(game.fadeLevel, 1.0f);
}

// Crosshair quad (plain white at half alpha over black) around the aim point.
struct CrosshairCase {
    float yaw, pitch; // the player's view, while the modelview looks along +x
    int lifeState;
    bool drawn;
};

class Crosshair : public SceneGL, public ::testing::WithParamInterface<CrosshairCase> {};

TEST_P(Crosshair, SitsOnTheProjectedAimPoint) {
    const CrosshairCase c = GetParam();
    player.setPose(0, 1, 0, 0, 1, 0, c.pitch, c.yaw);
    player.lifeState = c.lifeState;
    gluLookAt(0, 1, 0, 1, 1, 0, 0, 1, 0);
    drawCrosshair(true);
    const Image img = frame();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const bool any = litBox(img, 0, 0, width, height, x0, y0, x1, y1);
    ASSERT_EQ(any, c.drawn);
    if (!c.drawn) return;
    // Focal length of the 45 degree projection in pixels.
    const double f = (height / 2.0) / std::tan(22.5 * M_PI / 180.0);
    const double ex = width / 2.0 + f * std::tan((double)c.yaw);
    const double ey = height / 2.0 + f * std::tan((double)c.pitch) / std::cos((double)c.yaw);
    EXPECT_NEAR((x0 + x1 + 1) / 2.0, ex, 1.5);
    EXPECT_NEAR((y0 + y1 + 1) / 2.0, ey, 1.5);
    EXPECT_NEAR(x1 - x0 + 1, 60, 1);
    EXPECT_NEAR(y1 - y0 + 1, 60, 1);
    EXPECT_NEAR(img.at((x0 + x1) / 2, (y0 + y1) / 2).r, 128, 2);
}

INSTANTIATE_TEST_SUITE_P(Views, Crosshair,
                         ::testing::Values(CrosshairCase{0.0f, 0.0f, 0, true},
                                           CrosshairCase{0.2f, 0.0f, 0, true},
                                           CrosshairCase{-0.1f, 0.15f, 0, true},
                                           CrosshairCase{0.0f, 0.0f, 1, false}));

// Every overlay and the ball passes leave matrices, stacks, depth mask,
// blending, texturing and the colour as they found them.
struct StateCase {
    const char* name;
    void (*prepare)();
    void (*run)();
};

void prepareNothing() {}
void prepareFadeIn() {
    game.fadeState = FADE_IN;
    game.fadeLevel = 0.5f;
}
void prepareFadeOut() {
    game.fadeState = FADE_OUT;
    game.fadeLevel = 0.5f;
}
void prepareBall(BallState state, float alpha) {
    ballList.spawnOne();
    Ball& b = ballList.items[ballList.count - 1];
    b.pos = Vec3(3, 1, 0);
    b.radius = 0.3f;
    b.clock = &frameTimer;
    b.state = state;
    b.burstAlpha = alpha;
    b.burstScale = 1.0f;
}
void prepareLiveBurst() {
    prepareBall(DYING, 1.0f);
}
void prepareExpiringBurst() {
    prepareBall(DYING, 0.001f);
}
void prepareSphere() {
    prepareBall(ACTIVE, 0.0f);
}
void prepareFullHud() {
    game.stallActive = true;
    game.stallSeconds = 10;
    game.stallClock.lap();
    player.lifeState = 1;
    game.showMessage(">You get more ammo", 2.0f, 2, 1, 1, 1, 1);
}
void runFade() {
    drawFadeOverlay();
}
void runCrosshair() {
    drawCrosshair(true);
}
void runBalls() {
    ballList.animate();
    drawBalls(ballList);
}
void runHud() {
    drawHud();
}

class StateKept : public SceneGL, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateKept, AfterDrawing) {
    const StateCase c = GetParam();
    c.prepare();
    stepTimer(frameTimer, 0.05);
    // A camera transform one level down the stack, as in a real frame.
    gluLookAt(0, 1, 0, 1, 1, 0, 0, 1, 0);
    glPushMatrix();
    glRotatef(10, 0, 1, 0);
    const GLSnapshot before = snapshotGL();
    c.run();
    const GLSnapshot after = snapshotGL();
    EXPECT_TRUE(before == after) << c.name << ":" << differences(before, after);
    glPopMatrix();
}

INSTANTIATE_TEST_SUITE_P(Draws, StateKept,
                         ::testing::Values(StateCase{"fade in", prepareFadeIn, runFade},
                                           StateCase{"fade out", prepareFadeOut, runFade},
                                           StateCase{"crosshair", prepareNothing, runCrosshair},
                                           StateCase{"live burst", prepareLiveBurst, runBalls},
                                           StateCase{"expiring burst", prepareExpiringBurst,
                                                     runBalls},
                                           StateCase{"sphere", prepareSphere, runBalls},
                                           StateCase{"plain HUD", prepareNothing, runHud},
                                           StateCase{"full HUD", prepareFullHud, runHud}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(SceneGL, ExpiringBurstEndsDeadWithTheSameStateAsADrawnOne) {
    prepareExpiringBurst();
    stepTimer(frameTimer, 0.05);
    ballList.animate();
    drawBalls(ballList);
    EXPECT_EQ(ballList.items[0].state, DEAD);
    EXPECT_EQ(ballList.count, 1);
}

// What the game holds that drawing could touch: the player, the rules' state
// and every ball record.
struct GameView {
    Vec3 eye, look;
    float pitch, yaw;
    int health, score, state, page, fadeState, serial, floor, count;
    float fadeLevel;
    std::vector<Ball> balls;

    static GameView now() {
        GameView v{player.position, player.lookDir, player.pitch, player.yaw, player.health,
                   player.score, game.state, game.page, game.fadeState, game.levelSerial,
                   game.floorStyle, ballList.count, game.fadeLevel, {}};
        v.balls.assign(ballList.items, ballList.items + ballList.count);
        return v;
    }
};

std::string changed(const GameView& a, const GameView& b) {
    std::string d;
    auto same = [](const Vec3& p, const Vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    if (!same(a.eye, b.eye) || !same(a.look, b.look) || a.pitch != b.pitch || a.yaw != b.yaw)
        d += " player view";
    if (a.health != b.health || a.score != b.score) d += " player";
    if (a.state != b.state || a.page != b.page || a.fadeState != b.fadeState ||
        a.fadeLevel != b.fadeLevel || a.serial != b.serial || a.floor != b.floor)
        d += " game";
    if (a.count != b.count) return d + " ball count";
    for (size_t i = 0; i < a.balls.size(); ++i) {
        const Ball &p = a.balls[i], &q = b.balls[i];
        if (!same(p.pos, q.pos) || !same(p.spin, q.spin) || p.state != q.state ||
            p.visible != q.visible || p.burstAlpha != q.burstAlpha || p.burstScale != q.burstScale)
            return d + " ball " + std::to_string(i);
    }
    return d;
}

// Every drawing step of a GAME frame reads the game and changes nothing in it:
// the balls' turn, the level end and the fade are the frame's own steps.
TEST_F(SceneGL, DrawingLeavesTheGameAsItWas) {
    gameSrand(77);
    game.difficultyTable.worldSize = worldSize;
    game.difficultyTable.init();
    game.startLevel(3, 30);
    ASSERT_GT(ballList.count, 50);
    for (int i = 0; i < 5; ++i) {
        ballList.items[i].state = DYING; // bursts under way
        ballList.items[i].burstAlpha = 0.5f;
        ballList.items[i].burstScale = 1.5f;
    }
    ballList.items[5].state = DEAD; // one removed by the next turn
    player.pitch = 0.3f;
    player.yaw = 1.1f;
    player.lookDir = Vec3(); // stale: only the rules refresh it
    for (FadeState fade : {FADE_IN, FADE_NONE}) {
        game.fadeState = fade;
        game.fadeLevel = 0.6f;
        stepTimer(frameTimer, 0.05);
        const GameView before = GameView::now();
        drawArena(frameTimer.delta());
        drawBalls(ballList);
        drawHud();
        drawFadeOverlay();
        drawCrosshair(true);
        EXPECT_EQ(changed(before, GameView::now()), "") << "fade " << fade;
    }
}

TEST_F(SceneGL, DrawSwitchOffLeavesTheBufferButStillEndsTheLevel) {
    startFrame(0.25f, 0.5f, 0.75f);
    draw = 0;
    ballList.count = 0; // the level is cleared
    stepTimer(frameTimer, 0.05);
    drawGameFrame();
    const Image img = frame();
    const Rgb p = img.mean(0, 0, width, height);
    EXPECT_NEAR(p.r, 64, 1);
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_NEAR(p.b, 191, 1);
    // The level-end check ran: the fade-out has begun and nothing advanced it.
    EXPECT_EQ(game.fadeState, FADE_OUT);
    EXPECT_TRUE(game.levelEnding);
    EXPECT_EQ(game.fadeLevel, 1.0f);
    draw = 1;
}

TEST_F(SceneGL, FullFrameDrawsTheArenaAndKeepsTheProjection) {
    for (int i = 0; i < 3; ++i)
        prepareSphere();
    stepTimer(frameTimer, 0.02);
    const GLSnapshot before = snapshotGL();
    drawGameFrame();
    const GLSnapshot after = snapshotGL();
    EXPECT_EQ(std::memcmp(before.projection, after.projection, sizeof before.projection), 0);
    EXPECT_EQ(before.modelviewDepth, after.modelviewDepth);
    EXPECT_EQ(before.projectionDepth, after.projectionDepth);
    EXPECT_EQ(before.attribDepth, after.attribDepth);
    EXPECT_EQ(after.depthMask, GL_TRUE);
    EXPECT_EQ(after.blend, GL_FALSE);
    const Image img = frame();
    // Untextured, every surface is white: the upper half (sky, walls, dome)
    // is covered, and so is the floor below the horizon.
    EXPECT_GT(litPixels(img, 0, 0, width, height / 2), width * height / 2 * 9 / 10);
    EXPECT_GT(litPixels(img, 0, height / 2 + 10, width, height / 2 - 10),
              width * (height / 2 - 10) * 9 / 10);
}

// Which overlay closes a frame, seen through the last texture it binds
// (made-up GL names) and the fade's progress.
struct OverlayCase {
    const char* name;
    bool onBall;
    FadeState fadeState;
    int lastTexture; // TextureSet index bound last in the frame
    bool fadeAdvanced;
};

class FrameOverlay : public SceneGL, public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(FrameOverlay, CrosshairOnlyForThePlayerCameraWithoutFade) {
    const OverlayCase c = GetParam();
    unsigned int saved[TextureSet::count];
    std::copy(std::begin(textureSet.names), std::end(textureSet.names), saved);
    for (int i = 0; i < TextureSet::count; ++i)
        textureSet.names[i] = 700 + i;
    ballList.spawnOne();
    Ball& b = ballList.items[0];
    b.pos = Vec3(0, 1, 0);
    b.cameraUp = Vec3(0, 1, 0);
    b.spin = Vec3(0, 0, 0);
    b.radius = 0.2f;
    b.clock = &frameTimer;
    if (c.onBall) {
        camera.attachToBall(b, 0);
        b.visible = false;
    }
    game.fadeState = c.fadeState;
    game.fadeLevel = 0.8f;
    stepTimer(frameTimer, 0.05);
    drawGameFrame();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 700 + c.lastTexture) << c.name;
    EXPECT_EQ(game.fadeLevel < 0.8f, c.fadeAdvanced) << c.name;
    camera.attachToPlayer(player, 0);
    std::copy(std::begin(saved), std::end(saved), textureSet.names);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int i = 0; i < TextureSet::count; ++i) {
        const GLuint name = 700 + i;
        glDeleteTextures(1, &name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, FrameOverlay,
    ::testing::Values(OverlayCase{"player", false, FADE_NONE, TEX_CROSSHAIR, false},
                      OverlayCase{"ball", true, FADE_NONE, TEX_MACHINEGUN, false},
                      OverlayCase{"player fading in", false, FADE_IN, TEX_MACHINEGUN, true},
                      OverlayCase{"ball fading out", true, FADE_OUT, TEX_MACHINEGUN, true}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });
