// SPDX-License-Identifier: GPL-2.0-or-later
// Menu frames full of text, in ASCII and in other scripts: the score page
// with ten names, and the console's scroll-back full over the main menu. The
// real window, fonts, menus and console of the game; frames drawn as the main
// loop draws a MENU frame, every glyph kept before the clock starts.
//
//   text_bench [game folder, default the build's] [seconds per run, default 3]
//
// Each scene runs twice, alternating with the others, so a change in the
// machine's load shows in every row alike.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "BenchScenes.h"
#include "app/App.h"
#include "app/Window.h"
#include "console/Console.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/Pages.h"
#include "game/ScoreTable.h"
#include "render/Scene.h"
#include "ui/Menu.h"

namespace {

enum class Scene { asciiScores, otherScores, asciiConsole, otherConsole };

const char* sceneName(Scene s) {
    switch (s) {
    case Scene::asciiScores:
        return "score page, ten ASCII names";
    case Scene::otherScores:
        return "score page, ten names in other scripts";
    case Scene::asciiConsole:
        return "console full of ASCII lines";
    default:
        return "console full of Cyrillic, Greek, Polish";
    }
}

const char* const asciiNames[10] = {"player", "Zed",       "Ann Marie", "Jurgen Os", "Omega",
                                    "Zhenya", "Zolc Gesl", "Lukasz",    "Jose Zo",   "Anna"};
// Cyrillic, Greek, Polish, German, a code page's name, Czech...
const char* const otherNames[10] = {
    "\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f \xd0\x96\xd1\x83\xd0\xba",
    "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1",
    "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85",
    "J\xc3\xbcrgen \xc3\x96\xc3\x9f",
    "M\xfcller \x80",
    "\xc5\xa0t\xc4\x9bp\xc3\xa1n \xc5\x98",
    "\xce\xa3\xcf\x89\xce\xba\xcf\x81\xce\xac\xcf\x84\xce\xb7\xcf\x82",
    "\xd0\x9e\xd0\xbb\xd1\x8c\xd0\xb3\xd0\xb0",
    "Jos\xc3\xa9 \xc3\x85sa",
    "\xc4\x90\xc3\xb4ng \xe2\x82\xac"};

// A console line of 100 characters of the given letters.
std::string consoleLine(bool ascii, int n) {
    const char* const words[] = {
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ",
        "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 ",
        "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 ", "\xe2\x80\x9c\xe2\x82\xac\xe2\x80\x9d "};
    const char* const asciiWords[] = {"privet ", "kalimera ", "zazolc ", "\"EUR\" "};
    std::string line = std::to_string(n) + " ";
    for (int i = 0; (int)line.size() < 400; ++i)
        line += ascii ? asciiWords[i % 4] : words[i % 4];
    return line; // the console cuts it at 100 characters
}

void buildScene(Scene s) {
    const bool scores = s == Scene::asciiScores || s == Scene::otherScores;
    const bool ascii = s == Scene::asciiScores || s == Scene::asciiConsole;
    scoreTable.clear();
    for (int i = 0; i < 10; ++i)
        scoreTable.addScore(1000 - i, (ascii ? asciiNames : otherNames)[i]);
    menuSystem.buildScorePage(scoreTable);
    game.state = MENU;
    game.page = scores ? PAGE_SCORES : PAGE_MAIN;
    console.reset();
    if (scores) {
        console.close();
        console.fadeDone = 1;
        return;
    }
    for (int i = 0; i < Console::lineCount; ++i)
        console.print(consoleLine(ascii, i).c_str());
    console.open();
    console.opacity = 1.0f;
    console.fadeDone = 1;
}

struct Result {
    double frameMs = 0.0; // wall time per frame
    double mainMs = 0.0;  // this thread's processor time per frame
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    drawMenuFrame();
    platform::swapBuffers();
}

Result run(Scene s, double seconds) {
    buildScene(s);
    // Every glyph made and kept, the driver warmed up.
    for (int i = 0; i < 10; ++i)
        drawFrame();
    glFinish();
    FrameTimer clock;
    clock.lap();
    const double busyStart = threadSeconds();
    long frames = 0;
    while (clock.elapsed() < seconds) {
        if (bench::quitAsked()) std::exit(0);
        frameTimer.lap();
        drawFrame();
        ++frames;
    }
    glFinish();
    Result r;
    r.frameMs = 1000.0 * clock.elapsed() / (double)frames;
    r.mainMs = 1000.0 * (threadSeconds() - busyStart) / (double)frames;
    return r;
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
    if (!createGLWindow("text bench", windowWidth, windowHeight, 32, 0)) return 1;
    initialiseGame();
    buildDisplayLists();
    platform::setSwapInterval(0);
    const Scene scenes[] = {Scene::asciiScores, Scene::otherScores, Scene::asciiConsole,
                            Scene::otherConsole};
    Result sums[4];
    for (int rep = 0; rep < 2; ++rep)
        for (int i = 0; i < 4; ++i) {
            const Result r = run(scenes[i], seconds);
            sums[i].frameMs += r.frameMs * 0.5;
            sums[i].mainMs += r.mainMs * 0.5;
        }
    std::printf("%-44s %10s %10s\n", "scene (1024x768)", "frame ms", "main ms");
    for (int i = 0; i < 4; ++i)
        std::printf("%-44s %10.3f %10.3f\n", sceneName(scenes[i]), sums[i].frameMs, sums[i].mainMs);
    return 0;
}
