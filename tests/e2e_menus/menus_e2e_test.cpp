// The menus of the real game, played with real keys: a game from the main
// menu to the score table, the help pages, the options page and Quit.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

namespace {

// The game window sits at the top-left of the screen.
constexpr int winW = 1024;
constexpr int winH = 768;

// The menu background below the console panel: white across the middle, grey
// towards the bottom edge, on the right where no text is drawn.
bool looksLikeMenu(const Image& im) {
    if (im.width < winW || im.height < winH) return false;
    const int x = winW - 8;
    const Rgb mid = im.mean(x, winH / 2 - 2, 4, 4), bottom = im.mean(x, winH - 6, 4, 4);
    auto grey = [](Rgb c) {
        return c.r > 80 && c.r < 115 && c.g > 80 && c.g < 115 && c.b > 80 && c.b < 115;
    };
    return grey(bottom) && mid.r > 230 && mid.g > 230 && mid.b > 230;
}

// The menu with no console panel over its top: grey there, not blue.
bool menuWithoutConsole(const Image& im) {
    if (!looksLikeMenu(im)) return false;
    const Rgb top = im.mean(winW - 8, 100, 4, 4);
    return std::abs(top.b - top.r) <= 6 && std::abs(top.b - top.g) <= 6;
}

int countColour(const Image& im, int x, int y, int w, int h, char which) {
    return im.count(x, y, w, h, [which](int r, int g, int b) {
        switch (which) {
        case 'r':
            return r > 170 && g < 70 && b < 70; // highlighted item
        case 'g':
            return g > 90 && r < 60 && b < 60; // text line
        case 'b':
            return b > 170 && r < 70 && g < 70; // title
        default:
            return false;
        }
    });
}

void keep(const Image& im, const std::string& name) {
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR"))
        im.savePPM(std::string(dir) + "/" + name + ".ppm");
}

bool waitFor(const GameHarness& g, const std::function<bool(const Image&)>& pred,
             Image* last = nullptr, double seconds = 20) {
    for (double t = 0; t < seconds; t += 0.25) {
        Image im = g.screenshot();
        if (pred(im)) {
            if (last) *last = im;
            return true;
        }
        GameHarness::sleep(0.25);
    }
    return false;
}

// Escape and F1 act while held, so they stay down until the page shows (on a
// slow machine a short press can come and go between two frames).
bool holdUntil(const GameHarness& g, const std::string& key,
               const std::function<bool(const Image&)>& pred, Image* last = nullptr) {
    g.keyDown(key);
    const bool shown = waitFor(g, pred, last);
    g.keyUp(key);
    GameHarness::sleep(0.2);
    return shown;
}

bool waitForGame(const GameHarness& g) {
    return waitFor(g, [](const Image& im) { return im.width >= winW && !looksLikeMenu(im); });
}

// One record of top.dat, line ends translated back.
struct Record {
    int32_t score = -1;
    std::string name;
};

Record firstRecord(const std::string& file) {
    std::string image;
    for (size_t i = 0; i < file.size() && image.size() < 260; ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
        image += file[i];
    }
    Record r;
    if (image.size() < 260) return r;
    std::memcpy(&r.score, image.data(), 4);
    r.name = std::string(image.c_str() + 4);
    return r;
}

// The configuration as the options page leaves it: each of its keys gets the
// value, anything between value and comment goes, the comment stays.
std::string rewritten(const std::string& config,
                      const std::vector<std::pair<std::string, int>>& values) {
    std::istringstream in(config);
    std::string out, line;
    while (std::getline(in, line)) {
        for (const auto& [key, value] : values) {
            if (line.compare(0, key.size(), key) != 0 || line.find('=') == std::string::npos)
                continue;
            const size_t hash = line.find('#');
            line = line.substr(0, line.find('=') + 1) + std::to_string(value) +
                   (hash == std::string::npos ? "" : line.substr(hash));
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

TEST(MenusEndToEnd, GameFromMainMenuToScoreTable) {
    GameHarness g("menus-game");
    // The test plays with keys only: balls must not end the game meanwhile.
    g.writeFile("auto", "invisible 1\nlive 1\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    Image menu;
    ASSERT_TRUE(waitFor(g, looksLikeMenu, &menu));
    // The console starts open, perhaps still fading in: once closed it goes
    // when its fade has run, and the menu's top is grey again.
    g.key("grave");
    ASSERT_TRUE(waitFor(g, menuWithoutConsole, &menu));
    keep(menu, "main_menu");
    ASSERT_TRUE(looksLikeMenu(menu));
    EXPECT_GT(countColour(menu, 30, 30, 400, 60, 'b'), 50);   // "Korvane 1.0"
    EXPECT_GT(countColour(menu, 300, 250, 424, 60, 'r'), 50); // "Start New Game"
    EXPECT_EQ(countColour(menu, 0, 240, 1024, 420, 'g'), 0);  // no text lines here

    // Easy; then from the console two cleared levels, the second one early in
    // its long time limit, which pays a time bonus.
    g.key("Return Return");
    ASSERT_TRUE(waitForGame(g));
    g.key("grave");
    g.typeLine("set level 20");
    g.typeLine("killall");
    GameHarness::sleep(5.0); // fade-out, level 21 with about 60 balls, fade-in
    g.typeLine("killall");
    g.key("grave");
    GameHarness::sleep(3.0);

    // Pause and continue.
    ASSERT_TRUE(holdUntil(g, "Escape", looksLikeMenu));
    g.key("Return");
    ASSERT_TRUE(waitForGame(g));

    // Game help and back into the game.
    Image help;
    ASSERT_TRUE(holdUntil(g, "F1", looksLikeMenu, &help));
    EXPECT_GT(countColour(help, 0, 100, 1024, 560, 'g'), 200); // the help lines
    g.key("Return");
    ASSERT_TRUE(waitForGame(g));

    // Leave the game and enter a name.
    ASSERT_TRUE(holdUntil(g, "Escape", looksLikeMenu));
    g.key("Down Return"); // "Exit to main menu"
    g.key("Return");      // "Yes"
    GameHarness::sleep(0.5);
    g.key("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    g.type("Zed");
    g.key("Down Return");
    GameHarness::sleep(1.0);
    Image scores = g.screenshot();
    keep(scores, "score_page");
    ASSERT_TRUE(looksLikeMenu(scores));
    // One score line (green) above the highlighted "to Main Menu" (red).
    EXPECT_GT(countColour(scores, 200, 320, 624, 50, 'g'), 50);
    EXPECT_GT(countColour(scores, 200, 372, 624, 50, 'r'), 50);

    g.key("Return"); // back to the main menu
    GameHarness::sleep(0.3);
    g.key("Up Return"); // "Quit"
    ASSERT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();

    const Record best = firstRecord(g.readFile("top.dat"));
    EXPECT_EQ(best.name, "Zed");
    EXPECT_GT(best.score, 0);
}

TEST(MenusEndToEnd, MenuHelpOptionsAndQuit) {
    GameHarness g("menus-options");
    const std::string shipped = g.readFile("korvane.config");
    ASSERT_NE(shipped.find("soundStat=1"), std::string::npos);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitFor(g, looksLikeMenu));
    g.key("grave");

    // F1 on the main menu shows the menu help; "Back" returns to the main menu.
    ASSERT_TRUE(holdUntil(g, "F1", [](const Image& im) {
        return looksLikeMenu(im) && countColour(im, 0, 100, 1024, 560, 'g') > 200;
    }));
    g.key("Return");
    ASSERT_TRUE(waitFor(g, [](const Image& im) {
        return looksLikeMenu(im) && countColour(im, 0, 100, 1024, 560, 'g') == 0;
    }));

    // Options: sensitivity to High, sound off, then back; sound asks for a restart.
    g.key("Down Return");
    g.key("Down Down Down Down Right Down Right Down Down Down");
    GameHarness::sleep(0.5);
    keep(g.screenshot(), "options");
    g.key("Return");
    GameHarness::sleep(1.0);
    Image restart = g.screenshot();
    keep(restart, "restart_question");
    EXPECT_TRUE(looksLikeMenu(restart));
    // Only the long title of the restart question reaches this far right.
    EXPECT_GT(countColour(restart, 400, 40, 120, 40, 'b'), 20);
    g.key("Down Return"); // "No"
    GameHarness::sleep(0.3);
    g.key("Up Up Return"); // from "Options" up to "Quit"
    ASSERT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();

    const std::string expected = rewritten(shipped, {{"colorbitdepth", 32},
                                                     {"defVideoMode", 3},
                                                     {"texFilterQuality", 2},
                                                     {"mouseSensitivity", 500},
                                                     {"fullScreen", 0},
                                                     {"soundStat", 0},
                                                     {"showfps", 1},
                                                     {"useVsync", 1}});
    EXPECT_EQ(g.readFile("korvane.config"), expected);
    EXPECT_FALSE(g.fileExists("top.dat.tmp"));
}

namespace {

// The value of a key's line in a settings text (0 when it has none).
int valueIn(const std::string& config, const std::string& key) {
    std::istringstream in(config);
    std::string line;
    int value = 0;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            value = std::atoi(line.c_str() + key.size() + 1);
    return value;
}

// The highlighted (red) item in a band of rows, left of the console's reach.
bool highlightIn(const Image& im, int top, int bottom) {
    return looksLikeMenu(im) && countColour(im, 0, top, winW, bottom - top, 'r') > 30;
}

} // namespace

// A sensitivity the options page has no choice for is kept when the page is
// left without touching it; the page does not turn it into 0.
TEST(MenusEndToEnd, AnUnofferedMouseSensitivitySurvivesTheOptionsPage) {
    GameHarness g("menus-sensitivity");
    const std::string config = configWith({{"mouseSensitivity", "300"}});
    g.writeFile("korvane.config", config);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitFor(g, looksLikeMenu));
    g.key("grave");
    // Options, then down its nine lines to "back" (the last, low on the page).
    g.key("Down Return");
    g.key("Down Down Down Down Down Down Down Down");
    Image options;
    ASSERT_TRUE(waitFor(
        g, [](const Image& im) { return highlightIn(im, 600, 660); }, &options));
    keep(options, "options_sensitivity_300");
    g.key("Return");
    // Straight back to the main menu with "Options" highlighted: no restart question.
    ASSERT_TRUE(waitFor(g, [](const Image& im) {
        return highlightIn(im, 310, 370) && !highlightIn(im, 600, 660);
    }));
    g.key("Up Up Return"); // from "Options" up to "Quit"
    ASSERT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();

    std::vector<std::pair<std::string, int>> values;
    for (const char* key : {"colorbitdepth", "defVideoMode", "texFilterQuality", "mouseSensitivity",
                            "fullScreen", "soundStat", "showfps", "useVsync"})
        values.emplace_back(key, valueIn(config, key));
    ASSERT_EQ(values[3].second, 300);
    const std::string saved = g.readFile("korvane.config");
    EXPECT_EQ(saved, rewritten(config, values));
    EXPECT_EQ(valueIn(saved, "mouseSensitivity"), 300) << saved;
}
