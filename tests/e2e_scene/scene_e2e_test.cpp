// SPDX-License-Identifier: GPL-2.0-or-later
// The real game on screen: the arena with its balls and HUD, a level that
// fades in from black, and the crosshair that hides behind the open console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/GameHarness.h"

namespace {

constexpr int W = 1024, H = 768;

// Screenshot of the game window, kept in the game folder (and copied to
// $SCENE_SHOTS_DIR when that is set, for looking at).
Image shot(const GameHarness& g, const std::string& name) {
    const std::string path = (g.dir() / name).string();
    const Image img = g.screenshot(path).topLeft(W, H);
    if (const char* keep = std::getenv("SCENE_SHOTS_DIR")) {
        std::error_code ec;
        std::filesystem::copy_file(path, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    return img;
}

// Starts the game with the given start-up batch and waits until the batch
// has logged the marker.
void startWith(GameHarness& g, const std::string& autoBatch, const std::string& marker) {
    g.writeFile("auto", autoBatch);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow(60));
    ASSERT_TRUE(g.waitForLog(" " + marker + "\n", 120)) << g.log();
}

// The batch holds each picture for two seconds between two markers; a shot
// taken before the second marker is logged shows the held picture.
void expectBefore(const GameHarness& g, const std::string& marker) {
    EXPECT_EQ(g.log().find(" " + marker + "\n"), std::string::npos)
        << "the picture was taken after the batch moved on to " << marker;
}

int countWhere(const Image& img, int x, int y, int w, int h, bool (*pred)(int, int, int)) {
    return img.count(x, y, w, h, pred);
}

bool nearBlack(int r, int g, int b) {
    return r < 6 && g < 6 && b < 6;
}
bool nearWhite(int r, int g, int b) {
    return r > 200 && g > 200 && b > 200;
}

// How many distinct colours (at 4 bits per channel) a region holds.
int colourVariety(const Image& img, int x, int y, int w, int h) {
    std::vector<bool> seen(4096);
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const Rgb p = img.at(i, j);
            const int key = (p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4);
            if (!seen[key]) {
                seen[key] = true;
                ++n;
            }
        }
    return n;
}

} // namespace

// Pixels that changed by more than a little between two pictures.
int changed(const Image& a, const Image& b, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            const Rgb p = a.at(i, j), q = b.at(i, j);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60) ++n;
        }
    return n;
}

int brightness(const Rgb& p) {
    return p.r + p.g + p.b;
}

TEST(SceneE2E, LevelShowsTheArenaItsBallsAndTheHud) {
    GameHarness g("scene-arena");
    // A quick level change puts the player at the arena's edge facing a
    // fresh set of balls.
    startWith(g,
              "start\nhidecon\ndelay 1\ntranspeed 1000\nkillall\ndelay 2\n"
              "time -l -t first\ndelay 2\ntime -l -t second\ndelay 2\ntime -l -t hiding\n"
              "info 0\nnop\nnop\ntime -l -t bare\n",
              "first");
    const Image hud = shot(g, "arena.png");
    expectBefore(g, "second");
    ASSERT_TRUE(g.waitForLog(" second\n", 30));
    const Image later = shot(g, "arena-later.png");
    expectBefore(g, "hiding");
    ASSERT_TRUE(g.waitForLog(" bare\n", 30));
    const Image bare = shot(g, "bare.png");
    ASSERT_EQ(hud.width, W);
    ASSERT_EQ(later.width, W);
    ASSERT_EQ(bare.width, W);

    // A lit, varied 3D scene: sky, walls, boards, dome and floor.
    EXPECT_LT(countWhere(hud, 0, 0, W, H, nearBlack), W * H / 20);
    EXPECT_GT(colourVariety(hud, 0, 0, W, H), 150);
    // The sky shows above the dome at full health: bright and blue.
    const Rgb sky = hud.mean(300, 60, 400, 20);
    EXPECT_GT(sky.b, sky.r);
    // Balls fly across the arena between the two pictures; walls and floor
    // stay where they are.
    EXPECT_GT(changed(hud, later, 0, 120, W, 560), 2000);
    EXPECT_LT(changed(hud, later, 0, 120, W, 560), W * 560 / 2);

    // The HUD's white texts go with "info 0": the score line, the frame
    // rate, the health number and the ammunition line.
    struct Region {
        const char* name;
        int x, y, w, h;
    };
    const Region texts[] = {{"score", 12, 4, 400, 30},
                            {"fps", 942, 4, 80, 40},
                            {"health", 122, 714, 80, 40},
                            {"ammo", 562, 714, 200, 30}};
    for (const Region& r : texts) {
        const int with = countWhere(hud, r.x, r.y, r.w, r.h, nearWhite);
        const int without = countWhere(bare, r.x, r.y, r.w, r.h, nearWhite);
        EXPECT_GT(with, without + 40) << r.name;
    }
    EXPECT_TRUE(g.running());
}

