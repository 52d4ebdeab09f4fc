// SPDX-License-Identifier: GPL-2.0-or-later
// Skipping hidden balls gives the very frame of sending every ball: whole GAME
// frames with the real textures, drawn both ways from the same records and
// compared byte for byte (colour and depth), together with the records the
// drawing advances and the GL state it leaves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "SceneFixture.h"
#include "app/App.h"
#include "core/Config.h"
#include "core/Globals.h"
#include "render/TextureSet.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/BallSphere.h"
#include "render/Camera.h"
#include "render/Hud.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/Random.h"

#include <string>

namespace fs = std::filesystem;

namespace {

struct Drawn {
    Image colour;
    std::vector<float> depth;
    std::vector<Ball> balls;
    GLSnapshot gl{};
    GLint texture = 0;
    BallDrawCounts sent;
};

// Everything one frame reads and the drawing may change.
struct Records {
    std::vector<Ball> balls;
    SkyScroll sky;
    float tint = 1.0f;
};

Records keep() {
    Records r;
    r.balls.assign(ballList.items, ballList.items + ballList.count);
    r.sky = skyScroll;
    r.tint = skyTint;
    return r;
}

void restore(const Records& r) {
    ballList.count = (int)r.balls.size();
    for (int i = 0; i < ballList.count; ++i)
        ballList.items[i] = r.balls[i];
    skyScroll = r.sky;
    skyTint = r.tint;
}

// Mismatching fields of two ball records, for the failure message.
std::string ballDifferences(const Ball& a, const Ball& b) {
    std::string d;
    auto same = [](const Vec3& u, const Vec3& v) {
        return std::memcmp(&u.x, &v.x, sizeof(float)) == 0 &&
               std::memcmp(&u.y, &v.y, sizeof(float)) == 0 &&
               std::memcmp(&u.z, &v.z, sizeof(float)) == 0;
    };
    if (a.state != b.state) d += " state";
    if (a.visible != b.visible) d += " visible";
    if (!same(a.pos, b.pos)) d += " pos";
    if (!same(a.spin, b.spin)) d += " spin";
    if (std::memcmp(&a.burstAlpha, &b.burstAlpha, sizeof(float)) != 0) d += " burstAlpha";
    if (std::memcmp(&a.burstScale, &b.burstScale, sizeof(float)) != 0) d += " burstScale";
    return d;
}

class BallSubmissionGL : public SceneGL {
  protected:
    void SetUp() override {
        SceneGL::SetUp();
        if (HasFatalFailure()) return;
        previousFolder_ = fs::current_path();
        fs::current_path(KORVANE_GAME_DIR);
        texFilterQuality = 2;
        ASSERT_TRUE(loadTextureSet());
        // The arena's lists bind the textures they were built with.
        buildDisplayLists();
        ASSERT_TRUE(ballSphereMesh.ready) << "the sphere table did not match the list";
        game.init(&ballList);
        game.state = GAME;
        game.fadeState = FADE_NONE;
        showfps = 0; // the counter follows the clock, not the records
        ballList.spawnClock = &frameTimer;
        stepTimer(frameTimer, 1.0 / 60.0);
    }

    void TearDown() override {
        ballSubmission = BallSubmission::skipHidden;
        camera.attachToPlayer(player, 0);
        textureSet.deleteAll();
        for (unsigned int& name : textureSet.names)
            name = 0;
        buildDisplayLists();
        showfps = 1;
        fs::current_path(previousFolder_);
        SceneGL::TearDown();
    }

