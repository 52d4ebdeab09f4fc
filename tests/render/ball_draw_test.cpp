// SPDX-License-Identifier: GPL-2.0-or-later
// Ball drawing: spheres, bursts that grow and fade, and the removal of balls
// whose burst has finished.
#include "SceneFixture.h"
#include "render/TextureSet.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"

namespace {

// Shared by the balls that addBall makes, so one stepTimer call sets the frame time for all of
// them.
FrameTimer ballClock;

// Appends a ball through the list's own spawn; id goes into pos.x.
Ball& addBall(BallState state, float id = 0.0f, BallKind kind = NORMAL) {
    ballList.spawnOne();
    // The reference points into the list's storage. Once a removal moves the entries it may name
    // another ball or none, so tests read the list again after that.
    Ball& b = ballList.items[ballList.count - 1];
    b.pos = Vec3(id, 0, 0);
    b.radius = 0.5f;
    b.clock = &ballClock;
    b.kind = kind;
    b.state = state;
    b.visible = true;
    b.burstAlpha = 1.0f; // as a destroyed ball starts its burst
    b.burstScale = 1.0f;
    b.burstFadeRate = 1.8f;
    b.burstGrowthRate = 2.0f;
    return b;
}

// Looks at the origin from 8 units along +z.
void lookAtOrigin() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 8, 0, 0, 0, 0, 1, 0);
}

// Projected pixel width of a world length at the origin.
double projectedWidth(double length) {
    // Uses the matrices and viewport in force at the call, so the view has to be set first and
    // must be the one the ball was drawn with.
    GLdouble mv[16], pr[16], wx0, wy, wz, wx1;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    gluProject(-length / 2, 0, 0, mv, pr, vp, &wx0, &wy, &wz);
    gluProject(length / 2, 0, 0, mv, pr, vp, &wx1, &wy, &wz);
    return wx1 - wx0;
}

} // namespace

TEST_F(SceneGL, BurstGrowsFadesThenDiesAndIsRemovedTheFrameAfter) {
    Ball& b = addBall(DYING);
    // The sprite is 100 design units wide whatever the ball's radius, so the 0.5 set by addBall
    // plays no part in the expected size.
    const double baseWidth = 100.0 * worldScale;
    // Frame times of the two drawn frames.
    const double frames[] = {0.1, 0.2};
    double scale = 1.0, alpha = 1.0;
    int lastWidth = 0;
    for (const double f : frames) {
        startFrame();
        lookAtOrigin();
        stepTimer(ballClock, f);
        // The expected values follow the delta the timer reports, not the nominal frame time, so
        // both sides of the comparison use the same step.
        const float dt = ballClock.delta();
        scale += dt * 2.0;
        alpha -= dt * 1.8;
        ballList.animate();
        drawBalls(ballList);
        ASSERT_EQ(ballList.count, 1);
        EXPECT_EQ(b.state, DYING);
        EXPECT_NEAR(b.burstScale, scale, 1e-5);
        EXPECT_NEAR(b.burstAlpha, alpha, 1e-5);
        const Image img = frame();
        int x0, y0, x1, y1;
        ASSERT_TRUE(litBox(img, 0, 0, width, height, x0, y0, x1, y1));
        const int w = x1 - x0 + 1;
        EXPECT_NEAR(w, projectedWidth(baseWidth * scale), 2.0);
        EXPECT_NEAR((y1 - y0 + 1) / (double)w, 0.8, 0.02); // 100 x 80 sprite
        EXPECT_GT(w, lastWidth);
        lastWidth = w;
        // The front and back faces of the sprite both blend over black.
        const double shown = 1.0 - (1.0 - alpha) * (1.0 - alpha);
        // At alpha 0.82 two layers leave 0.18 * 0.18 = 0.0324 of the black behind them, so red
        // should be about 255 * 0.9676 = 247.
        EXPECT_NEAR(img.at(width / 2, height / 2).r, 255.0 * shown, 2.0);
    }
    // Third frame: the alpha falls below zero, nothing is drawn, the ball is dead.
    startFrame();
    lookAtOrigin();
    stepTimer(ballClock, 0.3);
    ballList.animate();
    drawBalls(ballList);
    // The ball that died in this frame still takes up its slot; the list drops it on the next
    // pass.
    EXPECT_EQ(ballList.count, 1);
    EXPECT_EQ(ballList.items[0].state, DEAD);
    EXPECT_EQ(litPixels(frame(), 0, 0, width, height), 0);
    // Fourth frame: removed.
    stepTimer(ballClock, 0.02);
    ballList.animate();
    drawBalls(ballList);
    EXPECT_EQ(ballList.count, 0);
}

