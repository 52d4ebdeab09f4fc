// Controls as a player meets them in the real game under Xvfb: bindings made
// in the console and on the Controls page, reached through real keys, mouse
// buttons and the wheel; the bindings file across runs, damaged, or not the
// game's to read; quick taps; Escape on the pages; the pause when the window
// loses the focus.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobodyUid = 65534;
constexpr gid_t nogroupGid = 65534;

void keep(const Image& im, const std::string& name) {
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR"))
        im.savePPM(std::string(dir) + "/" + name + ".ppm");
}

// The game's window up, the console closed, the main menu shown.
void startAtMainMenu(GameHarness& g) {
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
}

// From the main menu into an Easy game.
void startEasyGame(GameHarness& g) {
    g.key("Return"); // "Start New Game"
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
    g.key("Return"); // "Easy"
    ASSERT_TRUE(g.waitForGame());
}

// The HUD's ammunition line, white at the bottom of the 1024 x 768 window:
// "Ammo unlimited." (the shotgun) reaches much further right than "Ammo 60".
int ammoLineEnd(const GameHarness& g, const Image& im) {
    auto white = [](int r, int gr, int b) { return r > 235 && gr > 235 && b > 235; };
    int end = -1;
    for (int x = 555; x < 800; ++x)
        if (im.count(g.windowX() + x, g.windowY() + 722, 1, 30, white) >= 2) end = x;
    return end;
}
bool shotgunShown(const GameHarness& g, const Image& im) {
    return g.gameShown(im) && ammoLineEnd(g, im) > 720;
}
bool machineGunShown(const GameHarness& g, const Image& im) {
    const int end = ammoLineEnd(g, im);
    return g.gameShown(im) && end > 600 && end < 700;
}

int screenshotsIn(const GameHarness& g) {
    const fs::path dir = g.dir() / "screenshots";
    if (!fs::is_directory(dir)) return 0;
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().extension() == ".png";
    return n;
}

// The Controls page's row that waits for a key is far longer than any other.
bool waitingShown(const GameHarness& g, const Image& im) {
    if (!g.onPage(im, MenuPage::controls)) return false;
    auto red = [](int r, int gr, int b) { return r > 170 && gr < 70 && b < 70; };
    return im.count(g.windowX() + 80, g.windowY() + 120, 170, 560, red) > 30;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// Keys, mouse buttons, the wheel and a console line, each bound in the
// console and then used in play; quick taps of the weapon keys and Escape.
TEST(ControlsEndToEnd, BindingsFromTheConsoleActThroughKeysButtonsAndTheWheel) {
    GameHarness g("controls-console");
    g.writeFile("auto", "invisible 1\nlive 1\n");
    startAtMainMenu(g);
    startEasyGame(g);
    // Typed during play: over the menus the page takes keys the console's
    // line has no time for (a shifted letter comes as two events at once).
    ASSERT_TRUE(g.openConsole());
    g.typeLine("bind p pause");
    g.typeLine("bind q shotgun");
    g.typeLine("bind E machinegun"); // names are case-insensitive
    g.typeLine("bind mouse2 help");
    g.typeLine("bind mwheeldown screenshot");
    g.typeLine("bind f5 \"time -l -t f5-line\"");
    g.typeLine("bind nokey jump"); // refused, nothing changes
    g.typeLine("time -l -t bound");
    ASSERT_TRUE(g.waitForLog(" bound\n"));
    ASSERT_TRUE(g.waitForFile("bindings.kvs", "bind f5 \"time -l -t f5-line\"\n"))
        << g.readFile("bindings.kvs");
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForGame());

    // A new game has the machine gun. Quick taps (xdotool's key is a press
    // and a release a few milliseconds apart) switch the weapon: the keys of
    // the bindings and the defaults alike.
    Image shown;
    ASSERT_TRUE(
        g.waitForScreen([&](const Image& im) { return machineGunShown(g, im); }, 30, &shown));
    g.key("q");
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return shotgunShown(g, im); }, 30, &shown));
    keep(shown, "bound_q_shotgun");
    g.key("e");
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return machineGunShown(g, im); }));
    g.key("1");
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return shotgunShown(g, im); }));
    g.key("2");
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return machineGunShown(g, im); }));

    // A console line on a function key.
    g.key("F5");
    EXPECT_TRUE(g.waitForLog(" f5-line\n")) << g.log();
    // The wheel.
    g.click(5);
    EXPECT_TRUE(g.waitUntil([&] { return screenshotsIn(g) == 1; }, 30));
    // The right mouse button shows the help; Escape there goes back to play.
    g.click(3);
    ASSERT_TRUE(g.waitForPage(MenuPage::gameHelp));
    g.key("Escape");
    ASSERT_TRUE(g.waitForGame());
    // A bound key pauses; Escape on the pause page continues.
    g.key("p");
    ASSERT_TRUE(g.waitForPage(MenuPage::paused));
    g.key("Escape");
    ASSERT_TRUE(g.waitForGame());
    // A quick tap of Escape pauses too.
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::paused));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());

    ASSERT_TRUE(g.openConsole());
    g.typeLine("quit");
    ASSERT_EQ(g.waitExit(60), 0) << g.log();
    const std::string file = g.readFile("bindings.kvs");
    for (const char* line :
         {"bind p pause\n", "bind q shotgun\n", "bind e machinegun\n", "bind mouse2 help\n",
          "bind mwheeldown screenshot\n", "bind w forward\n", "bind 1 shotgun\n"})
        EXPECT_TRUE(has(file, line)) << line << file;
    EXPECT_FALSE(has(file, "nokey")) << file;
    EXPECT_FALSE(g.fileExists("bindings.kvs.tmp"));
}

