// How the picture should reach a window of another size than the chosen
// mode, on this machine's GL: drawn at the window's own size, drawn at the
// mode and scaled to fit by the canvas (bars where the shapes differ), or
// the mode's number of pixels in the window's shape, scaled up to fill it. The game's own scenes and frame
// (the real window, textures, fonts, HUD and canvas), the two ways taking
// turns, so a change in the machine's load reaches both alike.
//
//   picture_bench [game folder, default the build's] [seconds per run, default 3]
//                 [rounds, default 3] [mode WxH, default 1024x768]
//
// The window takes the whole X screen: run it on an X server of the size to
// measure (scripts/bench_pictures.sh does).
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchScenes.h"
#include "app/App.h"
#include "app/Canvas.h"
#include "app/Window.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/VideoModes.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "sim/Random.h"

namespace {

enum class Scene { startup, easy0, menu };

const char* sceneName(Scene s) {
    switch (s) {
    case Scene::startup:
        return "2000 start-up balls, 3 s after start";
    case Scene::easy0:
        return "Easy level 0";
    default:
        return "main menu";
    }
}

void buildScene(Scene s) {
    bench::startScene();
    if (s == Scene::startup)
        bench::startupBalls();
    else if (s == Scene::easy0)
        bench::level(0, 0);
    bench::settle(s == Scene::menu ? MENU : GAME);
}

// Frames per second of `seconds` of the scene drawn at width x height and
// presented through the canvas (scaled when that is not the window's size).
double run(Scene s, int width, int height, double seconds) {
    windowWidth = width;
    windowHeight = height;
    canvas.init(width, height, 32);
    layOutPicture();
    buildScene(s);
    FrameTimer clock;
    clock.lap();
    frameTimer.lap();
    long frames = 0;
    while (clock.elapsed() < seconds) {
        if (bench::quitAsked()) std::exit(0);
        canvas.begin();
        frameTimer.lap();
        if (game.state == GAME) {
            ballList.advance(frameTimer.delta(), player.body(), ballsStalled);
            player.update();
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        if (game.state == GAME) {
            drawGameFrame();
        } else {
            drawMenuFrame();
        }
        canvas.present();
        ++frames;
    }
    return (double)frames / clock.elapsed();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : KORVANE_GAME_DIR;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    int modeW = 1024, modeH = 768;
    if (argc > 4 && std::sscanf(argv[4], "%dx%d", &modeW, &modeH) != 2) {
        std::fprintf(stderr, "mode as WxH, e.g. 1024x768\n");
        return 1;
    }
    if (chdir(folder) != 0) {
        std::perror(folder);
        return 1;
    }
    if (!platform::openDisplay()) return 1;
    int screenW = 0, screenH = 0;
    if (!platform::desktopSize(screenW, screenH)) return 1;
    windowWidth = screenW;
    windowHeight = screenH;
    fullScreen = 0;
    soundStat = 0;
    textSize = 100;
    if (!createGLWindow("picture bench", screenW, screenH, 32, 0)) return 1;
    initialiseGame();
    buildDisplayLists();
    platform::setSwapInterval(0);

    int drawableW = 0, drawableH = 0;
    platform::windowSize(drawableW, drawableH);
    std::printf("window %dx%d, mode %dx%d, %d rounds of %.0f s each way\n", drawableW, drawableH,
                modeW, modeH, rounds, seconds);
    const VideoMode shaped =
        pictureFor(VideoMode{modeW, modeH}, VideoMode{drawableW, drawableH}, false);
    std::printf("mode's pixels in the window's shape: %dx%d\n", shaped.width, shaped.height);
    std::printf("%-40s %14s %14s %14s\n", "scene (median fps)", "window's size", "mode scaled",
                "mode's pixels");
    for (Scene s : {Scene::startup, Scene::easy0, Scene::menu}) {
        std::vector<double> own, scaled, pixels;
        for (int r = 0; r < rounds; ++r) {
            own.push_back(run(s, drawableW, drawableH, seconds));
            scaled.push_back(run(s, modeW, modeH, seconds));
            pixels.push_back(run(s, shaped.width, shaped.height, seconds));
        }
        std::printf("%-40s %14.1f %14.1f %14.1f   each round:", sceneName(s), median(own),
                    median(scaled), median(pixels));
        for (int r = 0; r < rounds; ++r)
            std::printf(" %.1f/%.1f/%.1f", own[size_t(r)], scaled[size_t(r)], pixels[size_t(r)]);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("load average at the end: ");
    std::fflush(stdout);
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) std::printf("%s", line);
        std::fclose(f);
    }
    return 0;
}
