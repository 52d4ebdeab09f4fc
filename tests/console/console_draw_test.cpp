// SPDX-License-Identifier: GPL-2.0-or-later
// The console overlay drawn on a real GL context: panel, green scroll-back,
// red input line, rows, scrolling and the hidden state.
#include <algorithm>
#include <string>

#include "support/FontFixture.h"
#include "core/FrameTimer.h"
#include "core/Input.h"
#include "console/Console.h"
#include "render/Hud.h"

namespace {

// Draws the global console into a GL frame and checks the pixels read back. SetUp puts the console
// in a fixed state, each test changes lines, scroll or cursor, calls draw(), and compares boxes of
// red or green pixels with rowTop(). The console is shared by all tests, so TearDown resets it
// again.
class ConsoleDraw : public FontTest {
  protected:
    void SetUp() override {
        FontTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before the layout and fonts are used.
        if (IsSkipped()) return;
        hudLayout.layout((float)W, (float)H);
        console.reset();
        console.init();
        console.open();
        // The opening fade is set as finished and the cursor as off, so the first draw has full
        // colours and red pixels come from the input text alone.
        console.opacity = 1.0f;
        console.fadeDone = 1;
        console.input.blinkOn = 0;
        console.input.blinkTimer.lap();
        edge = hudLayout.consolePos.y;
        h = fontSet.slots[3].height;
    }
    void TearDown() override {
        console.reset();
        FontTest::TearDown();
    }

    // Top of scroll-back line i's row for the current scroll.
    int rowTop(int i) const {
        // Row 0 is the input line, two text heights above the edge; each further row is 1.2
        // heights higher. With edge 300, h 20 and scroll 0, rows 0, 1 and 2 start at 260, 236 and
        // 212.
        return (int)((double)edge - ((double)((i - console.scroll) * h) * 1.2 + 2.0 * h));
    }
    // The blue limit lies just above the panel's 102, so glyph pixels count over the panel as well
    // as over black, while the bare panel has no green and fails.
    static bool green(int r, int g, int b) { return g > 60 && r < 40 && b < 110; }
    static bool red(int r, int g, int b) { return r > 60 && g < 40 && b < 110; }

    float edge = 0;
    int h = 0;
};

TEST_F(ConsoleDraw, PanelAcrossTheTopDownToTheConsoleEdge) {
    ASSERT_GT(edge, 3 * h);
    console.draw();
    Image img = frame();
    Rgb panel = img.at(W - 5, 2);
    EXPECT_EQ(panel.r, 0);
    EXPECT_EQ(panel.g, 0);
    EXPECT_NEAR(panel.b, 102, 1);
    EXPECT_NEAR(img.at(W / 2, (int)edge - 1).b, 102, 1);
    EXPECT_EQ(img.at(W / 2, (int)edge + 2).b, 0) << "below the panel";
}

TEST_F(ConsoleDraw, ScrollBackIsGreenAndTheInputLineRed) {
    console.lines[1][0] = '\0';
    console.print("newest line");
    console.print("newest line");                                  // lines 1 and 2
    snprintf(console.lines[0], Console::lineBytes, "%s", "TYPED"); // no descenders
    console.draw();
    Image img = frame();

    // Neither text has descenders, so the bottom of each box can be compared exactly with the
    // bottom of its row.
    Box input = boxOf(img, red);
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input.bottom, console.input.y + h) << "input line on its row";
    EXPECT_GE(input.left, (int)hudLayout.consolePos.x - 1);

    Box scrollBack = boxOf(img, green);
    ASSERT_FALSE(scrollBack.empty());
    EXPECT_EQ(scrollBack.bottom, rowTop(1) + h) << "newest line 1.2 rows above the input";
    EXPECT_GE(scrollBack.top, rowTop(2));
    EXPECT_LT(scrollBack.bottom, input.top);
}

TEST_F(ConsoleDraw, BlinkingCursorFollowsTheText) {
    snprintf(console.lines[0], Console::lineBytes, "%s", "ab");
    console.input.blinkOn = 1;
    console.draw();
    Box withCursor = boxOf(frame(), red);
    // Cleared so that no cursor pixel of the first frame can be counted in the second.
    glClear(GL_COLOR_BUFFER_BIT);
    console.input.blinkOn = 0;
    console.draw();
    Box without = boxOf(frame(), red);
    EXPECT_GT(withCursor.right, without.right + 2);
    EXPECT_STREQ(console.input.displayBuffer, "ab");
}

TEST_F(ConsoleDraw, CursorInsideTheLineIsDrawnUnderItsCharacter) {
    snprintf(console.lines[0], Console::lineBytes, "%s", "TYPED");
    console.input.cursor = -1;
    console.input.blinkOn = 0;
    console.draw();
    const Image plain = frame();
    const Box text = boxOf(plain, red);
    ASSERT_FALSE(text.empty());
    // First, middle and last character of the five.
    for (int at : {0, 2, 4}) {
        glClear(GL_COLOR_BUFFER_BIT);
        console.input.cursor = at;
        console.input.blinkOn = 1;
        console.draw();
        const Image shown = frame();
        // What the cursor adds: the "_" under character `at`, nothing after the text.
        Box cursor;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Rgb p = shown.at(x, y), q = plain.at(x, y);
                // Only pixels red now and not red in the plain frame belong to the cursor; the
                // letters are in both and drop out.
                if (!red(p.r, p.g, p.b) || red(q.r, q.g, q.b)) continue;
                ++cursor.count;
                cursor.left = std::min(cursor.left, x);
                cursor.right = std::max(cursor.right, x);
            }
        ASSERT_FALSE(cursor.empty()) << at;
        char before[8];
        // The text before the cursor gives its x: "" for 0, "TY" for 2, "TYPE" for 4.
        snprintf(before, sizeof before, "%.*s", at, "TYPED");
        const int x0 = console.input.x + fontSet.measure(before, 3).width;
        const int width = fontSet.measure("_", 3).width;
        EXPECT_NEAR(cursor.left, x0, 3) << at;
        EXPECT_LE(cursor.right, x0 + width + 2) << at;
        EXPECT_EQ(boxOf(shown, red).right, text.right) << "nothing drawn after the text, " << at;
        EXPECT_STREQ(console.input.displayBuffer, "TYPED");
    }
    console.input.cursor = -1;
}