// Bindings made in one run are there in the next; a damaged file is applied
// as far as its lines are good.
TEST(ControlsEndToEnd, TheBindingsFileIsKeptAcrossRunsAndADamagedOneAppliesInPart) {
    std::string first;
    {
        GameHarness g("controls-file-1");
        g.writeFile("auto", "bind p pause\nbind q shotgun\nunbind 1\nquit\n");
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.waitExit(60), 0) << g.log();
        first = g.readFile("bindings.kvs");
        EXPECT_TRUE(has(first, "bind p pause\n")) << first;
        EXPECT_FALSE(has(first, "bind 1 ")) << first;
    }
    {
        // The next run, in a folder with that file, binds nothing itself.
        GameHarness g("controls-file-2");
        g.writeFile("bindings.kvs", first);
        g.writeFile("auto", "invisible 1\nlive 1\n");
        startAtMainMenu(g);
        startEasyGame(g);
        ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return machineGunShown(g, im); }));
        g.key("q");
        ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return shotgunShown(g, im); }));
        g.key("2");
        ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return machineGunShown(g, im); }));
        g.key("p");
        ASSERT_TRUE(g.waitForPage(MenuPage::paused));
        g.terminate();
        ASSERT_EQ(g.waitExit(60), 0);
        EXPECT_EQ(g.readFile("bindings.kvs"), first) << "nothing changed: the file as it was";
    }
    {
        // A damaged file: its good lines still count.
        GameHarness g("controls-file-3");
        g.writeFile("bindings.kvs", std::string("bind p pause\n"
                                                "bind ??? jump\n"
                                                "\x01\x02\xff binary\n"
                                                "bind q nothing\n"
                                                "bind z shotgun\n") +
                                        std::string(3000, 'x') + "\n");
        g.writeFile("auto", "invisible 1\nlive 1\n");
        startAtMainMenu(g);
        const std::string log = g.log();
        for (int line : {2, 3, 4, 6})
            EXPECT_TRUE(has(log, "bindings.kvs line " + std::to_string(line) + " skipped"))
                << line << "\n"
                << log;
        EXPECT_FALSE(has(log, "bindings.kvs line 1 ")) << log;
        EXPECT_FALSE(has(log, "bindings.kvs line 5 ")) << log;
        startEasyGame(g);
        g.key("z");
        ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return shotgunShown(g, im); }));
        g.key("p");
        ASSERT_TRUE(g.waitForPage(MenuPage::paused));
        g.terminate();
        ASSERT_EQ(g.waitExit(60), 0);
    }
    {
        // The player's comments, blank lines and a typo stay across a change;
        // the change rewrites its own line only.
        GameHarness g("controls-file-4");
        const std::string mine = "# my keys\n\nbind q jmup\nbind e jump\n";
        g.writeFile("bindings.kvs", mine);
        g.writeFile("auto", "bind e fire\nbind x shotgun\ndelay 1\nquit\n");
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.waitExit(60), 0) << g.log();
        EXPECT_TRUE(has(g.log(), "bindings.kvs line 3 skipped: Unknown action: jmup")) << g.log();
        EXPECT_EQ(g.readFile("bindings.kvs"),
                  "# my keys\n\nbind q jmup\nbind e fire\nbind x shotgun\n");
    }
}

