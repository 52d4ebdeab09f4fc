// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing of the menu background and of a menu page with the real fonts in a
// real GL context on the private X server.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/Config.h"
#include "game/Game.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "ui/Menu.h"
#include "ui/MenuBackground.h"
#include "support/GLContext.h"

namespace {

constexpr int W = 1024;
constexpr int H = 768;

struct Box {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

template <class Pred> Box boxOf(const Image& im, int x, int y, int w, int h, Pred pred) {
    Box b;
    for (int yy = y; yy < y + h && yy < im.height; ++yy)
        for (int xx = x; xx < x + w && xx < im.width; ++xx) {
            const Rgb c = im.at(xx, yy);
            if (!pred(c)) continue;
            b.x0 = std::min(b.x0, xx);
            b.y0 = std::min(b.y0, yy);
            b.x1 = std::max(b.x1, xx);
            b.y1 = std::max(b.y1, yy);
        }
    return b;
}

bool isRed(Rgb c) {
    return c.r > 150 && c.g < 60 && c.b < 60;
}
bool isDarkRed(Rgb c) {
    return c.r > 50 && c.r < 120 && c.g < 30 && c.b < 30;
}
bool isGreen(Rgb c) {
    return c.g > 80 && c.r < 40 && c.b < 40;
}
bool isBlue(Rgb c) {
    return c.b > 150 && c.r < 60 && c.g < 60;
}

class MenuDraw : public ::testing::Test {
  protected:
    static GLTestContext& context() { return sharedGLContext(W, H); }

    void SetUp() override {
        ASSERT_TRUE(context().ok()) << "no GL context on the private X server";
        static bool once = false;
        if (!once) {
            once = true;
            windowWidth = W;
            windowHeight = H;
            fontSet.init(W, H);
            fontSet.build();
            hudLayout.layout(float(W), float(H));
        }
        windowWidth = W;
        windowHeight = H;
        // The start-up render state.
        glShadeModel(GL_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClearColor(0, 0, 0, 0.5f);
        glClearDepth(1.0);
        glViewport(0, 0, W, H);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

} // namespace

TEST_F(MenuDraw, BackgroundIsGreyWhiteGreyAndLeavesDepthAlone) {
    drawMenuBackground();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    float depth = 0;
    glReadPixels(W / 2, H / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);

    const Image im = context().readBack();
    struct Probe {
        int y;
        int expected; // grey level of the gradient at that row
    } probes[] = {{0, 96}, {H / 4, 176}, {H / 2, 255}, {3 * H / 4, 176}, {H - 1, 96}};
    for (const Probe& p : probes) {
        for (int x : {900, 1020}) {
            const Rgb c = im.at(x, p.y);
            EXPECT_NEAR(c.r, p.expected, 4) << x << "," << p.y;
            EXPECT_EQ(c.r, c.g);
            EXPECT_EQ(c.g, c.b);
        }
    }
}

TEST_F(MenuDraw, BannerStartsAtItsAnchorInSlotFive) {
    drawMenuBackground();
    const Image im = context().readBack();
    // White glyphs on the lower band, which is darker there.
    const Box b =
        boxOf(im, 0, 600, W, H - 600, [](Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; });
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.x0, 51); // fonts put the raster one pixel left of x
    EXPECT_LE(b.x0, 56);
    EXPECT_GE(b.y0, 724);
    // The baseline sits on the cell's bottom row; only descenders reach below.
    EXPECT_LE(b.y1, 724 + fontSet.slotHeight(5) * 4 / 3);
    EXPECT_EQ(fontSet.slotHeight(5), 19);
    EXPECT_EQ(std::string(menuBannerText).rfind("Official System stability test, ", 0), 0u);
}

TEST_F(MenuDraw, PageLinesAreCentredAndColoured) {
    ConfigFile none; // no modes listed
    menuSystem.build(none, &fontSet);
    menuSystem.setLineGap(float(fontSet.slotHeight(0)));
    game.page = PAGE_CREDITS; // a text line and the highlighted "back"
    drawMenuBackground();
    menuSystem.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    const Image im = context().readBack();
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR"))
        im.savePPM(std::string(dir) + "/credits.ppm");

    const Menu& page = menuSystem.menus[PAGE_CREDITS];
    const Box title = boxOf(im, 0, 0, W, 120, isBlue);
    ASSERT_FALSE(title.empty());
    EXPECT_GE(title.x0, 39);
    EXPECT_LE(title.x0, 46);
    EXPECT_GE(title.y0, 40);

    struct Line {
        int item;
        bool (*colour)(Rgb);
    } lines[] = {{0, isGreen}, {1, isRed}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.item);
        const TextSize size = fontSet.measure(page.lineText(l.item).c_str(), 0);
        int x = 0, y = 0;
        page.lineOrigin(l.item, size.width, size.height, x, y);
        const Box b = boxOf(im, 0, 100, W, H - 200, l.colour);
        ASSERT_FALSE(b.empty());
        // Glyphs sit inside the measured cell, spread over most of its width.
        EXPECT_GE(b.x0, x - 1);
        EXPECT_LE(b.x1, x + size.width);
        EXPECT_GT(b.x1 - b.x0, size.width * 3 / 4);
        EXPECT_GE(b.y0, y - 1);
        EXPECT_LE(b.y1, y + size.height * 4 / 3);
        // Centred on the window.
        EXPECT_NEAR((b.x0 + b.x1) / 2, W / 2, 6);
    }

    // With the highlight on "Quit" only that line is bright red.
    game.page = PAGE_MAIN;
    menuSystem.menus[PAGE_MAIN].highlighted = 4;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawMenuBackground();
    menuSystem.draw();
    const Image main = context().readBack();
    const Menu& mp = menuSystem.menus[PAGE_MAIN];
    const TextSize quit = fontSet.measure("Quit", 0);
    int qx = 0, qy = 0;
    mp.lineOrigin(4, quit.width, quit.height, qx, qy);
    const Box red = boxOf(main, 0, 100, W, H - 200, isRed);
    ASSERT_FALSE(red.empty());
    EXPECT_GE(red.y0, qy - 1);
    EXPECT_LE(red.y1, qy + quit.height * 4 / 3);
    // The other four are drawn in the dark normal colour above it.
    const Box dark = boxOf(main, 0, 100, W, qy - 100, isDarkRed);
    ASSERT_FALSE(dark.empty());
    int sx = 0, sy = 0;
    mp.lineOrigin(0, 0, quit.height, sx, sy);
    EXPECT_GE(dark.y0, sy - 1);
    menuSystem.release();
}
