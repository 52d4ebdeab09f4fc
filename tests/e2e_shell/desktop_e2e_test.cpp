// SPDX-License-Identifier: GPL-2.0-or-later
// The real game as a guest on the desktop: it needs a display that shows its
// window, names it and gives it its icon so the desktop finds its entry, lets go of the pointer
// outside play, never turns the view with motion made there, and plays full screen without touching
// the screen's mode.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int winW = 1024, winH = 768; // the shipped configuration's window

// Output of a command run against the game's X server.
std::string output(const GameHarness& g, const std::string& cmd) {
    std::string full = "DISPLAY=" + g.display() + " " + cmd + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(full.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

struct Point {
    int x = -1, y = -1;
};

// Asks for the pointer at (x, y) and reports where it went.
Point movePointer(const GameHarness& g, int x, int y) {
    output(g, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    const std::string at = output(g, "xdotool getmouselocation");
    Point p;
    std::sscanf(at.c_str(), "x:%d y:%d", &p.x, &p.y);
    return p;
}

// Retries until the pointer goes where it is sent (free) or stays in the
// window (held); the game changes its grab at the end of a frame.
bool pointerBecomes(const GameHarness& g, bool free) {
    for (double t = 0; t < 30; t += 0.2) {
        const Point p = movePointer(g, 1200, 900);
        if (free ? (p.x == 1200 && p.y == 900) : (p.x >= 0 && p.x < winW && p.y >= 0 && p.y < winH))
            return true;
        GameHarness::sleep(0.2);
    }
    return false;
}

// "dimensions:    1280x1024 pixels ..." of xdpyinfo.
std::string screenSize(const GameHarness& g) {
    const std::string info = output(g, "xdpyinfo");
    const size_t at = info.find("dimensions:");
    if (at == std::string::npos) return "";
    const size_t from = info.find_first_not_of(' ', at + 11);
    return info.substr(from, info.find(' ', from) - from);
}

bool waitFor(const GameHarness& g, const std::function<bool(const Image&)>& pred,
             Image* last = nullptr) {
    for (double t = 0; t < 30; t += 0.25) {
        Image im = g.screenshot();
        if (pred(im)) {
            if (last) *last = im;
            return true;
        }
        GameHarness::sleep(0.25);
    }
    return false;
}

// The menu background at the window's right edge: white across the middle,
// grey at the bottom.
bool looksLikeMenu(const Image& im) {
    if (im.width < winW || im.height < winH) return false;
    const Rgb mid = im.mean(winW - 8, winH / 2 - 2, 4, 4),
              bottom = im.mean(winW - 8, winH - 6, 4, 4);
    return bottom.r > 80 && bottom.r < 115 && bottom.b > 80 && bottom.b < 115 && mid.r > 230 &&
           mid.b > 230;
}

bool looksLikeGame(const Image& im) {
    if (im.width < winW || im.height < winH || looksLikeMenu(im)) return false;
    // Not the black of a fade, and no console panel sliding over the top.
    const Rgb top = im.mean(0, 0, winW, 40);
    return im.mean(0, 0, winW, winH).g > 40 && !(top.r < 30 && top.g < 30 && top.b > 60);
}

// Escape acts while held: it stays down until the page shows.
bool holdEscapeUntilMenu(const GameHarness& g) {
    g.keyDown("Escape");
    const bool shown = waitFor(g, looksLikeMenu);
    g.keyUp("Escape");
    return shown;
}

// 64 x 64 blocks of the window below the sky (which scrolls) whose mean
// colour differs clearly: walls, boards and floor move almost all of them
// when the view turns, and none when it does not.
constexpr int skyRows = 128;
int changedBlocks(const Image& a, const Image& b) {
    int n = 0;
    for (int y = skyRows; y < winH; y += 64)
        for (int x = 0; x < winW; x += 64) {
            const Rgb p = a.mean(x, y, 64, 64), q = b.mean(x, y, 64, 64);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40) ++n;
        }
    return n;
}
constexpr int blocks = (winW / 64) * ((winH - skyRows) / 64);

// Waits for a game picture that has stopped changing (bursts gone, console
// panel up): two screenshots in a row that differ in no more than a block.
bool settled(const GameHarness& g, Image& view) {
    Image last;
    for (double t = 0; t < 60; t += 0.25) {
        Image im = g.screenshot();
        if (looksLikeGame(im) && !last.empty() && changedBlocks(last, im) <= 1) {
            view = im;
            return true;
        }
        last = looksLikeGame(im) ? im : Image();
        GameHarness::sleep(0.25);
    }
    return false;
}

// A 640 x 480 game picture as it lands on the screen: its top-left corner and
// the screen pixels per game pixel.
struct Placed {
    int left, top;
    double scale;
};

// The main menu's background gradient: grey (96) at the picture's top and
// bottom rows, white across its middle.
double gradient(int gameRow) {
    return 96.0 + 159.0 * (1.0 - std::abs(gameRow - 240) / 240.0);
}

// The picture's colour at game column 620 (clear of any menu text).
Rgb pictureAt(const Image& im, const Placed& p, int gameRow) {
    const int x = p.left + (int)(620 * p.scale), y = p.top + (int)(gameRow * p.scale);
    return im.mean(x, y - 2, 8, 4);
}

// The menu is drawn there, its top no longer under the console panel.
bool showsMenu(const Image& im, const Placed& p) {
    return !im.empty() && std::abs(pictureAt(im, p, 4).r - gradient(4)) < 12 &&
           std::abs(pictureAt(im, p, 240).r - gradient(240)) < 12;
}

void expectScaledMenu(const Image& im, const Placed& p) {
    for (int gameRow : {4, 60, 120, 180, 300, 360, 420, 475}) {
        const Rgb c = pictureAt(im, p, gameRow);
        EXPECT_NEAR(c.r, gradient(gameRow), 12) << "game row " << gameRow;
        EXPECT_NEAR(c.b, gradient(gameRow), 12) << "game row " << gameRow;
    }
}

void travel(const GameHarness& g, int steps, int dx) {
    for (int i = 0; i < steps; ++i)
        g.mouseMoveRelative(dx, 0);
}

} // namespace

TEST(DesktopEndToEnd, WithoutADisplayTheGameEndsAtOnceWithStatusOne) {
    for (const char* full : {"0", "1"}) {
        GameHarness g(std::string("no-display-") + full);
        g.writeFile("korvane.config", configWith({{"fullScreen", full}}));
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"})
            g.unsetEnv(name);
        ASSERT_TRUE(g.start());
        EXPECT_EQ(g.waitExit(), 1) << "fullScreen=" << full;
        const std::string err = g.readFile("stderr.txt");
        EXPECT_NE(err.find("ERROR: Window Creation Error. ("), std::string::npos) << err;
        // Nothing to ask on: no question about windowed mode.
        EXPECT_EQ(err.find("[Yes/No]"), std::string::npos) << err;
        EXPECT_EQ(g.log().find("Normal Shutdown"), std::string::npos);
    }
}

TEST(DesktopEndToEnd, ADriverThePlayerNamesIsUsedAndAQuestionItCannotShowKeepsTheGameInAWindow) {
    GameHarness g("named-driver");
    // Off-screen, with no X server to show a box on: the full-screen question
    // (1600 x 900 is larger than the off-screen desktop) cannot be shown.
    g.writeFile("korvane.config", configWith({{"fullScreen", "1"},
                                              {"defVideoMode", "7"},
                                              {"video_mode_count", "8"},
                                              {"v_mode_7_x", "1600"},
                                              {"v_mode_7_y", "900"}}));
    g.writeFile("auto", "quit\n");
    g.unsetEnv("DISPLAY");
    g.unsetEnv("WAYLAND_DISPLAY");
    g.setEnv("SDL_VIDEODRIVER=offscreen");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(), 0);
    const std::string err = g.readFile("stderr.txt");
    EXPECT_NE(err.find("[Yes/No]"), std::string::npos) << err;
    EXPECT_NE(err.find("could not be shown"), std::string::npos) << err;
    EXPECT_NE(err.find("taking Yes"), std::string::npos) << err;
    EXPECT_EQ(err.find("Program Will Now Close."), std::string::npos) << err;
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();
}

