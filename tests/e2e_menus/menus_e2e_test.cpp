// SPDX-License-Identifier: GPL-2.0-or-later
// The menus of the real game, played with real keys: a game from the main
// menu to the score table, the help pages, the options page and Quit.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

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
// number, and the blanks around it, any text after it and the comment stay.
std::string rewritten(const std::string& config,
                      const std::vector<std::pair<std::string, int>>& values) {
    std::istringstream in(config);
    std::string out, line;
    while (std::getline(in, line)) {
        for (const auto& [key, value] : values) {
            if (line.compare(0, key.size(), key) != 0 || line.find('=') == std::string::npos)
                continue;
            // Only the number changes; the blanks, the comment and the rest stay.
            size_t from = line.find('=') + 1;
            while (from < line.size() && (line[from] == ' ' || line[from] == '\t'))
                ++from;
            size_t to = from;
            if (to < line.size() && (line[to] == '-' || line[to] == '+')) ++to;
            while (to < line.size() && std::isdigit((unsigned char)line[to]))
                ++to;
            line = line.substr(0, from) + std::to_string(value) + line.substr(to);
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
    // Two cleared levels, the second one early in its long time limit, which
    // pays a time bonus. The game's own delay outlasts the fade-out, so the
    // second killall meets the balls of the next level.
    g.writeFile("two levels", "killall\ndelay 3\nkillall\ntime -l -t cleared\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole()); // the console starts open
    Image menu;
    ASSERT_TRUE(g.waitForPage(MenuPage::main, 30, &menu));
    keep(menu, "main_menu");
    EXPECT_GT(countColour(menu, 30, 30, 400, 60, 'b'), 50);   // "Korvane 1.0"
    EXPECT_GT(countColour(menu, 300, 250, 424, 60, 'r'), 50); // "Start New Game"
    EXPECT_EQ(countColour(menu, 0, 240, 1024, 420, 'g'), 0);  // no text lines here

    // Easy; then from the console the two levels.
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());
    ASSERT_TRUE(g.openConsole());
    g.typeLine("set level 20");
    g.typeLine("batch two levels");
    ASSERT_TRUE(g.waitForLog(" cleared\n", 60)) << g.log();
    ASSERT_TRUE(g.closeConsole());

    // Pause and continue.
    ASSERT_TRUE(
        g.holdUntil("Escape", [&](const Image& im) { return g.onPage(im, MenuPage::paused); }));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());

    // Game help and back into the game.
    Image help;
    ASSERT_TRUE(g.holdUntil(
        "F1", [&](const Image& im) { return g.onPage(im, MenuPage::gameHelp); }, 30, &help));
    EXPECT_GT(countColour(help, 0, 100, 1024, 560, 'g'), 200); // the help lines
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());

    // Leave the game and enter a name.
    ASSERT_TRUE(
        g.holdUntil("Escape", [&](const Image& im) { return g.onPage(im, MenuPage::paused); }));
    g.key("Down Return"); // "Exit to main menu"
    ASSERT_TRUE(g.waitForPage(MenuPage::exitQuestion));
    g.key("Return"); // "Yes"
    ASSERT_TRUE(g.waitForPage(MenuPage::nameEntry));
    g.key("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    g.type("Zed");
    g.key("Down Return");
    Image scores;
    ASSERT_TRUE(g.waitForPage(MenuPage::scores, 30, &scores));
    keep(scores, "score_page");
    // One score line (green) above the highlighted "to Main Menu" (red).
    EXPECT_GT(countColour(scores, 200, 320, 624, 50, 'g'), 50);
    EXPECT_GT(countColour(scores, 200, 372, 624, 50, 'r'), 50);

    g.key("Return"); // back to the main menu
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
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
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForPage(MenuPage::main));

    // F1 on the main menu shows the menu help; "Back" returns to the main menu.
    ASSERT_TRUE(g.holdUntil("F1", [&](const Image& im) {
        return g.onPage(im, MenuPage::menuHelp) && countColour(im, 0, 100, 1024, 560, 'g') > 200;
    }));
    g.key("Return");
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) {
        return g.onPage(im, MenuPage::main) && countColour(im, 0, 100, 1024, 560, 'g') == 0;
    }));

    // Options: sensitivity to High, sound off, then back; sound asks for a restart.
    g.key("Down Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    g.key("Down Down Down Down Right Down Right Down Down Down Down Down Down");
    Image options;
    // The last row, "back", highlighted: every key has been taken.
    ASSERT_TRUE(g.waitForScreen(
        [&](const Image& im) {
            return g.onPage(im, MenuPage::options) && countColour(im, 300, 645, 424, 30, 'r') > 50;
        },
        30, &options));
    keep(options, "options");
    g.key("Return");
    Image restart;
    ASSERT_TRUE(g.waitForPage(MenuPage::restartQuestion, 30, &restart));
    keep(restart, "restart_question");
    // Only the long title of the restart question reaches this far right.
    EXPECT_GT(countColour(restart, 400, 40, 120, 40, 'b'), 20);
    g.key("Down Return"); // "No"
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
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

} // namespace

// A sensitivity the options page has no choice for is kept when the page is
// left without touching it; the page does not turn it into 0.
TEST(MenusEndToEnd, AnUnofferedMouseSensitivitySurvivesTheOptionsPage) {
    GameHarness g("menus-sensitivity");
    const std::string config = configWith({{"mouseSensitivity", "300"}});
    g.writeFile("korvane.config", config);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    // Options, then down its twelve lines to "back" (the last, low on the page).
    g.key("Down Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    g.key("Down Down Down Down Down Down Down Down Down Down Down");
    Image options;
    ASSERT_TRUE(g.waitForScreen(
        [&](const Image& im) {
            return g.onPage(im, MenuPage::options) && countColour(im, 300, 645, 424, 30, 'r') > 50;
        },
        30, &options));
    keep(options, "options_sensitivity_300");
    g.key("Return");
    // Straight back to the main menu with "Options" highlighted: no restart question.
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) {
        return g.onPage(im, MenuPage::main) && countColour(im, 300, 310, 424, 60, 'r') > 50;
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