// A bindings file the game cannot read, or one too large to be its own:
// the defaults play, nothing crashes, and the file is never replaced.
TEST(ControlsEndToEnd, ABindingsFileThatIsNotTheGamesIsLeftAsItWas) {
    struct Case {
        const char* name;
        bool folder;
        bool huge;
        bool unreadable;
        const char* logged;
    } cases[] = {
        {"huge", false, true, false, "bindings.kvs is larger than"},
        {"folder", true, false, false, "Couldn't read bindings.kvs"},
        {"unreadable", false, false, true, "Couldn't read bindings.kvs (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness g(std::string("controls-bad-") + c.name);
        std::string content;
        if (c.folder) {
            fs::create_directory(g.dir() / "bindings.kvs");
        } else {
            content = "bind p pause\n";
            if (c.huge) content += std::string(200 * 1024, '#') + "\n";
            g.writeFile("bindings.kvs", content);
        }
        if (c.unreadable) {
            if (geteuid() == 0 && !g.runAs(nobodyUid, nogroupGid))
                GTEST_SKIP() << "root reads any file: needs the user nobody (65534)";
            ASSERT_EQ(chmod((g.dir() / "bindings.kvs").c_str(), 0), 0);
        }
        // A binding made in the run, which the file may not take.
        g.writeFile("auto", "bind k jump\ntime -l -t bound\ndelay 1\nquit\n");
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.waitExit(60), 0) << g.log();
        const std::string log = g.log();
        EXPECT_TRUE(has(log, c.logged)) << log;
        EXPECT_TRUE(has(log, " bound\n")) << log;
        EXPECT_TRUE(has(log, "Bindings not saved: bindings.kvs could not be read")) << log;
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(g.dir() / "bindings.kvs"));
        } else {
            chmod((g.dir() / "bindings.kvs").c_str(), 0600);
            EXPECT_EQ(g.readFile("bindings.kvs"), content);
        }
        EXPECT_FALSE(g.fileExists("bindings.kvs.tmp"));
    }
}

