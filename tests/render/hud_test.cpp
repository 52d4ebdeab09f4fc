// SPDX-License-Identifier: GPL-2.0-or-later
// The HUD: layout anchors, the stall countdown, the frame-rate counter, the
// exact texts and the "info" switch.
#include <algorithm>
#include <string>

#include "SceneFixture.h"
#include "core/Config.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/FontSet.h"
#include "render/Hud.h"
#include "sim/Ball.h"

namespace {

// One row of the anchor table. Either field or corners is set and the other is null; the sign of
// index says which. The name only labels a failure.
struct Anchor {
    const char* name;
    Vec3 HudLayout::*field;
    int index; // -1: a single point, else the corner of an icon
    Vec3 (HudLayout::*corners)[4];
    float x, y, z; // at 1024 x 768
};

// Tests index before using a pointer to member, because the unused one is null. The row
// "healthIcon3" has index 2 and so reads l.healthIcon[2]. The result refers into l and is valid
// only as long as l is.
const Vec3& anchorOf(const HudLayout& l, const Anchor& a) {
    return a.index < 0 ? l.*(a.field) : (l.*(a.corners))[a.index];
}

// Window y grows downward, so the four corners of an icon run bottom left, top left, top right,
// bottom right: the health icon goes (42,764), (42,714), (112,714), (112,764). Icons have z 1 and
// texts z 0.
const Anchor anchors[] = {
    {"fpsPos", &HudLayout::fpsPos, -1, nullptr, 942, 4, 0},
    {"scorePos", &HudLayout::scorePos, -1, nullptr, 12, 4, 0},
    {"healthTextPos", &HudLayout::healthTextPos, -1, nullptr, 122, 714, 0},
    {"healthIcon1", nullptr, 0, &HudLayout::healthIcon, 42, 764, 1},
    {"healthIcon2", nullptr, 1, &HudLayout::healthIcon, 42, 714, 1},
    {"healthIcon3", nullptr, 2, &HudLayout::healthIcon, 112, 714, 1},
    {"healthIcon4", nullptr, 3, &HudLayout::healthIcon, 112, 764, 1},
    {"consolePos", &HudLayout::consolePos, -1, nullptr, 12, 234, 0},
    {"weaponIcon1", nullptr, 0, &HudLayout::weaponIcon, 412, 764, 1},
    {"weaponIcon2", nullptr, 1, &HudLayout::weaponIcon, 412, 724, 1},
    {"weaponIcon3", nullptr, 2, &HudLayout::weaponIcon, 552, 724, 1},
    {"weaponIcon4", nullptr, 3, &HudLayout::weaponIcon, 552, 764, 1},
    {"stallIcon1", nullptr, 0, &HudLayout::stallIcon, 12, 134, 1},
    {"stallIcon2", nullptr, 1, &HudLayout::stallIcon, 12, 84, 1},
    {"stallIcon3", nullptr, 2, &HudLayout::stallIcon, 62, 84, 1},
    {"stallIcon4", nullptr, 3, &HudLayout::stallIcon, 62, 134, 1},
    {"stallTextPos", &HudLayout::stallTextPos, -1, nullptr, 72, 84, 0},
    {"ammoTextPos", &HudLayout::ammoTextPos, -1, nullptr, 562, 714, 0},
    {"bannerPos", &HudLayout::bannerPos, -1, nullptr, 52, 724, 0},
    {"messagePos", &HudLayout::messagePos, -1, nullptr, 262, 34, 0},
};

} // namespace

