// SPDX-License-Identifier: GPL-2.0-or-later
// The GAME frame in both ball submissions, side by side on the same scenes:
// the real window, textures, fonts and scene code of the game, scenes built
// from fixed seeds, frames drawn as the main loop draws them.
//
//   frame_bench [game folder, default the build's] [seconds per run, default 3;
//                negative: that many frames with a fixed simulation step]
//               [scene 0-3 and submission 0-1: one run of that pair alone, for profiling]
//
// Each scene runs twice in each submission, alternating, so a change in the
// machine's load shows in both columns alike.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "BenchScenes.h"
#include "app/App.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "app/Window.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/BallSphere.h"
#include "render/Camera.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/Random.h"

namespace {

enum class Scene { startup, ultra401, ultra401Touching, easy0 };

const char* sceneName(Scene s) {
    switch (s) {
    case Scene::startup:
        return "2000 start-up balls, 3 s after start";
    case Scene::ultra401:
        return "Ultra Hard level 401, balls pass the player";
    case Scene::ultra401Touching:
        return "Ultra Hard level 401, touching balls burst";
    default:
        return "Easy level 0";
    }
}

// The scene as the console would leave it, the fade already over.
void buildScene(Scene s) {
    bench::startScene();
    if (s == Scene::startup) {
        bench::startupBalls();
    } else {
        bench::level(s == Scene::easy0 ? 0 : 3, s == Scene::easy0 ? 0 : 401);
        invisible = s == Scene::ultra401 ? 1 : 0;
    }
    bench::settle(GAME);
}

struct Result {
    double fps = 0.0;
    double spheres = 0.0; // spheres sent per frame
    double busy = 0.0;    // milliseconds of this thread's processor time per frame
    double sim = 0.0;     // of which the ball simulation
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// `seconds` of frames drawn like the main loop draws them; a negative value
// draws that many frames with a fixed step of the simulation instead.
Result run(Scene s, BallSubmission submission, double seconds) {
    buildScene(s);
    ballSubmission = submission;
    const long fixedFrames = seconds < 0.0 ? (long)-seconds : 0;
    FrameTimer clock;
    clock.lap();
    frameTimer.lap();
    const double busyStart = threadSeconds();
    long frames = 0, spheres = 0;
    double sim = 0.0;
    while (fixedFrames ? frames < fixedFrames : clock.elapsed() < seconds) {
        if (bench::quitAsked()) std::exit(0);
        frameTimer.lap();
        const double simStart = threadSeconds();
        ballList.advance(fixedFrames ? 1.0f / 60.0f : frameTimer.delta(), player.body(), ballsStalled);
        sim += threadSeconds() - simStart;
        player.update();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        drawGameFrame();
        platform::swapBuffers();
        spheres += ballDrawCounts.spheres;
        ++frames;
    }
    Result r;
    r.fps = (double)frames / clock.elapsed();
    r.spheres = (double)spheres / (double)frames;
    r.busy = 1000.0 * (threadSeconds() - busyStart) / (double)frames;
    r.sim = 1000.0 * sim / (double)frames;
    return r;
}

void add(Result& sum, const Result& r, double share) {
    sum.fps += r.fps * share;
    sum.spheres += r.spheres * share;
    sum.busy += r.busy * share;
    sum.sim += r.sim * share;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : KORVANE_GAME_DIR;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    if (chdir(folder) != 0) {
        std::perror(folder);
        return 1;
    }
    windowWidth = 1024;
    windowHeight = 768;
    fullScreen = 0;
    soundStat = 0;
    if (!createGLWindow("frame bench", windowWidth, windowHeight, 32, 0)) return 1;
    initialiseGame();
    buildDisplayLists();
    platform::setSwapInterval(0);
    std::printf("ball sphere: %s\n",
                ballSphereMesh.ready ? "indexed mesh read back from the list" : "the display list");

    if (argc > 4) {
        const Scene s = (Scene)std::atoi(argv[3]);
        const BallSubmission b = (BallSubmission)std::atoi(argv[4]);
        const Result r = run(s, b, seconds);
        std::printf("%s: %.1f fps, %.0f spheres sent, main thread %.2f ms per frame (simulation "
                    "%.2f)\n",
                    sceneName(s), r.fps, r.spheres, r.busy, r.sim);
        return 0;
    }
    std::printf("Main thread: its processor time per frame in ms, of which the ball simulation.\n");
    std::printf("%-44s %30s %30s\n", "", "skipHidden", "everyBall");
    std::printf("%-44s %7s %7s %7s %7s %7s %7s %7s %7s\n", "scene", "fps", "spheres", "main", "sim",
                "fps", "spheres", "main", "sim");
    const Scene scenes[] = {Scene::startup, Scene::ultra401, Scene::ultra401Touching, Scene::easy0};
    for (Scene s : scenes) {
        Result fast, plain;
        for (int rep = 0; rep < 2; ++rep) {
            add(fast, run(s, BallSubmission::skipHidden, seconds), 0.5);
            add(plain, run(s, BallSubmission::everyBall, seconds), 0.5);
        }
        std::printf("%-44s %7.1f %7.0f %7.2f %7.2f %7.1f %7.0f %7.2f %7.2f\n", sceneName(s),
                    fast.fps, fast.spheres, fast.busy, fast.sim, plain.fps, plain.spheres,
                    plain.busy, plain.sim);
        std::fflush(stdout);
    }
    return 0;
}