// The Controls page: Enter and a key, a mouse button or a wheel notch binds
// it; Backspace clears a row; Escape cancels a wait and backs out of pages.
TEST(ControlsEndToEnd, TheControlsPageBindsAndClearsKeys) {
    GameHarness g("controls-page");
    g.writeFile("auto", "invisible 1\nlive 1\n");
    startAtMainMenu(g);
    g.key("Down Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    g.key("Up Up Up Up Return"); // "back", "Display", "Sound volume", "Controls"
    Image page;
    ASSERT_TRUE(g.waitForPage(MenuPage::controls, 30, &page));
    keep(page, "controls_page");

    // Each wait shows on its row before the key comes.
    auto waiting = [&] {
        return g.waitForScreen([&](const Image& im) { return waitingShown(g, im); });
    };
    auto notWaiting = [&] {
        return g.waitForScreen([&](const Image& im) {
            return g.onPage(im, MenuPage::controls) && !waitingShown(g, im);
        });
    };
    // "pause" is the ninth row: Enter, then p.
    g.key("Down Down Down Down Down Down Down Down Return");
    ASSERT_TRUE(waiting());
    keep(g.screenshot(), "controls_waiting");
    g.key("p");
    ASSERT_TRUE(g.waitForFile("bindings.kvs", "bind p pause\n"));
    ASSERT_TRUE(notWaiting());
    // "help": the right mouse button.
    g.key("Down Return");
    ASSERT_TRUE(waiting());
    g.click(3);
    ASSERT_TRUE(g.waitForFile("bindings.kvs", "bind mouse2 help\n"));
    ASSERT_TRUE(notWaiting());
    // "screenshot": a notch of the wheel.
    g.key("Down Return");
    ASSERT_TRUE(waiting());
    g.click(4);
    ASSERT_TRUE(g.waitForFile("bindings.kvs", "bind mwheelup screenshot\n"));
    ASSERT_TRUE(notWaiting());
    // "fire": Enter, then Escape: the wait ends, nothing changes, the page stays.
    g.key("Up Up Up Up Up Return");
    ASSERT_TRUE(waiting());
    g.key("Escape");
    ASSERT_TRUE(notWaiting());
    // Backspace on "shotgun" (one row down) clears it, pad buttons too.
    g.key("Down BackSpace");
    ASSERT_TRUE(g.waitUntil([&] { return !has(g.readFile("bindings.kvs"), " shotgun\n"); }, 30))
        << g.readFile("bindings.kvs");
    const std::string file = g.readFile("bindings.kvs");
    EXPECT_TRUE(has(file, "bind mouse1 fire\n")) << file;
    EXPECT_TRUE(has(file, "bind p pause\n")) << file;
    ASSERT_TRUE(g.waitForPage(MenuPage::controls, 30, &page));
    keep(page, "controls_page_bound");

    // Escape backs out: to the options page, then to the main menu.
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Up"); // "Options" -> "Start New Game"
    startEasyGame(g);
    ASSERT_TRUE(g.waitForScreen([&](const Image& im) { return machineGunShown(g, im); }));
    g.key("1"); // cleared on the page
    g.click(4);
    EXPECT_TRUE(g.waitUntil([&] { return screenshotsIn(g) == 1; }, 30));
    EXPECT_FALSE(g.waitForScreen([&](const Image& im) { return shotgunShown(g, im); }, 2))
        << "1 no longer picks the shotgun";
    g.click(3);
    ASSERT_TRUE(g.waitForPage(MenuPage::gameHelp));
    g.key("Escape");
    ASSERT_TRUE(g.waitForGame());
    g.key("p");
    ASSERT_TRUE(g.waitForPage(MenuPage::paused));
    g.terminate();
    ASSERT_EQ(g.waitExit(60), 0);
}

// Losing the focus pauses a game that is being played, as Escape would; with
// the Controls page's setting off it does not.
TEST(ControlsEndToEnd, LosingTheFocusPausesThePlay) {
    for (const bool pauses : {true, false}) {
        SCOPED_TRACE(pauses ? "on" : "off");
        GameHarness g(pauses ? "controls-focus-on" : "controls-focus-off");
        g.writeFile("korvane.config", configWith({{"focusPause", pauses ? "1" : "0"}}));
        g.writeFile("auto", "invisible 1\nlive 1\nbind f5 \"time -l -t back\"\n");
        startAtMainMenu(g);
        startEasyGame(g);
        ASSERT_TRUE(g.unfocus());
        if (pauses) {
            ASSERT_TRUE(g.waitForPage(MenuPage::paused));
            g.key("Return"); // "Continue", the focus given back first
            ASSERT_TRUE(g.waitForGame());
        } else {
            // F5's line runs in a frame after the focus went and came back.
            g.key("F5");
            ASSERT_TRUE(g.waitForLog(" back\n"));
            Image im = g.screenshot();
            EXPECT_TRUE(g.gameShown(im));
        }
        g.terminate();
        ASSERT_EQ(g.waitExit(60), 0);
    }
}
