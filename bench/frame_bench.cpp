// The GAME frame in both ball submissions, side by side on the same scenes:
// the real window, textures, fonts and scene code of the game, scenes built
// from fixed seeds, frames drawn as the main loop draws them.
//
//   frame_bench [game folder, default the build's] [seconds per run, default 3]
//               [scene 0-3 and submission 0-1: one run of that pair alone, for profiling]
//
// Each scene runs twice in each submission, alternating, so a change in the
// machine's load shows in both columns alike.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>

#include "app/App.h"
#include "app/Config.h"
#include "app/FrameTimer.h"
#include "app/Globals.h"
#include "app/Window.h"
#include "app/platform/Platform.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/Scene.h"
#include "render/Hud.h"
#include "console/Console.h"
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
    player.reset();
    player.initStartValues(&frameTimer);
    player.pitch = 0.0f;
    player.yaw = 1.57f;
    camera.attachToPlayer(player, 0);
    invisible = 0;
    live = 1;
    gameSrand(1);
    if (s == Scene::startup) {
        ballList.startupFill();
        // The 3 seconds the benchmark batch waits before it starts counting.
        for (int f = 0; f < 180; ++f)
            ballList.advance(1.0f / 60.0f);
    } else {
        const int grade = s == Scene::easy0 ? 0 : 3;
        const int level = s == Scene::easy0 ? 0 : 401;
        player.level = level;
        game.startLevel(grade, level);
        invisible = s == Scene::ultra401 ? 1 : 0;
    }
    game.state = GAME;
    game.fadeState = 1;
    game.fadeLevel = 1.0f;
}

bool quitAsked() {
    platform::Event e;
    while (platform::pollEvent(e))
        if (e.type == platform::Event::quit || e.type == platform::Event::close) return true;
    return false;
}