// Twice the design size is 2048 x 1536, still 4:3, so every x and y doubles while sz and the
// anchors' z stay as they are.
TEST(HudLayoutTest, AnchorsAtTheDesignSizeAndTwiceIt) {
    for (const float factor : {1.0f, 2.0f}) {
        HudLayout l;
        l.layout(1024.0f * factor, 768.0f * factor);
        EXPECT_FLOAT_EQ(l.sx, factor);
        EXPECT_FLOAT_EQ(l.sy, factor);
        EXPECT_FLOAT_EQ(l.sz, 1.0f);
        EXPECT_FLOAT_EQ(l.halfWidth, 512.0f * factor);
        EXPECT_FLOAT_EQ(l.halfHeight, 384.0f * factor);
        for (const Anchor& a : anchors) {
            const Vec3& p = anchorOf(l, a);
            // The tolerance alone is not enough: 713.9999 would pass as 714 yet print at row 713,
            // so the truncated values are compared as well.
            EXPECT_NEAR(p.x, a.x * factor, 1e-3) << a.name << " x" << factor;
            EXPECT_NEAR(p.y, a.y * factor, 1e-3) << a.name << " x" << factor;
            EXPECT_EQ(p.z, a.z) << a.name;
            // Positions are truncated to pixels when text is printed.
            EXPECT_EQ((int)p.x, (int)(a.x * factor)) << a.name;
            EXPECT_EQ((int)p.y, (int)(a.y * factor)) << a.name;
        }
    }
}

// At 800 x 600 the factor is 0.78125, which puts scorePos.x at 9.375 and healthTextPos.y at
// 557.8125.
TEST(HudLayoutTest, OddWindowScalesEachAxisOnItsOwn) {
    HudLayout l;
    l.layout(800.0f, 600.0f);
    EXPECT_NEAR(l.scorePos.x, 12 * 800.0 / 1024, 1e-3);
    EXPECT_NEAR(l.healthTextPos.y, 714 * 600.0 / 768, 1e-3);
    EXPECT_NEAR(l.fpsPos.x, 942 * 800.0 / 1024, 1e-3);
}

// The last case is 4:3 as well, but its 150% text size alone is enough to leave the plain layout.
TEST(HudLayoutTest, OffFourByThreeEachPieceKeepsItsSideAndItsShape) {
    struct Case {
        float w, h;
        int percent;
    } cases[] = {{1920, 1080, 100}, {1366, 768, 100}, {1280, 1024, 100}, {3840, 2160, 200},
                 {1024, 768, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.percent << "%");
        HudLayout l;
        l.layout(c.w, c.h, c.percent);
        EXPECT_FALSE(l.plain);
        // The tighter axis decides, so nothing is stretched. For 1920 x 1080 the ratios are 1.875
        // and 1.40625; the smaller one wins and scorePos.x becomes 12 * 1.40625 = 16.875. The
        // percentage multiplies that afterwards.
        const float s = std::min(c.w / 1024.0f, c.h / 768.0f) * (float)c.percent / 100.0f;
        EXPECT_FLOAT_EQ(l.scale, s);
        // The corners' own distances, in the one scale.
        EXPECT_NEAR(l.scorePos.x, 12 * s, 1e-3);
        EXPECT_NEAR(l.scorePos.y, 4 * s, 1e-3);
        // Measured from the right edge: 82 frame units, or 115.3125 pixels at 1920 x 1080, so the
        // anchor follows the edge when the window gets wider.
        EXPECT_NEAR(c.w - l.fpsPos.x, (1024 - 942) * s, 1e-2) << "the frame rate at the right";
        EXPECT_NEAR(c.h - l.healthIcon[0].y, 4 * s, 1e-2) << "the health icon at the bottom";
        EXPECT_NEAR(l.healthIcon[0].x, 42 * s, 1e-3);
        // Icons keep their proportions: 70 x 50 and 140 x 40 frame units.
        EXPECT_NEAR(l.healthIcon[2].x - l.healthIcon[0].x, 70 * s, 1e-2);
        EXPECT_NEAR(l.healthIcon[0].y - l.healthIcon[1].y, 50 * s, 1e-2);
        EXPECT_NEAR(l.weaponIcon[2].x - l.weaponIcon[0].x, 140 * s, 1e-2);
        EXPECT_NEAR(l.weaponIcon[0].y - l.weaponIcon[1].y, 40 * s, 1e-2);
        // The weapon icon and the message about the middle.
        EXPECT_NEAR(l.weaponIcon[0].x, c.w / 2 - 100 * s, 1e-2);
        // The 100 and 250 are the design frame's own distances from its middle: 512 - 412 for the
        // weapon icon and 512 - 262 for the message.
        EXPECT_NEAR(l.messagePos.x, c.w / 2 - 250 * s, 1e-2);
        // The console's panel is a share of the picture, whatever the text size.
        EXPECT_NEAR(l.consolePos.y, 234 * l.frameScale, 1e-2);
        // Everything inside the picture.
        for (const Vec3* p : {&l.fpsPos, &l.scorePos, &l.healthTextPos, &l.ammoTextPos,
                              &l.weaponIcon[0], &l.weaponIcon[2], &l.healthIcon[0]}) {
            // For a text this holds only its starting point inside the picture, not its whole
            // width.
            EXPECT_GE(p->x, 0.0f);
            EXPECT_LE(p->x, c.w);
            EXPECT_GE(p->y, 0.0f);
            EXPECT_LE(p->y, c.h);
        }
    }
    // 4:3 at the plain text size is the frame scaled per axis, as ever.
    HudLayout l;
    l.layout(800.0f, 600.0f, 100);
    EXPECT_TRUE(l.plain);
}

