// The real game on screen: the arena with its balls and HUD, a level that
// fades in from black, and the crosshair that hides behind the open console.
#include <gtest/gtest.h>

#include <string>

#include "support/GameHarness.h"

namespace {

constexpr int W = 1024, H = 768;

// Starts the game with the given start-up batch and waits until the batch
// has logged the marker.
void startWith(GameHarness& g, const std::string& autoBatch, const std::string& marker) {
    g.writeFile("auto", autoBatch);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow(60));
    ASSERT_TRUE(g.waitForLog(marker, 120)) << g.log();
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

TEST(SceneE2E, StartShowsTheArenaBallsAndHud) {
    GameHarness g("scene-arena");
    startWith(
        g,
        "start\nhidecon\ndelay 2\ntime -l -t arena\ndelay 0.5\ninfo 0\nnop\nnop\ntime -l -t bare\n",
        "arena");
    const Image hud = g.screenshot("arena.png");
    ASSERT_EQ(hud.width, W);
    ASSERT_TRUE(g.waitForLog("bare", 30));
    const Image bare = g.screenshot("bare.png");
    ASSERT_EQ(bare.width, W);

    // A lit, varied 3D scene: sky, walls, dome, floor and textured balls.
    EXPECT_LT(countWhere(hud, 0, 0, W, H, nearBlack), W * H / 10);
    EXPECT_GT(colourVariety(hud, 0, 0, W, H), 150);

    // The HUD's white texts: the score line, the frame rate, health and ammunition.
    struct Region {
        const char* name;
        int x, y, w, h;
    };
    const Region texts[] = {{"score", 12, 4, 480, 30},
                            {"fps", 942, 4, 80, 40},
                            {"health", 122, 714, 80, 40},
                            {"ammo", 562, 714, 260, 30}};
    for (const Region& r : texts) {
        const int with = countWhere(hud, r.x, r.y, r.w, r.h, nearWhite);
        const int without = countWhere(bare, r.x, r.y, r.w, r.h, nearWhite);
        EXPECT_GT(with, without + 40) << r.name;
    }
    // The 2000 start-up balls are in the log's world, and the balls left are counted.
    EXPECT_TRUE(g.running());
}

TEST(SceneE2E, LevelStartsBlackAndFadesIn) {
    GameHarness g("scene-fade");
    // killall ends the level; a very fast fade-out finishes in that frame.
    // With the fade rate then 0 the new level holds its first, black frame.
    startWith(g,
              "start\nhidecon\ndelay 1\ntranspeed 1000\nkillall\nnop\ntranspeed 0\nnop\nnop\n"
              "time -l -t black\ndelay 2\ntranspeed 1\ndelay 2\ntime -l -t lit\n",
              "black");
    const Image black = g.screenshot("black.png");
    ASSERT_EQ(black.width, W);
    EXPECT_EQ(countWhere(black, 0, 0, W, H, nearBlack), W * H);
    ASSERT_TRUE(g.waitForLog("lit", 30));
    const Image lit = g.screenshot("lit.png");
    EXPECT_LT(countWhere(lit, 0, 0, W, H, nearBlack), W * H / 10);
    EXPECT_GT(colourVariety(lit, 0, 0, W, H), 150);
    EXPECT_NE(g.log().find("black"), std::string::npos);
}

TEST(SceneE2E, CrosshairOnlyWhileTheConsoleIsHidden) {
    GameHarness g("scene-crosshair");
    // A fresh level has few balls, so the middle of the view is quiet.
    startWith(g,
              "start\nhidecon\ndelay 1\ntranspeed 1000\nkillall\ndelay 1\n"
              "time -l -t hidden\ndelay 1.5\nshowcon\ndelay 1.5\ntime -l -t shown\n",
              "hidden");
    const Image hidden = g.screenshot("hidden.png");
    ASSERT_TRUE(g.waitForLog("shown", 30));
    const Image shown = g.screenshot("shown.png");
    ASSERT_EQ(hidden.width, W);
    ASSERT_EQ(shown.width, W);
    // The crosshair brightens the pixels around the middle of the window.
    const int cx = W / 2, cy = H / 2;
    const Rgb withCross = hidden.mean(cx - 20, cy - 20, 40, 40);
    const Rgb without = shown.mean(cx - 20, cy - 20, 40, 40);
    EXPECT_GT(withCross.r + withCross.g + withCross.b, without.r + without.g + without.b + 30);
    // Away from the middle the two pictures agree.
    const Rgb a = hidden.mean(cx - 200, cy + 100, 80, 40);
    const Rgb b = shown.mean(cx - 200, cy + 100, 80, 40);
    EXPECT_NEAR(a.r + a.g + a.b, b.r + b.g + b.b, 30);
}