// Frames per second of `seconds` of frames drawn like the main loop draws them.
double run(Scene s, BallSubmission submission, double seconds) {
    buildScene(s);
    ballSubmission = submission;
    FrameTimer clock;
    clock.lap();
    frameTimer.lap();
    long frames = 0;
    const long fixedFrames = seconds < 0 ? (long)-seconds : 0;
    while (fixedFrames ? frames < fixedFrames : clock.elapsed() < seconds) {
        if (quitAsked()) std::exit(0);
        frameTimer.lap();
        ballList.advance(fixedFrames ? 1.0f / 60.0f : frameTimer.delta());
        player.update();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        FrameTimer part; part.lap();
        timespec c0, c1, p0, p1; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0); clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p0);
        if (std::getenv("KV_HUD")) {
            static double wall = 0, cpu = 0; static int m = 0;
            const float dt = frameTimer.delta();
            camera.apply(); updateSkyTint(dt); drawSky(dt); glColor3f(1, 1, 1); glCallList(backdropList); drawGround(); glCallList(domeList);
            static double bcpu = 0; timespec ba, bb; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ba);
            ballList.draw();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &bb); bcpu += (bb.tv_sec - ba.tv_sec) + (bb.tv_nsec - ba.tv_nsec) * 1e-9;
            FrameTimer t; t.lap(); timespec a, b; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            drawHud();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b); wall += t.elapsed(); cpu += (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
            console.draw(); game.checkLevelEnd(); drawCrosshair();
            if (++m == 100) { std::fprintf(stderr, "balls cpu %.2f hud wall %.2f cpu %.2f\n", bcpu*10, wall*10, cpu*10); m = 0; wall = cpu = bcpu = 0; }
        } else if (std::getenv("KV_PARTS")) {
            static double acc[5] = {}; static int m = 0;
            FrameTimer t; t.lap();
            const float dt = frameTimer.delta();
            camera.apply(); updateSkyTint(dt); drawSky(dt); glColor3f(1, 1, 1); glCallList(backdropList); drawGround(); glCallList(domeList);
            glFinish(); acc[0] += t.elapsed(); t.lap();
            ballList.draw(); glFinish(); acc[1] += t.elapsed(); t.lap();
            drawHud(); glFinish(); acc[2] += t.elapsed(); t.lap();
            console.draw(); game.checkLevelEnd(); drawCrosshair(); glFinish(); acc[3] += t.elapsed(); t.lap();
            if (++m == 100) { std::fprintf(stderr, "scene %.2f balls %.2f hud %.2f rest %.2f\n", acc[0]*10, acc[1]*10, acc[2]*10, acc[3]*10); m = 0; for (double& a : acc) a = 0; }
        } else
        if (std::getenv("KV_NOBALLS")) { int c = ballList.count; ballList.count = 0; drawGameFrame(); ballList.count = c; } else
        drawGameFrame();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        static double cpuDraw = 0, cpuAll = 0; cpuDraw += (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) * 1e-9;
        const double tDraw = part.elapsed(); part.lap();
        glFinish();
        const double tFinish = part.elapsed(); part.lap();
        platform::swapBuffers();
        const double tSwap = part.elapsed();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &p1); cpuAll += (p1.tv_sec - p0.tv_sec) + (p1.tv_nsec - p0.tv_nsec) * 1e-9;
        static double sd = 0, sf = 0, ss = 0; static int n = 0;
        sd += tDraw; sf += tFinish; ss += tSwap;
        if (++n == 100) { std::fprintf(stderr, "draw %.2f finish %.2f swap %.2f ms; cpu draw %.2f all %.2f\n", sd * 10, sf * 10, ss * 10, cpuDraw * 10, cpuAll * 10); sd = sf = ss = 0; cpuDraw = cpuAll = 0; n = 0; }
        ++frames;
        static long sent = 0, total = 0; static int k = 0; sent += ballDrawCounts.spheres; total += ballList.count;
        if (++k == 100) { std::fprintf(stderr, "sent %.0f of %.0f\n", sent / 100.0, total / 100.0); sent = total = k = 0; }
    }
    return (double)frames / clock.elapsed();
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

    if (argc > 5) {
        // scratch: compare reference vs fast for scene argv[3] after argv[5] frames
        const Scene s = (Scene)std::atoi(argv[3]);
        buildScene(s);
        for (int f = 0; f < std::atoi(argv[5]); ++f) ballList.advance(1.0f / 60.0f);
        std::vector<Ball> snap(ballList.items, ballList.items + ballList.count);
        int cnt = ballList.count;
        std::vector<unsigned char> a(1024 * 768 * 4), b(a.size());
        for (int pass = 0; pass < 2; ++pass) {
            ballList.count = cnt;
            std::copy(snap.begin(), snap.end(), ballList.items);
            ballSubmission = pass == 0 ? BallSubmission::everyBall : BallSubmission::skipHidden;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glLoadIdentity();
            camera.apply();
            glCallList(domeList);
            ballList.draw();
            glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, pass == 0 ? a.data() : b.data());
        }
        {
            // oracle: which balls contribute pixels
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glLoadIdentity(); camera.apply(); glCallList(domeList);
            glDisable(GL_TEXTURE_2D); glDisable(GL_BLEND);
            int active = 0;
            for (int i = 0; i < ballList.count; ++i) { const Ball& bb = ballList.items[i]; if (bb.state != ACTIVE) continue; ++active;
                glColor3ub((i + 1) & 255, ((i + 1) >> 8) & 255, 200); glPushMatrix(); glTranslatef(bb.pos.x, bb.pos.y, bb.pos.z); glScalef(bb.radius, bb.radius, bb.radius); glCallList(ballSphereList); glPopMatrix(); }
            std::vector<unsigned char> o(1024 * 768 * 4); glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, o.data());
            std::vector<char> seen(4096, 0); int n = 0;
            for (size_t i = 0; i < o.size(); i += 4) if (o[i + 2] == 200) { int id = o[i] | (o[i + 1] << 8); if (!seen[id]) { seen[id] = 1; ++n; } }
            std::printf("visible balls %d of %d active\n", n, active);
            glEnable(GL_TEXTURE_2D); glColor4f(1, 1, 1, 1);
        }
        int diff = 0;
        for (size_t i = 0; i < a.size(); i += 4) if (memcmp(&a[i], &b[i], 3)) ++diff;
        std::printf("differing pixels: %d\n", diff);
        return 0;
    }
    if (argc > 4) {
        const Scene s = (Scene)std::atoi(argv[3]);
        const BallSubmission b = (BallSubmission)std::atoi(argv[4]);
        std::printf("%s: %.1f fps\n", sceneName(s), run(s, b, seconds));
        return 0;
    }
    std::printf("%-48s %12s %12s\n", "scene (fps)", "skipHidden", "everyBall");
    const Scene scenes[] = {Scene::startup, Scene::ultra401, Scene::ultra401Touching,
                            Scene::easy0};
    for (Scene s : scenes) {
        double fast = 0.0, plain = 0.0;
        for (int rep = 0; rep < 2; ++rep) {
            fast += run(s, BallSubmission::skipHidden, seconds) / 2.0;
            plain += run(s, BallSubmission::everyBall, seconds) / 2.0;
        }
        std::printf("%-48s %12.1f %12.1f\n", sceneName(s), fast, plain);
        std::fflush(stdout);
    }
    return 0;
}
#include "render/BallSphere.h"
struct DumpMesh { DumpMesh() { std::atexit([] {
    const BallSphereMesh& m = ballSphereMesh;
    std::fprintf(stderr, "mesh ready %d verts %d idx %d\n", m.ready, m.vertexCount, m.indexCount);
    for (int i = 0; i < 12 && i < m.indexCount; ++i) { int k = m.indices[i]; std::fprintf(stderr, "  %d: %a %a %a  %a %a\n", k, m.positions[k][0], m.positions[k][1], m.positions[k][2], m.texCoords[k][0], m.texCoords[k][1]); }
}); } } dumpMesh;