// Each update adds a sample of 1 / dt, but the number shown changes only on the first call and
// when the refresh timer has run past its mark.
TEST(FpsCounterTest, FirstValueIsTheFirstFrameThenTheMeanEveryTenthSecond) {
    FpsCounter c;
    EXPECT_EQ(c.update(0.016f), 62); // floor(1 / 0.016)
    // Hold the refresh timer well before its 0.1 s mark.
    c.timer.rewind(-100.0);
    // These two calls add samples of 100 and 20 while the shown value stays at 62, which is why n
    // is 3 afterwards.
    EXPECT_EQ(c.update(0.01f), 62);
    EXPECT_EQ(c.update(0.05f), 62);
    EXPECT_EQ(c.n, 3);
    // Past the mark: the mean of all samples so far, and the timer restarts.
    c.timer.rewind(200.0);
    int shown = 0;
    // The sample passed in this very call counts in the mean: 222.5 / 4 = 55.625, shown as 55. The
    // update runs inside the span so that a restart of the timer during it can be detected.
    const ClockSpan refresh(c.timer, [&] { shown = c.update(0.025f); });
    EXPECT_EQ(shown, (int)((62.5 + 100.0 + 20.0 + 40.0) / 4));
    EXPECT_TRUE(refresh.restarted(c.timer));
}

// In all 21 samples go in, and the window drops the oldest six: the single 1 fps and five of the
// 64 fps ones. Steps of 1/64 and 1/32 are exact in binary, so the rates carry no rounding error.
TEST(FpsCounterTest, KeepsOnlyTheLastFifteenSamples) {
    FpsCounter c;
    c.update(1.0f); // 1 fps: the oldest sample, dropped below
    c.timer.rewind(-100.0);
    for (int i = 0; i < 14; ++i)
        c.update(1.0f / 64);
    for (int i = 0; i < 5; ++i)
        c.update(1.0f / 32);
    // Twenty samples have been given by now, so the count has stopped at its limit; ten of 64 fps
    // and five of 32 fps are held.
    EXPECT_EQ(c.n, 15);
    EXPECT_EQ(c.fpsShown, 1.0); // not refreshed yet
    // The next update pushes out one more 64 fps sample and then refreshes: 768 / 15 = 51.2, shown
    // as 51.
    c.timer.rewind(200.0);
    // Nine samples of 64 fps and six of 32 fps remain.
    EXPECT_EQ(c.update(1.0f / 32), (int)((9 * 64.0 + 6 * 32.0) / 15));
}

struct StallCase {
    double elapsed; // seconds since the bonus began
    int shown;
};

// With ten seconds in all, 0.5 elapsed leaves 9.5 and shows 9. At 10.5 the rest is -0.5, which
// truncates to 0, where rounding down would give -1.
TEST(StallCountdownTest, TruncatesTowardZero) {
    // Game time stands still within a frame: at the very start all ten are left.
    const StallCase cases[] = {{-0.5, 10}, {0.0, 10}, {0.5, 9},  {0.999, 9},
                               {1.5, 8},   {9.5, 0}, {9.99, 0}, {10.5, 0}};
    game.stallSeconds = 10;
    for (const StallCase& c : cases) {
        const int shown = quickRun([&] {
            // lap() comes first so that rewind() counts from now and not from where the previous
            // case left the clock. Any time passing before the read would matter at 0.0, turning
            // the 10 into a 9.
            game.stallClock.lap();
            game.stallClock.rewind(c.elapsed);
            return stallCountdown();
        });
        EXPECT_EQ(shown, c.shown) << c.elapsed;
    }
}