    Drawn drawWith(BallSubmission submission, const Records& records) {
        restore(records);
        ballSubmission = submission;
        startFrame();
        drawGameFrame();
        Drawn d;
        d.sent = ballDrawCounts;
        d.colour = frame();
        d.depth.resize((size_t)width * height);
        glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, d.depth.data());
        d.balls.assign(ballList.items, ballList.items + ballList.count);
        d.gl = snapshotGL();
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &d.texture);
        return d;
    }

    // Draws the scene as it stands both ways; returns what skipping sent.
    BallDrawCounts expectSameFrame() {
        const Records records = keep();
        const Drawn plain = drawWith(BallSubmission::everyBall, records);
        const Drawn fast = drawWith(BallSubmission::skipHidden, records);
        restore(records);

        int differing = 0, first = -1;
        for (size_t i = 0; i < plain.colour.rgb.size(); i += 3)
            if (std::memcmp(&plain.colour.rgb[i], &fast.colour.rgb[i], 3) != 0) {
                if (first < 0) first = (int)(i / 3);
                ++differing;
            }
        EXPECT_EQ(differing, 0) << "first at x " << first % width << ", y " << first / width;
        EXPECT_EQ(std::memcmp(plain.depth.data(), fast.depth.data(), plain.depth.size() * 4), 0)
            << "depth buffers differ";
        EXPECT_EQ(plain.sent.spheres,
                  (int)std::count_if(records.balls.begin(), records.balls.end(),
                                     [](const Ball& b) { return b.visible && b.state == ACTIVE; }))
            << "the plain way sends every shown sphere";
        EXPECT_TRUE(plain.gl == fast.gl) << differences(plain.gl, fast.gl);
        EXPECT_EQ(plain.texture, fast.texture) << "texture left bound";
        EXPECT_EQ(plain.balls.size(), fast.balls.size());
        for (size_t i = 0; i < plain.balls.size() && i < fast.balls.size(); ++i) {
            const std::string d = ballDifferences(plain.balls[i], fast.balls[i]);
            EXPECT_TRUE(d.empty()) << "ball " << i << ":" << d;
            if (!d.empty()) break;
        }
        return fast.sent;
    }

    fs::path previousFolder_;
};

// The 2000 start-up balls, flown for a while so they fill the dome.
void startupBalls(int frames) {
    gameSrand(1);
    ballList.count = 0;
    ballList.startupFill();
    for (int f = 0; f < frames; ++f)
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
}

struct View {
    const char* name;
    float x, y, z, pitch, yaw;
};

// Player views: position, pitch and yaw (lookDir = cos p cos y, -sin p, cos p sin y).
const View startupViews[] = {
    {"the game's own start view", 6.667f, 1.333f, 0.0f, 0.0f, 1.57f},
    {"start position, away from the cluster", 6.667f, 1.333f, 0.0f, 0.0f, 0.0f},
    {"start position, towards the cluster", 6.667f, 1.333f, 0.0f, 0.0f, 3.1416f},
    {"inside the cluster", 0.3f, 1.5f, 0.2f, 0.2f, 2.0f},
    {"centre, looking up", 0.0f, 0.5f, 0.0f, -1.2f, 0.7f},
    {"west edge, across the dome", -9.5f, 1.333f, 0.0f, 0.0f, 0.0f},
    {"high up, looking down", 0.0f, 9.0f, 0.0f, 1.45f, 0.3f},
    {"floor, slanted up", 3.0f, 0.2f, -4.0f, -0.5f, 2.3f},
};

} // namespace

TEST_F(BallSubmissionGL, StartupBallsFromManyViewsGiveTheSameFrame) {
    startupBalls(240);
    for (const View& v : startupViews) {
        SCOPED_TRACE(v.name);
        player.setPose(v.x, v.y, v.z, 0.0f, 1.0f, 0.0f, v.pitch, v.yaw);
        const BallDrawCounts sent = expectSameFrame();
        EXPECT_LT(sent.spheres, ballList.count) << "nothing was skipped";
    }
}

TEST_F(BallSubmissionGL, AFlightOfFramesGivesTheSameFrames) {
    // The start-up balls as the benchmark sees them, frame after frame, and an
    // Ultra Hard level seen across the arena.
    startupBalls(180);
    player.setPose(6.667f, 1.333f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.57f);
    for (int shot = 0; shot < 12; ++shot) {
        SCOPED_TRACE("start-up, frame " + std::to_string(shot * 20));
        expectSameFrame();
        for (int f = 0; f < 20; ++f)
            ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
    }
    gameSrand(3);
    player.level = 401;
    game.startLevel(3, 401);
    game.fadeState = FADE_NONE;
    invisible = 1;
    for (int shot = 0; shot < 8; ++shot) {
        SCOPED_TRACE("level 401, frame " + std::to_string(shot * 7));
        expectSameFrame();
        for (int f = 0; f < 7; ++f)
            ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
    }
    invisible = 0;
}