TEST(SceneE2E, LevelStartsBlackAndFadesIn) {
    GameHarness g("scene-fade");
    // killall ends the level; a very fast fade-out finishes in that frame.
    // With the fade rate then 0 the new level holds its first, black frame.
    startWith(g,
              "start\nhidecon\ndelay 1\ntranspeed 1000\nkillall\nnop\ntranspeed 0\nnop\nnop\n"
              "time -l -t black\ndelay 2\ntime -l -t fading\ntranspeed 1\ndelay 1.5\n"
              "time -l -t lit\n",
              "black");
    const Image black = shot(g, "black.png");
    expectBefore(g, "fading");
    ASSERT_EQ(black.width, W);
    EXPECT_EQ(countWhere(black, 0, 0, W, H, nearBlack), W * H);
    ASSERT_TRUE(g.waitForLog(" lit\n", 30));
    const Image lit = shot(g, "lit.png");
    ASSERT_EQ(lit.width, W);
    EXPECT_LT(countWhere(lit, 0, 0, W, H, nearBlack), W * H / 20);
    EXPECT_GT(colourVariety(lit, 0, 0, W, H), 150);
}

// Brightness gained between two pictures on the crosshair's ring (about 18
// pixels from its centre at 1024 x 768), less the gain on circles just
// inside and outside it. The crosshair adds light on its ring only; a ball
// that moves behind it changes all three circles alike. The arms along the
// axes are left out.
double ringGain(const Image& with, const Image& without, int cx, int cy) {
    auto circle = [&](double r) {
        double sum = 0;
        int n = 0;
        for (int deg = 0; deg < 360; deg += 3) {
            const int off = deg % 90;
            if (off < 20 || off > 70) continue;
            const double a = deg * M_PI / 180.0;
            const int x = cx + (int)std::lround(r * std::cos(a));
            const int y = cy + (int)std::lround(r * std::sin(a));
            sum += brightness(with.at(x, y)) - brightness(without.at(x, y));
            ++n;
        }
        return sum / n;
    };
    double ring = -1e9;
    for (double r : {16.5, 17.5, 18.5})
        ring = std::max(ring, circle(r));
    return ring - (circle(12.0) + circle(24.0)) / 2.0;
}

TEST(SceneE2E, CrosshairOnlyWhileTheConsoleIsHidden) {
    GameHarness g("scene-crosshair");
    // The console of the start fades in for a second before a close hides
    // it; the opening fade of the GAME state is cut short. The console stays
    // hidden until the test opens it, at once at full opacity, so the two
    // pictures are only a few frames apart and the balls behind the
    // crosshair have barely moved.
    startWith(g, "transpeed 1000\nstart\nhidecon\ndelay 1.6\ntime -l -t hidden\n", "hidden");
    const Image hidden = shot(g, "hidden.png");
    ASSERT_TRUE(g.openConsole());
    const Image shown = shot(g, "shown.png");
    ASSERT_EQ(hidden.width, W);
    ASSERT_EQ(shown.width, W);
    // The ring is there with the console hidden and gone with it shown.
    EXPECT_GT(ringGain(hidden, shown, W / 2, H / 2), 40.0);
    // The console panel covers the top of the window only while shown.
    const Rgb panel = shown.mean(300, 20, 400, 100);
    EXPECT_GT(panel.b, 2 * panel.r + 40);
    EXPECT_GT(colourVariety(hidden, 300, 20, 400, 100), 20);
}