TEST_F(SceneGL, BurstAtExactlyZeroAlphaIsStillDrawnAndStaysDying) {
    Ball& b = addBall(DYING);
    b.burstAlpha = 0.0f;
    // With no fading the alpha stays at exactly zero, the edge case: a burst ends only below zero.
    // The growing scale shows that the ball was still processed, although at zero alpha it lights
    // no pixel.
    b.burstFadeRate = 0.0f;
    lookAtOrigin();
    stepTimer(ballClock, 0.1);
    ballList.animate();
    drawBalls(ballList);
    EXPECT_EQ(b.state, DYING);
    EXPECT_NEAR(b.burstScale, 1.0 + ballClock.delta() * 2.0, 1e-5);
    EXPECT_EQ(litPixels(frame(), 0, 0, width, height), 0);
}

// Removal: states of the list before the frames, ids left after each frame.
struct RemovalCase {
    const char* name;
    std::vector<BallState> states;
    std::vector<std::vector<int>> idsAfterFrame;
};

class Removal : public SceneGL, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(Removal, DeadBallsLeaveOnePerIndexPerFrame) {
    const RemovalCase& c = GetParam();
    // The ids 1, 2, 3 are stored as x = 10, 20, 30, so they travel with the balls when the list
    // closes up, and dividing by 10 gives them back.
    for (size_t i = 0; i < c.states.size(); ++i)
        addBall(c.states[i], (float)(i + 1) * 10.0f).pos.y = -100.0f; // out of view
    for (size_t f = 0; f < c.idsAfterFrame.size(); ++f) {
        stepTimer(ballClock, 0.01);
        ballList.animate();
        drawBalls(ballList);
        std::vector<int> ids;
        for (int i = 0; i < ballList.count; ++i)
            ids.push_back((int)(ballList.items[i].pos.x / 10.0f));
        EXPECT_EQ(ids, c.idsAfterFrame[f]) << c.name << " frame " << f + 1;
    }
}