TEST_F(BallSubmissionGL, ARiddenBallsViewGivesTheSameFrame) {
    startupBalls(300);
    for (int index : {0, 777, 1999}) {
        SCOPED_TRACE(index);
        camera.attachToBall(ballList.items[index], index);
        ballList.items[index].visible = false;
        // A few frames on, so the ball's spin turns the view.
        for (int f = 0; f < 3; ++f) {
            ballList.animate();
            drawBalls(ballList);
        }
        const BallDrawCounts sent = expectSameFrame();
        EXPECT_LT(sent.spheres, ballList.count - 1);
        ballList.items[index].visible = true;
        camera.attachToPlayer(player, 0);
    }
}

TEST_F(BallSubmissionGL, ALevelWithBurstsGivesTheSameFrame) {
    gameSrand(7);
    player.level = 401;
    game.startLevel(3, 401);
    game.fadeState = FADE_NONE;
    for (int f = 0; f < 30; ++f)
        ballList.advance(1.0f / 60.0f, player.body(), ballsStalled);
    // Bursts at every stage, a few about to end, one at exactly zero alpha,
    // and finished ones waiting for removal (two in a row among them).
    for (int i = 0; i < ballList.count; i += 9) {
        Ball& b = ballList.items[i];
        b.state = DYING;
        b.burstAlpha = 1.0f - (float)(i % 97) / 97.0f;
        b.burstScale = 1.0f + (float)(i % 53) / 50.0f;
    }
    ballList.items[18].burstAlpha = 0.0f;
    ballList.items[27].burstAlpha = 0.01f;
    ballList.items[40].state = DEAD;
    ballList.items[41].state = DEAD;
    const View views[] = {
        {"level start", player.position.x, player.position.y, player.position.z, 0.0f, 0.0f},
        {"middle, looking back", 0.0f, 1.0f, 0.0f, 0.1f, 3.0f},
        {"among the balls, up", 2.0f, 4.0f, 1.0f, -0.6f, 1.0f},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        player.setPose(v.x, v.y, v.z, 0.0f, 1.0f, 0.0f, v.pitch, v.yaw);
        const BallDrawCounts sent = expectSameFrame();
        EXPECT_LT(sent.spheres, ballList.count);
    }
}

TEST_F(BallSubmissionGL, EveryBallKindAndBurstSkippedBehindTheEye) {
    // One ball of each kind with its burst, all behind the player: the frame
    // is the same and none of them is sent.
    ballList.count = 0;
    player.setPose(0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f); // looks along +x
    const BallKind kinds[] = {HEALTH, AMMO, NORMAL, STALL};
    for (int k = 0; k < 4; ++k) {
        for (int burst = 0; burst < 2; ++burst) {
            ballList.spawnOne();
            Ball& b = ballList.items[ballList.count - 1];
            b.pos = Vec3(-3.0f - (float)k, 1.0f + (float)burst, 0.9f * ((float)k - 1.5f));
            b.radius = 0.4f;
            b.kind = kinds[k];
            b.clock = &frameTimer;
            b.visible = true;
            b.state = burst ? DYING : ACTIVE;
            b.burstAlpha = 0.8f;
            b.burstScale = 1.5f;
        }
    }
    const BallDrawCounts sent = expectSameFrame();
    EXPECT_EQ(sent.spheres, 0);
    EXPECT_EQ(sent.bursts, 0);
    // Turned round, every one of them is sent.
    player.setPose(0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 3.1416f);
    const BallDrawCounts seen = expectSameFrame();
    EXPECT_EQ(seen.spheres, 4);
    EXPECT_EQ(seen.bursts, 4);
}
