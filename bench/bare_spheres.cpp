// SPDX-License-Identifier: GPL-2.0-or-later
// The bare-sphere reference: what the frame costs when nothing but the balls
// is drawn, the plain way. One window, one texture, the game's 2000 start-up
// balls flying as in the game (its own simulation, the same camera and
// projection), each a textured 10 x 10 gluSphere in immediate mode.
//
//   bare_spheres [warm-up seconds, default 3] [measured seconds, default 10]
//
// Prints the mean frame rate of the measured stretch on its last line.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/platform/Platform.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "sim/Ball.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

namespace {

constexpr int width = 1024;
constexpr int height = 768;

// A small checkerboard, mipmapped and filtered as the game's textures are.
GLuint makeTexture() {
    constexpr int n = 64;
    std::vector<unsigned char> rgb(n * n * 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            unsigned char* p = &rgb[(size_t)(y * n + x) * 3];
            p[0] = light ? 230 : 40;
            p[1] = light ? 200 : 60;
            p[2] = light ? 90 : 160;
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, n, n, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    return name;
}

bool quitAsked() {
    platform::Event e;
    while (platform::pollEvent(e))
        if (e.type == platform::Event::quit || e.type == platform::Event::close) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const double warmSeconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double measuredSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    if (platform::createWindow("bare spheres", width, height, 32, false) !=
        platform::WindowStep::ok) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    platform::setSwapInterval(0);

    // The game's start-up render state and projection.
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(gfov, (double)width / (double)height, (double)0.1f, 100.0);
    glMatrixMode(GL_MODELVIEW);
    makeTexture();
    GLUquadric* sphere = gluNewQuadric();
    gluQuadricTexture(sphere, GL_TRUE);

    // The start-up balls and the player's start-up view.
    computeWorldScale();
    initBallGravity();
    player.initStartValues(&frameTimer);
    camera.attachToPlayer(player, 0);
    gameSrand(1);
    ballList.startupFill();

    FrameTimer run;
    run.lap();
    frameTimer.lap();
    bool measuring = false;
    long frames = 0;
    for (;;) {
        if (quitAsked()) return 0;
        const double t = run.elapsed();
        if (!measuring && t >= warmSeconds) {
            measuring = true;
            frames = 0;
            run.lap();
        } else if (measuring && t >= measuredSeconds) {
            break;
        }
        frameTimer.lap();
        ballList.advance(frameTimer.delta(), player.body(), false);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        camera.apply();
        for (int i = 0; i < ballList.count; ++i) {
            const Ball& b = ballList.items[i];
            if (b.state != ACTIVE) continue;
            glPushMatrix();
            glTranslatef(b.pos.x, b.pos.y, b.pos.z);
            gluSphere(sphere, b.radius, 10, 10);
            glPopMatrix();
        }
        platform::swapBuffers();
        ++frames;
    }
    const double seconds = run.elapsed();
    std::printf("%.1f\n", (double)frames / seconds);
    gluDeleteQuadric(sphere);
    platform::destroyWindow();
    return 0;
}