// A removal moves the later balls down one place while the loop goes on to the next index, so the
// ball that slid into the gap is skipped until the next frame. With three dead, index 0 drops ball
// 1, index 1 then drops ball 3, and ball 2 waits for the second frame. The last row shows that the
// REMOVED state does not take a ball out of the list.
INSTANTIATE_TEST_SUITE_P(
    Lists, Removal,
    ::testing::Values(RemovalCase{"two dead in a row", {DEAD, DEAD, ACTIVE}, {{2, 3}, {3}, {3}}},
                      RemovalCase{"dead last", {ACTIVE, DEAD}, {{1}}},
                      RemovalCase{"only dead", {DEAD}, {{}}},
                      RemovalCase{"dead apart", {DEAD, ACTIVE, DEAD}, {{2}}},
                      RemovalCase{"three dead", {DEAD, DEAD, DEAD}, {{2}, {}}},
                      RemovalCase{"none dead", {ACTIVE, DYING, REMOVED}, {{1, 2, 3}}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so the spaces
        // have to go.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(SceneGL, SphereSpinsByFrameTimeAndIsDrawnAtItsRadius) {
    Ball& b = addBall(ACTIVE);
    b.spinRate = Vec3(0, 90, 0);
    b.radius = 1.0f;
    lookAtOrigin();
    stepTimer(ballClock, 0.5);
    const float dt = ballClock.delta();
    ballList.animate();
    drawBalls(ballList);
    // The spin grows by rate times frame time, here 90 * 0.5 = 45 about y; the axes with a zero
    // rate must stay at exactly zero.
    EXPECT_NEAR(b.spin.y, 90.0f * dt, 1e-3);
    EXPECT_EQ(b.spin.x, 0.0f);
    const Image img = frame();
    int x0, y0, x1, y1;
    ASSERT_TRUE(litBox(img, 0, 0, width, height, x0, y0, x1, y1));
    // Ten slices: the outline is a polygon just inside the true circle.
    const double full = projectedWidth(2.0);
    EXPECT_LE(x1 - x0 + 1, full + 1.0);
    // A regular ten-sided outline is narrowest between two opposite flat sides, at cos(18 degrees)
    // = 0.951 of the full diameter, hence the lower bound of 0.95.
    EXPECT_GE(x1 - x0 + 1, full * 0.95);
    EXPECT_EQ(img.at(width / 2, height / 2).r, 255);
}

class HiddenBall : public SceneGL, public ::testing::WithParamInterface<BallState> {};

TEST_P(HiddenBall, NeitherSpinsNorFadesNorShows) {
    Ball& b = addBall(GetParam());
    b.spinRate = Vec3(10, 20, 30);
    b.visible = false;
    lookAtOrigin();
    // Long enough to show a change: a visible burst would go to alpha 0.64 and scale 1.4, and a
    // visible sphere would turn by 2, 4 and 6.
    stepTimer(ballClock, 0.2);
    ballList.animate();
    drawBalls(ballList);
    EXPECT_EQ(b.spin.length(), 0.0f);
    EXPECT_EQ(b.burstAlpha, 1.0f);
    EXPECT_EQ(b.burstScale, 1.0f);
    EXPECT_EQ(b.state, GetParam());
    EXPECT_EQ(litPixels(frame(), 0, 0, width, height), 0);
}

INSTANTIATE_TEST_SUITE_P(States, HiddenBall, ::testing::Values(ACTIVE, DYING));

// The texture bound for each kind in each pass, with made-up GL names.
struct KindCase {
    int kind;
    int sphere;
    int burst;
};

class KindTextures : public SceneGL, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTextures, BindTheKindsTextures) {
    const KindCase c = GetParam();
    // The texture set is global and outlives the test, so its names are kept here and put back at
    // the end.
    unsigned int saved[TextureSet::count];
    std::copy(std::begin(textureSet.names), std::end(textureSet.names), saved);
    // Makes the bound name reveal its slot: a binding of 514 means slot 14 was used.
    for (int i = 0; i < TextureSet::count; ++i)
        textureSet.names[i] = 500 + i;
    GLint bound = 0;
    Ball& sphere = addBall(ACTIVE, 0, (BallKind)c.kind);
    ballList.animate();
    drawBalls(ballList);
    // Reads the binding that drawing left behind, which identifies this ball's texture because it
    // is the only one in the list.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 500 + c.sphere);
    sphere.state = DYING;
    // The short step lowers alpha to about 0.98, so the burst is still drawn and binds its
    // texture.
    stepTimer(ballClock, 0.01);
    ballList.animate();
    drawBalls(ballList);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 500 + c.burst);
    std::copy(std::begin(saved), std::end(saved), textureSet.names);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Binding a made-up name creates a texture object under it, so those are deleted here. GL
    // silently ignores the names that were never bound.
    for (int i = 0; i < TextureSet::count; ++i) {
        const GLuint name = 500 + i;
        glDeleteTextures(1, &name);
    }
}

// STALL uses one texture for both passes. Kind 7, given as a bare number, gets the same pair as
// NORMAL, so an unlisted kind still draws.
INSTANTIATE_TEST_SUITE_P(Kinds, KindTextures,
                         ::testing::Values(KindCase{HEALTH, 14, 15}, KindCase{AMMO, 12, 13},
                                           KindCase{NORMAL, 4, 6}, KindCase{STALL, 16, 16},
                                           KindCase{7, 4, 6}));
