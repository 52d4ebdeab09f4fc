// Any screen, any desktop: the real game under a window manager on screens
// of several sizes. The window stays whole on the desktop, follows a resize
// with its HUD in the corners, and a wide picture keeps the weapon icon's
// shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/VideoModes.h"
#include "render/Hud.h"
#include "support/GameHarness.h"

namespace {

bool needWindowManager(GameHarness& g) {
    if (g.useWindowManager()) return true;
    if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
        ADD_FAILURE() << "openbox belongs on this machine (scripts/packages.txt)";
    return false;
}

bool nearWhite(int r, int g, int b) {
    return r > 200 && g > 200 && b > 200;
}

// The start-up batch: a level, then three times its HUD, held, and the same
// without the HUD.
const char* const hudThenBare =
    "start\nhidecon\ndelay 1\ntranspeed 1000\nkillall\ndelay 3\n"
    "time -l -t hud1\ndelay 2\ntime -l -t hiding1\ninfo 0\nnop\nnop\ntime -l -t bare1\ndelay 2\n"
    "info 1\nnop\nnop\ntime -l -t hud2\ndelay 2\ntime -l -t hiding2\ninfo 0\nnop\nnop\ntime -l -t "
    "bare2\n"
    "delay 2\ninfo 1\nnop\nnop\ntime -l -t hud3\ndelay 2\ntime -l -t hiding3\ninfo 0\nnop\nnop\n"
    "time -l -t bare3\ndelay 2\ninfo 1\n";

struct HudShots {
    Image hud, bare;
};
constexpr int shotPairs = 3;

// Pair n (1 ... 3) of pictures: with the HUD and without it.
bool takeHudShots(GameHarness& g, HudShots& s, int n = 1) {
    const std::string k = std::to_string(n);
    if (!g.waitForLog(" hud" + k + "\n", 120)) return false;
    s.hud = g.screenshot();
    if (g.log().find(" hiding" + k + "\n") != std::string::npos) return false; // taken too late
    if (!g.waitForLog(" bare" + k + "\n", 60)) return false;
    s.bare = g.screenshot();
    return true;
}

// The HUD layout the game uses for its window (at the default text size).
HudLayout layoutOf(const GameHarness& g) {
    HudLayout l;
    l.layout((float)g.windowWidth(), (float)g.windowHeight(), defaultTextSize(g.windowHeight()));
    return l;
}

// White HUD text lies where the layout puts it, inside the window, and goes
// with "info 0". Balls fly behind it between two pictures, so each text has
// three pairs of pictures to show it in.
void expectHudTexts(GameHarness& g, int first = 1) {
    std::vector<HudShots> pairs(size_t(shotPairs - first + 1));
    for (size_t n = 0; n < pairs.size(); ++n)
        ASSERT_TRUE(takeHudShots(g, pairs[n], first + (int)n)) << "pair " << first + (int)n;
    const HudLayout l = layoutOf(g);
    const int x0 = g.windowX(), y0 = g.windowY();
    struct Region {
        const char* name;
        Vec3 at;
        int w, h;
    } texts[] = {{"score", l.scorePos, 300, 24},
                 {"fps", l.fpsPos, (int)(g.windowWidth() - l.fpsPos.x), 30},
                 {"health", l.healthTextPos, 60, 30},
                 {"ammo", l.ammoTextPos, 150, 24}};
    for (const Region& r : texts) {
        const int x = x0 + (int)r.at.x, y = y0 + (int)r.at.y;
        const int w = std::min(r.w, g.windowX() + g.windowWidth() - x);
        const int h = std::min(r.h, g.windowY() + g.windowHeight() - y);
        ASSERT_GT(w, 0) << r.name;
        ASSERT_GT(h, 0) << r.name;
        bool shown = false;
        std::string counts;
        for (const HudShots& s : pairs) {
            const int with = s.hud.count(x, y, w, h, nearWhite);
            const int without = s.bare.count(x, y, w, h, nearWhite);
            shown = shown || with > without + 30;
            counts += " " + std::to_string(with) + "/" + std::to_string(without);
        }
        EXPECT_TRUE(shown) << r.name << " at " << x << "," << y
                           << ", white with/without:" << counts;
    }
}

// The box around the weapon icon's olive pixels, in screen pixels.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool found() const { return right >= left; }
};

// The weapon icon is what changes around its place when the HUD goes: the
// floor behind it stays, and the level's few balls are elsewhere.
Box weaponIcon(const GameHarness& g, const Image& hud, const Image& bare) {
    const HudLayout l = layoutOf(g);
    // Around the icon's quad, with room for a wider one on the left; on the
    // right the ammunition line begins.
    const int x0 = g.windowX() + (int)(l.weaponIcon[0].x - 40 * l.scale);
    const int x1 = g.windowX() + (int)l.ammoTextPos.x - 3;
    const int y0 = g.windowY() + (int)(l.weaponIcon[1].y - 10 * l.scale);
    const int y1 = g.windowY() + std::min(g.windowHeight() - 1, (int)l.weaponIcon[0].y + 2);
    Box b;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const Rgb p = hud.at(x, y), q = bare.at(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) <= 90) continue;
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
        }
    return b;
}

} // namespace

TEST(ScreensEndToEnd, TheDefaultWindowOnA1366By768DesktopIsWholeWithItsWholeHud) {
    GameHarness g("screen-1366");
    if (!needWindowManager(g)) GTEST_SKIP() << "needs openbox";
    g.setScreen(1366, 768);
    g.writeFile("auto", hudThenBare);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow(60));
    ASSERT_TRUE(g.waitForWindowToRest());
    // The frame's title bar sits above the client area: 1024 x 768 cannot
    // be whole, the largest 4:3 window that is takes its place.
    EXPECT_GT(g.windowY(), 0) << "a title bar above";
    EXPECT_LE(g.windowY() + g.windowHeight(), 768);
    EXPECT_LE(g.windowX() + g.windowWidth(), 1366);
    EXPECT_LT(g.windowHeight(), 768);
    EXPECT_NEAR((double)g.windowWidth() / g.windowHeight(), 4.0 / 3.0, 0.01);
    expectHudTexts(g);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