TEST(DesktopEndToEnd, ThePointerIsHeldOnlyWhileTheGameIsPlayed) {
    GameHarness g("pointer");
    g.writeFile("auto", "hidecon\ninvisible 1\nlive 1\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitFor(g, looksLikeMenu));
    EXPECT_TRUE(pointerBecomes(g, true)) << "main menu";

    movePointer(g, winW / 2, winH / 2);
    g.key("Return Return"); // Start New Game, Easy
    ASSERT_TRUE(waitFor(g, looksLikeGame));
    EXPECT_TRUE(pointerBecomes(g, false)) << "in play";

    ASSERT_TRUE(holdEscapeUntilMenu(g));
    EXPECT_TRUE(pointerBecomes(g, true)) << "paused";

    g.key("Return"); // Continue
    ASSERT_TRUE(waitFor(g, looksLikeGame));
    EXPECT_TRUE(pointerBecomes(g, false)) << "in play again";

    g.key("grave"); // the console over the game
    EXPECT_TRUE(pointerBecomes(g, true)) << "console open";
    g.key("grave");
    EXPECT_TRUE(pointerBecomes(g, false)) << "console closed";

    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

TEST(DesktopEndToEnd, MotionOutsidePlayNeverTurnsTheView) {
    GameHarness g("view");
    // No HUD, no deaths, one floor for every level.
    g.writeFile("auto", "hidecon\ninfo 0\ntranspeed 1000\ninvisible 1\nlive 1\nfloor 0\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitFor(g, looksLikeMenu));

    // A new game (instant fade-in), then its balls go and the level's
    // fade-out is made to last for ages: only the view and the sky change
    // the picture from then on.
    auto newGame = [&](Image& view) {
        g.key("Return Return"); // Start New Game, Easy
        if (!waitFor(g, looksLikeGame) || !g.openConsole()) return false;
        g.typeLine("transpeed 0.001");
        g.typeLine("killall");
        return g.closeConsole() && settled(g, view);
    };
    Image first;
    ASSERT_TRUE(newGame(first));

    // About 2000 pixels to the right while paused, then Continue.
    ASSERT_TRUE(holdEscapeUntilMenu(g));
    travel(g, 20, 100);
    g.key("Return");
    Image continued;
    ASSERT_TRUE(settled(g, continued));
    const int afterPause = changedBlocks(first, continued);

    // The same travel in the main menu, then a new game.
    // The console key waits for the menu: in the frame that opens it the
    // menu takes a queued key of its own, and the menu keys that follow must
    // not reach a console still on its way out.
    ASSERT_TRUE(g.openConsole());
    g.typeLine("transpeed 1000");
    g.typeLine("mainmenu");
    ASSERT_TRUE(waitFor(g, looksLikeMenu));
    ASSERT_TRUE(g.closeConsole());
    travel(g, 20, 100);
    Image fresh;
    ASSERT_TRUE(newGame(fresh));
    const int afterMenus = changedBlocks(first, fresh);

    // In play the same travel does turn the view, and the measure sees it.
    travel(g, 20, 100);
    Image turned;
    const bool turns = waitFor(
        g,
        [&](const Image& im) { return looksLikeGame(im) && changedBlocks(fresh, im) > blocks / 2; },
        &turned);

    if (const char* keep = std::getenv("KORVANE_SHOT_DIR")) {
        const std::string d = keep;
        first.savePPM(d + "/first.ppm");
        continued.savePPM(d + "/continued.ppm");
        fresh.savePPM(d + "/fresh.ppm");
        turned.savePPM(d + "/turned.ppm");
    }
    std::printf("changed blocks of %d: after pause %d, after menus %d, turned in play %d\n", blocks,
                afterPause, afterMenus, changedBlocks(fresh, turned));
    EXPECT_LE(afterPause, 4) << "the view snapped on Continue";
    EXPECT_LE(afterMenus, 4) << "the new game faces elsewhere";
    EXPECT_TRUE(turns) << "mouse look in play";
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

TEST(DesktopEndToEnd, FullScreenScalesTheGameToTheDesktopAndLeavesItsModeAlone) {
    GameHarness g("full-screen");
    // 640 x 480 on the 1280 x 1024 screen: twice the size, 32-row bars above and below.
    g.writeFile("korvane.config", configWith({{"fullScreen", "1"}, {"defVideoMode", "0"}}));
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    const std::string before = screenSize(g);
    EXPECT_EQ(before, "1280x1024");

    const Placed picture{0, 32, 2.0};
    Image shot;
    ASSERT_TRUE(waitFor(
        g, [&](const Image& im) { return im.width == 1280 && showsMenu(im, picture); }, &shot));
    expectScaledMenu(shot, picture);
    for (int row : {0, 16, 31, 992, 1008, 1023})
        EXPECT_EQ(shot.mean(0, row, 1280, 1).r + shot.mean(0, row, 1280, 1).g, 0)
            << "bar row " << row;
    // The picture reaches both sides of the screen.
    EXPECT_GT(shot.mean(0, 500, 8, 24).r, 230);
    EXPECT_GT(shot.mean(1272, 500, 8, 24).r, 230);
    EXPECT_EQ(screenSize(g), before) << "while playing";

    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos);
    EXPECT_EQ(screenSize(g), before) << "after the game";
}

TEST(DesktopEndToEnd, AResizedWindowDrawsItsPictureAtItsNewSize) {
    GameHarness g("resized");
    g.writeFile("korvane.config", configWith({{"fullScreen", "0"}, {"defVideoMode", "3"}}));
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitFor(g, [](const Image& im) { return showsMenu(im, Placed{0, 0, 1.6}); }));

    // As a window manager might: 1000 x 500, wider than 4:3 and fewer pixels
    // than the 1024 x 768 mode. Once the window rests the game draws at its
    // new size: the menu's background fills it from side to side (no bars),
    // top to bottom.
    std::string id = g.readFile(".window-id");
    id = id.substr(0, id.find('\n'));
    output(g, "xdotool windowsize " + id + " 1000 500");
    const Placed picture{0, 0, 500.0 / 480.0};
    auto filled = [&](const Image& im) {
        return showsMenu(im, picture) && im.mean(0, 240, 8, 20).r > 230 &&
               im.mean(992, 240, 8, 20).r > 230;
    };
    Image shot;
    ASSERT_TRUE(waitFor(g, filled, &shot));
    expectScaledMenu(shot, picture);
    // The title stays at its own place, at the size of a 500-row picture.
    auto blue = [](int r, int gr, int b) { return b > 170 && r < 70 && gr < 70; };
    EXPECT_GT(shot.count(36, 36, 40, 30, blue), 20) << "the title at (40, 40)";
    EXPECT_EQ(shot.count(36, 70, 300, 30, blue), 0) << "no taller title below it";

    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

// The desktop matches the window to its menu entry by WM_CLASS (the entry's
// StartupWMClass) and draws the icon of _NET_WM_ICON: every size from 16 to
// 256 pixels, the generator's pictures pixel for pixel.
TEST(DesktopEndToEnd, TheWindowCarriesTheDesktopIdAndTheIconInEverySize) {
    GameHarness g("window-icon");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    const Window window = std::strtoul(
        output(g, "xdotool search --onlyvisible --name 'Korvane " KORVANE_VERSION "'").c_str(),
        nullptr, 10);
    ASSERT_NE(window, 0u);
    Display* dpy = XOpenDisplay(g.display().c_str());
    ASSERT_NE(dpy, nullptr);

    XClassHint hint{};
    ASSERT_NE(XGetClassHint(dpy, window, &hint), 0);
    EXPECT_STREQ(hint.res_name, KORVANE_APP_ID);
    EXPECT_STREQ(hint.res_class, KORVANE_APP_ID);
    XFree(hint.res_name);
    XFree(hint.res_class);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Set once the window is up, a moment after it is mapped.
    const Atom icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    GameHarness::waitUntil(
        [&] {
            if (data) XFree(data);
            data = nullptr;
            return XGetWindowProperty(dpy, window, icon, 0, LONG_MAX, False, XA_CARDINAL, &type,
                                      &format, &count, &after, &data) == Success &&
                   count > 0;
        },
        30);
    ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
    ASSERT_GT(count, 0u) << "no _NET_WM_ICON";
    EXPECT_EQ(format, 32);
    const auto* words = reinterpret_cast<const unsigned long*>(data);
    std::vector<int> sizes;
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long w = words[at], h = words[at + 1];
        ASSERT_EQ(w, h);
        ASSERT_LE(at + 2 + w * h, count);
        const int size = (int)w;
        sizes.push_back(size);
        SCOPED_TRACE(size);
        const Image png = Image::load((std::filesystem::path(KORVANE_GAME_DIR) / "data/icons" /
                                       (std::to_string(size) + ".png"))
                                          .string());
        ASSERT_EQ(png.width, size);
        int opaque = 0, clear = 0, differ = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const unsigned long p = words[at + 2 + (size_t)y * size + x];
                const unsigned a = (p >> 24) & 255;
                clear += a == 0;
                if (a != 255) continue;
                ++opaque;
                const Rgb c = png.at(x, y);
                differ += c.r != (int)((p >> 16) & 255) || c.g != (int)((p >> 8) & 255) ||
                          c.b != (int)(p & 255);
            }
        EXPECT_GT(opaque, size * size / 2) << "the dome is opaque";
        EXPECT_GT(clear, 0) << "the corners are clear";
        EXPECT_EQ(differ, 0);
        at += 2 + w * h;
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
    XFree(data);
    XCloseDisplay(dpy);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}