// The HUD on black: where the texts land and what they say.
class HudDraw : public SceneGL {
  protected:
    // Starts a new frame on each call, so a test can change the state and draw again without
    // pixels of the earlier picture being counted.
    Image drawn() {
        startFrame();
        drawHud();
        return frame();
    }
    // Width of the lit pixels in a text row, compared with the font's extent.
    int textWidth(const Image& img, const Vec3& at, int slot, int maxWidth) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The search starts at the text's anchor, one line high; maxWidth must be wider than the
        // text but stop short of anything else lit on that row. With nothing lit the width is 0.
        if (!litBox(img, (int)at.x, (int)at.y, maxWidth, fontSet.slotHeight(slot), x0, y0, x1, y1,
                    60))
            return 0;
        // Both ends are lit columns, so columns 10 to 12 make a width of 3.
        return x1 - x0 + 1;
    }
};

// Everything that can appear is switched on first. The second half draws the same state with info
// at 1, which shows that the black picture came from the switch and not from having nothing to
// draw.
TEST_F(HudDraw, InfoZeroHidesEverythingTheBannerIncluded) {
    player.lifeState = 1;
    game.stallActive = true;
    game.stallSeconds = 5;
    game.stallClock.lap();
    game.showMessage(">You get more lives", 2.0f, 2, 1, 1, 1, 1);
    info = 0;
    EXPECT_EQ(litPixels(drawn(), 0, 0, width, height), 0);
    info = 1;
    const Image img = drawn();
    const HudLayout& l = hudLayout;
    // Only the first entry spells out std::pair: the list's element type is deduced from it and
    // the other braces are converted to that type.
    for (const auto& [name, at] : {std::pair{"score", l.scorePos},
                                   {"message", l.messagePos},
                                   {"stall", l.stallTextPos},
                                   {"health", l.healthTextPos},
                                   {"banner", l.gameOverPos},
                                   {"ammo", l.ammoTextPos}})
        EXPECT_GT(litPixels(img, (int)at.x, (int)at.y, 200, 30), 20) << name;
}

TEST_F(HudDraw, BannerIsCentred) {
    player.lifeState = 1;
    const Image img = drawn();
    int x0, y0, x1, y1;
    // The search covers only 60 rows either side of the middle, to keep the other HUD texts out of
    // the box. ASSERT ends the test if nothing is lit, before the uninitialised corners are read.
    ASSERT_TRUE(litBox(img, 0, height / 2 - 60, width, 120, x0, y0, x1, y1, 60));
    EXPECT_NEAR((x0 + x1) / 2.0, width / 2.0, 8);
    EXPECT_NEAR((y0 + y1) / 2.0, height / 2.0, 12);
    EXPECT_NEAR(x1 - x0 + 1, fontSet.measure(gameOverText, 4).width, 8);
}

struct AmmoCase {
    int weapon;
    int ammo;
    const char* text;
};

// Weapon 0 gives the same line whatever the ammo, 5 or 0; weapon 1 prints its count, even when
// that is 0.
TEST_F(HudDraw, AmmoLineFollowsTheWeapon) {
    const AmmoCase cases[] = {{0, 5, "Ammo unlimited."},
                              {0, 0, "Ammo unlimited."},
                              {1, 0, "Ammo 0"},
                              {1, 123, "Ammo 123"}};
    for (const AmmoCase& c : cases) {
        player.weapon = c.weapon;
        player.ammo = c.ammo;
        // A text is recognised by its width alone, so two expected texts can be told apart only if
        // they differ by more than the tolerance of 6 pixels.
        const int w = textWidth(drawn(), hudLayout.ammoTextPos, 2, 460);
        EXPECT_NEAR(w, fontSet.measure(c.text, 2).width, 6) << c.text;
    }
}