TEST_F(ConsoleDraw, ScrollingMovesRowsByWholeLines) {
    for (int i = 0; i < 5; ++i)
        console.print(("line " + std::to_string(i)).c_str());
    console.scroll = 2;
    console.draw();
    Image img = frame();
    EXPECT_TRUE(boxOf(img, red).empty()) << "the input line is not drawn while scrolled back";
    Box g = boxOf(img, green);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.bottom, rowTop(2) + h) << "line 2 takes the input row";
    EXPECT_EQ(rowTop(2), console.input.y);
}

TEST_F(ConsoleDraw, TheTopRowIsWholeOrNotDrawn) {
    // A full scroll-back: its oldest rows would run out through the window's
    // top; the first that would be cut there is left out with all above it.
    for (int i = 0; i < 100; ++i)
        console.print("full row of text Wg");
    console.draw();
    Image img = frame();
    Box g = boxOf(img, green);
    ASSERT_FALSE(g.empty());
    int topmost = -1;
    // With edge 300 and h 20, row 10 starts at 20 and row 11 at -4, so topmost is 10. Rows 0 to 10
    // are eleven whole rows, and a page is 10.
    for (int i = 1; i < 100 && rowTop(i) >= 0; ++i)
        topmost = i;
    ASSERT_GT(topmost, 1);
    EXPECT_GE(g.top, rowTop(topmost)) << "nothing drawn above the highest whole row";
    EXPECT_LT(g.top, rowTop(topmost) + h) << "that row is drawn";
    EXPECT_LT(rowTop(topmost + 1), 0) << "the next row would have been cut";
    // A page is those rows less one.
    EXPECT_EQ(console.pageLines(), topmost);
}

// Rows follow (i - scroll): below 0 the scroll-back is lifted by whole rows,
// leaving empty rows above the input line, which stays in place.
TEST_F(ConsoleDraw, NegativeScrollLiftsTheScrollBack) {
    console.print("LIFTED");
    snprintf(console.lines[0], Console::lineBytes, "%s", "IN");
    // Taken before scroll changes, because rowTop() reads the current scroll.
    const int unscrolled = rowTop(1);
    console.scroll = -3;
    console.draw();
    Image img = frame();
    Box g = boxOf(img, green);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.bottom, rowTop(1) + h);
    EXPECT_EQ(rowTop(1), (int)((double)edge - ((double)(4 * h) * 1.2 + 2.0 * h)));
    EXPECT_LT(rowTop(1), unscrolled);
    Box r = boxOf(img, red);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.bottom, console.input.y + h);
}

TEST_F(ConsoleDraw, HiddenOnceClosedAndEased) {
    console.print("something");
    console.close();
    console.draw();
    EXPECT_FALSE(boxOf(frame(), [](int, int, int b) { return b > 50; }).empty())
        << "still easing: drawn";
    // A hidden console draws nothing, so without the clear the previous frame's pixels would still
    // be there.
    glClear(GL_COLOR_BUFFER_BIT);
    console.fadeDone = 1;
    console.draw();
    EXPECT_TRUE(boxOf(frame(), lit).empty());
}

TEST_F(ConsoleDraw, LeavesMatricesAndTexturingAsTheFrameExpects) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Matrices other than identity, so that a draw which merely loads identity at its end is
    // noticed.
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -3);
    GLdouble p0[16], m0[16], p1[16], m1[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p0);
    glGetDoublev(GL_MODELVIEW_MATRIX, m0);
    console.print("x");
    console.draw();
    glGetDoublev(GL_PROJECTION_MATRIX, p1);
    glGetDoublev(GL_MODELVIEW_MATRIX, m1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p0[i], p1[i]);
        EXPECT_EQ(m0[i], m1[i]);
    }
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "texturing is switched back on";
    // GL keeps an error until it is read, so one check at the end covers the calls before it.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ConsoleDraw, PercentLineDrawnAsStored) {
    console.print("50% %s %d");
    console.draw();
    Image drawn = frame();
    int x = (int)hudLayout.consolePos.x;
    int y = rowTop(1);
    // Counts one band around the row, so the console's frame and the reference text below can be
    // compared although only the first has a panel behind it.
    auto greenCount = [&](const Image& img) {
        return img.count(0, y - 2, W, h + 6, [](int r, int g, int b) { return green(r, g, b); });
    };
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 1, 0);
    fontSet.printText(x, y, 3, "50% %s %d");
    int expected = greenCount(frame());
    // Rules out a match of zero with zero.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(greenCount(drawn), expected);
}

} // namespace
