/*
 * Starts the game once inside the test process and then drives its main loop by hand. A successful
 * startGameInProcess must come first, since the other functions work on the window and game
 * objects it sets up. runGameFramesUntil steps through runGameFrames, which empties the event
 * queue before each frame.
 */
#include "support/InProcessGame.h"

#include "app/App.h"
#include "app/Window.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/platform/Platform.h"
#include "render/Scene.h"
#include "support/Files.h"
#include "support/GameHarness.h"
#include "support/Xvfb.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

bool startGameInProcess(const std::string& folderName,
                        const std::vector<std::pair<std::string, std::string>>& settings) {
    static int state = 0; // 0 not tried, 1 up, 2 failed
    if (state) return state == 1;
    // Marked failed up front, so an early return below leaves 2 behind and a later call returns
    // false without trying again.
    state = 2;
    if (!sharedXvfb()) return false;
    // Entered for the life of the process and removed at its end.
    static WorkDir work(folderName);
    const fs::path& dir = work.path();
    fs::create_directory_symlink(fs::path(KORVANE_GAME_DIR) / "data", dir / "data");
    std::vector<std::pair<std::string, std::string>> all = {{"fullScreen", "0"},
                                                            {"soundStat", "0"}};
    all.insert(all.end(), settings.begin(), settings.end());
    std::ofstream(dir / "korvane.config") << configWith(all);
    // The bare name resolves because the process is already inside the work folder.
    readSettings("korvane.config");
    bindings.load(Bindings::fileName);
    if (!createGLWindow("Korvane 1.01", windowWidth, windowHeight, colourBits, fullScreen))
        return false;
    loadPadMappings();
    initialiseGame();
    buildDisplayLists();
    frameTimer.lap();
    state = 1;
    return true;
}

void pumpGameEvents() {
    platform::Event e;
    while (platform::pollEvent(e))
        if (e.type != platform::Event::quit) windowProc(e);
}

void runGameFrames(int n) {
    for (int i = 0; i < n; ++i) {
        pumpGameEvents();
        runFrame();
    }
}

bool runGameFramesUntil(const std::function<bool()>& done, double seconds) {
    FrameTimer t;
    t.lap();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // a frame.
    while (!done()) {
        if (t.elapsed() > seconds) return false;
        runGameFrames();
    }
    return true;
}