TEST_F(HudDraw, ScoreLineHasScoreLevelAndBallCount) {
    player.score = 1234;
    player.level = 7;
    for (int i = 0; i < 42; ++i)
        ballList.spawnOne();
    const int w = textWidth(drawn(), hudLayout.scorePos, 2, 900);
    EXPECT_NEAR(w, fontSet.measure("Your score: 1234 Level:7. Balls Left:42", 2).width, 6);
}

TEST_F(HudDraw, MessageTakesItsColour) {
    game.showMessage("Bonus scores: +250", 4.0f, 1, 1, 0, 0, 0);
    const Image img = drawn();
    const HudLayout& l = hudLayout;
    // Below the reach of the score line's descenders.
    const int x = (int)l.messagePos.x, y = (int)l.messagePos.y + 8;
    // The two counts leave a gap for dim glyph edges: a pixel of (80, 0, 0) is in neither, while a
    // white one from another text would land in the second.
    const int red =
        img.count(x, y, 500, 30, [](int r, int g, int b) { return r > 100 && g < 20 && b < 20; });
    const int other = img.count(x, y, 500, 30, [](int, int g, int b) { return g > 60 || b > 60; });
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
}

TEST_F(HudDraw, FrameRateShownOnlyWithShowfps) {
    const int saved = showfps;
    const Vec3 at = hudLayout.fpsPos;
    showfps = 0;
    EXPECT_EQ(litPixels(drawn(), (int)at.x, (int)at.y, 80, 40), 0);
    showfps = 1;
    // Gives the frame a known length of 0.02 s, so there is a real rate to print.
    stepTimer(frameTimer, 0.02);
    EXPECT_GT(litPixels(drawn(), (int)at.x, (int)at.y, 80, 40), 10);
    // showfps is a global that outlives the test. The checks above are EXPECTs, which do not leave
    // the function on failure, so this line is still reached.
    showfps = saved;
}

TEST_F(HudDraw, StallIconAndTextOnlyWhileTheBonusRuns) {
    const HudLayout& l = hudLayout;
    // Corner 1 is the icon's top left, the origin of the 50 x 50 square counted below; all 2500
    // pixels must be lit while the bonus runs.
    const Vec3 icon = l.stallIcon[1];
    game.stallActive = false;
    Image img = drawn();
    EXPECT_EQ(litPixels(img, (int)icon.x, (int)icon.y, 50, 50), 0);
    EXPECT_EQ(litPixels(img, (int)l.stallTextPos.x, (int)l.stallTextPos.y, 200, 30), 0);
    game.stallActive = true;
    game.stallSeconds = 3;
    game.stallClock.lap();
    img = drawn();
    EXPECT_EQ(litPixels(img, (int)icon.x, (int)icon.y, 50, 50), 50 * 50);
    EXPECT_NEAR(textWidth(img, l.stallTextPos, 2, 300), fontSet.measure("Stall left: 2", 2).width,
                6);
}

TEST_F(HudDraw, TextStaysOverSurfacesRightInFrontOfTheEye) {
    startFrame();
    // A dark wall 0.15 units ahead fills the view and the depth buffer near
    // the front, as a ball does right in front of a ball camera.
    glDisable(GL_TEXTURE_2D);
    // Black, so that any lit pixel found later belongs to the HUD and not to the wall.
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -0.15f);
    glVertex3f(1, -1, -0.15f);
    glVertex3f(1, 1, -0.15f);
    glVertex3f(-1, 1, -0.15f);
    glEnd();
    // The current colour and the texture switch persist in GL, so both are set back before the HUD
    // is drawn.
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    drawHud();
    const Image img = frame();
    const HudLayout& l = hudLayout;
    EXPECT_GT(litPixels(img, (int)l.scorePos.x, (int)l.scorePos.y, 300, 30, 60), 100);
    EXPECT_GT(litPixels(img, (int)l.healthTextPos.x, (int)l.healthTextPos.y, 80, 40, 60), 50);
    // The texts must win over the wall without leaving depth testing off for whatever is drawn
    // next.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}