TEST(ScreensEndToEnd, AResizedWindowDrawsAtItsSizeWithTheHudInItsCorners) {
    GameHarness g("screen-maximised");
    if (!needWindowManager(g)) GTEST_SKIP() << "needs openbox";
    g.setScreen(1600, 900);
    // The screen's own mode, so a window of any size is drawn at its size.
    g.writeFile("korvane.config", configWith({{"fullScreen", "0"},
                                              {"defVideoMode", "9"},
                                              {"v_mode_9_x", "1600"},
                                              {"v_mode_9_y", "900"}}));
    g.writeFile("auto", std::string("delay 4\n") + hudThenBare);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow(60));
    ASSERT_TRUE(g.waitForWindowToRest());
    const std::string id = g.readFile(".window-id").substr(0, g.readFile(".window-id").find('\n'));
    const std::string resize = "DISPLAY=" + g.display() + " xdotool windowsize " + id + " 1500 700";
    ASSERT_EQ(std::system(resize.c_str()), 0);
    ASSERT_TRUE(g.waitForWindowToRest());
    EXPECT_EQ(g.windowWidth(), 1500);
    EXPECT_EQ(g.windowHeight(), 700);
    HudShots s;
    ASSERT_TRUE(takeHudShots(g, s));
    // Drawn at the window's own size: the picture reaches every side (no
    // black bars), and the HUD keeps to the corners of the wide window.
    const Rgb left = s.hud.mean(g.windowX(), g.windowY() + 300, 8, 100);
    const Rgb right = s.hud.mean(g.windowX() + 1492, g.windowY() + 300, 8, 100);
    EXPECT_GT(left.r + left.g + left.b, 60) << "left edge";
    EXPECT_GT(right.r + right.g + right.b, 60) << "right edge";
    expectHudTexts(g, 2);
    const HudLayout l = layoutOf(g);
    EXPECT_GT(l.fpsPos.x, 1400) << "the frame rate at the right corner";
    EXPECT_NEAR(l.weaponIcon[0].x + l.weaponIcon[2].x, 1500 - 60 * l.scale, 2) << "centred";
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

TEST(ScreensEndToEnd, AWideWindowKeepsTheWeaponIconsShape) {
    // The same icon measured on a 4:3 and a 16:9 window.
    Box boxes[2];
    const int sizes[2][2] = {{1024, 768}, {1280, 720}};
    for (int i = 0; i < 2; ++i) {
        GameHarness g("screen-icon-" + std::to_string(i));
        g.setScreen(1280, 1024);
        g.writeFile("korvane.config", configWith({{"fullScreen", "0"},
                                                  {"defVideoMode", "9"},
                                                  {"v_mode_9_x", std::to_string(sizes[i][0])},
                                                  {"v_mode_9_y", std::to_string(sizes[i][1])}}));
        g.writeFile("auto", hudThenBare);
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow(60));
        ASSERT_EQ(g.windowWidth(), sizes[i][0]);
        HudShots s;
        ASSERT_TRUE(takeHudShots(g, s));
        boxes[i] = weaponIcon(g, s.hud, s.bare);
        ASSERT_TRUE(boxes[i].found()) << sizes[i][0] << "x" << sizes[i][1];
        g.terminate();
        EXPECT_EQ(g.waitExit(), 0);
    }
    const double tall = (double)boxes[0].width() / boxes[0].height();
    const double wide = (double)boxes[1].width() / boxes[1].height();
    std::printf("weapon icon %dx%d on 4:3, %dx%d on 16:9\n", boxes[0].width(), boxes[0].height(),
                boxes[1].width(), boxes[1].height());
    // Stretched across 16:9 it would be a third wider for its height.
    EXPECT_NEAR(wide / tall, 1.0, 0.08);
    // Both scale with the height: 720 rows against 768.
    EXPECT_NEAR((double)boxes[1].height() / boxes[0].height(), 720.0 / 768.0, 0.1);
}

TEST(ScreensEndToEnd, TheWindowManagersFullScreenFillsTheScreen) {
    GameHarness g("screen-wm-full");
    if (!needWindowManager(g)) GTEST_SKIP() << "needs openbox";
    g.setScreen(1366, 768);
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow(60));
    ASSERT_TRUE(g.waitForWindowToRest());
    ASSERT_LT(g.windowWidth(), 1366);
    ASSERT_TRUE(g.requestFullScreen());
    ASSERT_TRUE(g.waitUntil(
        [&] { return g.refreshWindow() && g.windowWidth() == 1366 && g.windowHeight() == 768; },
        30));
    // More pixels than the 1024 x 768 mode: the mode's pixels in the
    // screen's shape, scaled up. The menu's background from edge to edge and
    // top to bottom: white across the middle, grey at the top and bottom
    // rows, no black bars.
    Image shot;
    ASSERT_TRUE(g.waitForScreen(
        [](const Image& im) {
            return im.mean(0, 380, 8, 8).r > 230 && im.mean(1358, 380, 8, 8).r > 230 &&
                   im.mean(1358, 2, 8, 4).r > 80 && im.mean(1358, 762, 8, 4).r > 80;
        },
        30, &shot));
    EXPECT_EQ(g.windowX(), 0);
    EXPECT_EQ(g.windowY(), 0);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}
