// SPDX-License-Identifier: GPL-2.0-or-later
// Bitmap fonts on a real GL context: sizes, measuring, where text lands, state.
#include <cstring>
#include <string>
#include <vector>

#include "support/FontFixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

// One slot and window size, with the cell they must give. Height stands before width, in the cases
// below too.
struct SlotSize {
    int slot;
    int windowW, windowH;
    int height, width;
};

class SlotTable : public ::testing::TestWithParam<SlotSize> {};

TEST_P(SlotTable, CellSizesFollowTheWindow) {
    const SlotSize& c = GetParam();
    EXPECT_EQ(FontSet::tableHeight(c.slot, c.windowW, c.windowH), c.height) << "slot " << c.slot;
    EXPECT_EQ(FontSet::tableWidth(c.slot, c.windowW, c.windowH), c.width) << "slot " << c.slot;
}

// A 1920 x 1080 window holds a 1440 x 1080 picture at 4:3, so slot 0's width becomes 20 * 1440 /
// 1024 = 28. A window of 0 x 0 still gives usable cells, but slots 1 and 5 come out one higher
// there than at 1024 x 768: 40 against 39 and 20 against 19.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SlotTable,
    ::testing::Values(SlotSize{0, 1024, 768, 30, 20}, SlotSize{1, 1024, 768, 39, 20},
                      SlotSize{2, 1024, 768, 30, 15}, SlotSize{3, 1024, 768, 14, 7},
                      SlotSize{4, 1024, 768, 58, 28}, SlotSize{5, 1024, 768, 19, 10},
                      SlotSize{0, 0, 0, 30, 20}, SlotSize{1, 0, 0, 40, 20},
                      SlotSize{2, 0, 0, 30, 15}, SlotSize{3, 0, 0, 14, 7},
                      SlotSize{4, 0, 0, 58, 28}, SlotSize{5, 0, 0, 20, 10},
                      SlotSize{3, 1920, 1080, 14, 7}, SlotSize{1, 800, 600, 31, 15},
                      // Off 4:3 the slots are those of the largest 4:3 picture
                      // that fits: glyphs of the same shape on any screen.
                      SlotSize{0, 1920, 1080, 42, 28}, SlotSize{2, 1920, 1080, 42, 21},
                      SlotSize{0, 1280, 1024, 37, 25}, SlotSize{4, 3840, 2160, 163, 78}));

TEST(SlotTextSize, EverySlotGrowsWithTheTextSize) {
    // The console's fixed 14 x 7 too: 150% is 21 x 10.
    EXPECT_EQ(FontSet::tableHeight(3, 1024, 768, 150), 21);
    // Fractions are dropped, not rounded: 7 * 1.5 = 10.5 gives 10.
    EXPECT_EQ(FontSet::tableWidth(3, 1024, 768, 150), 10);
    // From 1080 lines on the console's grows with the picture as well.
    EXPECT_EQ(FontSet::tableHeight(3, 1920, 1080, 125), 17);
    // In these wide windows slot 3 scales with the height over 1080: 14 * 1440 / 1080 = 18.7 gives
    // 18, and 2160 lines double it to 28. The text size multiplies that before the fraction goes,
    // so the width at 125% is 7 * 2 * 1.25 = 17.5, cut to 17.
    EXPECT_EQ(FontSet::tableHeight(3, 2560, 1440, 100), 18);
    EXPECT_EQ(FontSet::tableHeight(3, 3840, 2160, 100), 28);
    EXPECT_EQ(FontSet::tableWidth(3, 3840, 2160, 125), 17);
    EXPECT_EQ(FontSet::tableHeight(3, 3840, 2160, 200), 56);
    EXPECT_EQ(FontSet::tableHeight(0, 1024, 768, 200), 60);
    EXPECT_EQ(FontSet::tableHeight(2, 1920, 1080, 125), 52);
    // Leaving out the last argument must mean 100%, in every slot.
    for (int slot = 0; slot < FontSet::maxSlots; ++slot)
        EXPECT_EQ(FontSet::tableHeight(slot, 1024, 768, 100),
                  FontSet::tableHeight(slot, 1024, 768));
}

// The heights are those the table above gives for 1024 x 768. The slot count is asserted first
// because the loop indexes six slots.
TEST_F(FontTest, SixSlotsBuiltWithTheirOwnLists) {
    ASSERT_EQ(fontSet.slotCount, 6);
    const int heights[6] = {30, 39, 30, 14, 58, 19};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fontSet.slots[i].id, i);
        EXPECT_EQ(fontSet.slots[i].height, heights[i]);
        EXPECT_NE(fontSet.slots[i].font, nullptr) << "face of slot " << i;
        // A character's display list is listBase plus its code, so two slots with the same base
        // would draw each other's glyphs.
        EXPECT_TRUE(glIsList(fontSet.slots[i].listBase + 'A'));
        if (i > 0) {
            EXPECT_NE(fontSet.slots[i].listBase, fontSet.slots[i - 1].listBase);
        }
    }
    EXPECT_STREQ(FontSet::tableFace(0), "Times New Roman");
    EXPECT_STREQ(FontSet::tableFace(3), "Arial");
}

TEST_F(FontTest, MeasuredExtentGrowsWithTheText) {
    for (int slot = 0; slot < 6; ++slot) {
        TextSize empty = fontSet.measure("", slot);
        TextSize one = fontSet.measure("i", slot);
        TextSize two = fontSet.measure("ii", slot);
        TextSize wide = fontSet.measure("WWWW", slot);
        EXPECT_EQ(empty.width, 0);
        EXPECT_GT(one.width, 0);
        // A width is the plain sum of the advances, without kerning, so doubling the text doubles
        // it exactly. The W check then shows that glyphs keep their own widths and do not fill
        // equal cells.
        EXPECT_EQ(two.width, 2 * one.width);
        EXPECT_GT(wide.width, 4 * one.width);
        EXPECT_EQ(wide.height, fontSet.slots[slot].height) << "the cell height";
    }
    EXPECT_GT(fontSet.measure("Score", 1).width, fontSet.measure("Score", 3).width);
}

// The faces are proportional, so the requested width can hold only as an average. For slot 0, with
// a width of 20, the mean advance of the 52 letters must lie between 15 and 27.
TEST_F(FontTest, AverageAdvanceIsNearTheRequestedWidth) {
    const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const double n = (double)strlen(alphabet);
    for (int slot = 0; slot < 6; ++slot) {
        double mean = fontSet.measure(alphabet, slot).width / n;
        double want = fontSet.slots[slot].width;
        EXPECT_GT(mean, 0.75 * want) << "slot " << slot;
        EXPECT_LT(mean, 1.35 * want) << "slot " << slot;
    }
}

struct PlaceCase {
    int x, y, slot;
    float r, g, b;
};

class Placement : public FontTest, public ::testing::WithParamInterface<PlaceCase> {};

// Capital letters sit on the baseline at the raster point, one pixel left of
// x and one row below the cell; they reach up into the cell.
TEST_P(Placement, TextLandsOnTheRasterPointInTheCurrentColour) {
    const PlaceCase& c = GetParam();
    const char* text = "HEH";
    glColor3f(c.r, c.g, c.b);
    fontSet.print(c.x, c.y, c.slot, "%s", text);
    Image img = frame();
    Box box = boxOf(img, lit);
    ASSERT_FALSE(box.empty());
    int h = fontSet.slots[c.slot].height;
    int x = c.x, y = c.y;
    // The point (0, 0) asks for centred text, so the expected origin is worked out here: half the
    // character count in whole characters, 3 / 2 = 1, times half the cell height. With slot 4's
    // height of 58, x and y each lie 29 before the middle. Both coordinates must be zero for this;
    // the case (0, 300) stays at the left edge.
    if (x == 0 && y == 0) {
        x = W / 2 - (3 / 2) * (h / 2);
        y = H / 2 - h / 2;
    }
    EXPECT_GE(box.left, x - 1);
    // The first stem may start a little inside its advance, here by up to a quarter of the cell
    // height.
    EXPECT_LE(box.left, x - 1 + h / 4);
    EXPECT_LE(box.right, x - 1 + fontSet.measure(text, c.slot).width);
    EXPECT_EQ(box.bottom, y + h) << "baseline row";
    EXPECT_GE(box.top, y);
    EXPECT_LE(box.top, y + h / 2) << "capitals fill most of the cell";

    // Fully covered pixels have exactly the colour; the edges are blended.
    int full = img.count(box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1,
                         [&](int r, int g, int b) {
                             // Adding 0.5 makes the cast round to the nearest value. The cases use
                             // components of 0 and 1, so the match is on exactly 0 or 255.
                             return r == (int)(c.r * 255 + 0.5f) && g == (int)(c.g * 255 + 0.5f) &&
                                    b == (int)(c.b * 255 + 0.5f);
                         });
    EXPECT_GT(full, h);
    // Blending over black can dim the text's colour but cannot add a channel it lacks. In the red
    // case a pixel with any green or blue is foreign.
    Box foreign = boxOf(img, [&](int r, int g, int b) {
        return (c.r == 0 && r > 0) || (c.g == 0 && g > 0) || (c.b == 0 && b > 0);
    });
    EXPECT_TRUE(foreign.empty()) << "no other colour";
}

INSTANTIATE_TEST_SUITE_P(Points, Placement,
                         ::testing::Values(PlaceCase{100, 200, 3, 1, 0, 0},
                                           PlaceCase{500, 40, 1, 0, 1, 0},
                                           PlaceCase{300, 700, 5, 1, 1, 0},
                                           PlaceCase{0, 0, 4, 0, 0, 1},     // centred
                                           PlaceCase{0, 300, 2, 1, 0, 1})); // left edge

TEST_F(FontTest, EdgesAreAntiAliased) {
    glColor3f(1, 1, 1);
    fontSet.print(50, 50, 3, "%s", "Korvane console 0123 wave");
    Image img = frame();
    // The bounds leave out pixels that are nearly black or nearly white, so what is counted are
    // real steps of an edge. The area starts ten pixels left of and above the text's point.
    int partial = img.count(
        40, 40, 400, 40, [](int r, int g, int b) { return r == g && g == b && r > 20 && r < 235; });
    int full = img.count(40, 40, 400, 40, [](int r, int, int) { return r == 255; });
    EXPECT_GT(partial, 20);
    EXPECT_GT(full, 50);
}

// Draws the text alone on a cleared window and counts the pixels that are not black. The count
// does not depend on where a glyph lands, so counts of separate strings can be compared or added,
// provided the text stays inside the window and its glyphs do not overlap.
int litPixels(const std::string& text, int slot = 3) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fontSet.printText(20, 300, slot, text.c_str());
    Image img = sharedGLContext().readBack();
    return img.count(0, 0, img.width, img.height,
                     [](int r, int g, int b) { return r + g + b > 0; });
}

// Text is UTF-8: every code point up to 255 and past it has its glyph, and
// a byte that is no UTF-8 draws as the box, whatever it meant in a code page.
TEST_F(FontTest, CodePointsHaveGlyphsAndStrayBytesDrawTheBox) {
    // The byte 0xFF cannot occur in UTF-8, so its count serves as the box's reference below. Each
    // bad byte gives a box of its own, hence three times the count for three bytes.
    const int box = litPixels("\xff");
    EXPECT_GT(box, 0);
    EXPECT_EQ(litPixels("\xff\xff\xff"), 3 * box);
    // 0x80 is a continuation byte, and here no lead byte stands before it.
    EXPECT_EQ(litPixels("\x80"), box) << "the euro sign of Windows-1252 is a stray byte here";
    EXPECT_NE(litPixels("\xc3\xbf"), box);     // U+00FF y diaeresis
    EXPECT_GT(litPixels("\xc3\xbe"), 0);       // thorn
    EXPECT_GT(litPixels("\xc3\xa9"), 0);       // e acute
    EXPECT_NE(litPixels("\xe2\x82\xac"), box); // the euro sign itself
    EXPECT_EQ(litPixels(""), 0);
    // The box takes room: the glyph after it lands beside it.
    EXPECT_EQ(litPixels("\xffH"), box + litPixels("H"));
    EXPECT_GT(fontSet.measure("\xff", 3).width, 0);
    EXPECT_EQ(fontSet.measure("\xffH", 3).width,
              fontSet.measure("\xff", 3).width + fontSet.measure("H", 3).width);
}

// Control characters are empty: no box, no room taken, in every slot.
TEST_F(FontTest, ControlCharactersDrawNothingAndTakeNoRoom) {
    // Code 0 is left out because it would end the C string; 127 lies apart from the others and is
    // added after the loop.
    std::string controls;
    for (int c = 1; c <= 31; ++c)
        controls += (char)c;
    controls += '\x7f';
    for (int slot = 0; slot < FontSet::maxSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(litPixels(controls, slot), 0);
        EXPECT_EQ(fontSet.measure(controls.c_str(), slot).width, 0);
        // Between two letters an unwanted advance would move the B, which the widths compared next
        // would reveal.
        EXPECT_EQ(litPixels("A" + controls + "B", slot), litPixels("AB", slot));
        EXPECT_EQ(fontSet.measure(("A" + controls + "B").c_str(), slot).width,
                  fontSet.measure("AB", slot).width);
    }
    // Their neighbours keep their glyphs.
    EXPECT_GT(litPixels(" !~\x80", 3), 0);
    // A space lights no pixel but takes room, unlike the control characters.
    EXPECT_GT(fontSet.measure(" ", 3).width, 0);
}

TEST_F(FontTest, FormattedTextIsCutAt255Characters) {
    // Control characters draw nothing and do not move, so only the visible tail counts.
    std::string filler(250, '\x01');
    glClear(GL_COLOR_BUFFER_BIT);
    // The 250 fillers and ten letters make 260 characters. The cut at 255 leaves five letters, so
    // the expected count is that of five.
    int five = litPixels("HHHHH");
    int six = litPixels("HHHHHH");
    // If five and six letters lit equally many pixels, a cut one character too late would go
    // unnoticed.
    ASSERT_NE(five, six);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fontSet.print(20, 300, 3, "%s%s", filler.c_str(), "HHHHHHHHHH");
    Image img = frame();
    EXPECT_EQ(img.count(0, 0, W, H, [](int r, int g, int b) { return r + g + b > 0; }), five);
}

TEST_F(FontTest, PercentSignsInPlainTextAreDrawnAsTheyStand) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    // The text goes in as an argument, so its percent signs must not be read as a format a second
    // time.
    fontSet.print(20, 300, 3, "%s", "100% %d");
    Image viaFormat = frame();
    int formatted = viaFormat.count(0, 0, W, H, [](int r, int g, int b) { return r + g + b > 0; });
    EXPECT_EQ(formatted, litPixels("100% %d"));
    // The two strings must differ in their counts, or the comparison above could not tell a drawn
    // %d from one replaced by 0.
    EXPECT_NE(litPixels("100% %d"), litPixels("100% 0"));
}

TEST_F(FontTest, NullFormatPrintsNothing) {
    glColor3f(1, 1, 1);
    // Null is accepted both as a format and as plain text. Nothing is cleared in this test, so it
    // relies on starting from a black frame.
    fontSet.print(20, 300, 3, nullptr);
    fontSet.printText(20, 300, 3, nullptr);
    Image img = frame();
    EXPECT_EQ(img.count(0, 0, W, H, [](int r, int g, int b) { return r + g + b > 0; }), 0);
}

// The GL state that drawing text could disturb, read back in one go so that two moments can be
// compared. The stack depths reveal a push without its pop even when the matrices on top are
// equal.
struct GLSnapshot {
    GLint listBase, viewport[4], matrixMode, unpackAlignment;
    GLboolean blend, texture, depth, alphaTest;
    GLint blendSrc, blendDst;
    GLfloat colour[4], redBias, alphaScale;
    GLdouble projection[16], modelview[16];
    GLint projectionDepth, modelviewDepth, attribDepth;

    static GLSnapshot take() {
        GLSnapshot s{};
        glGetIntegerv(GL_LIST_BASE, &s.listBase);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
        s.blend = glIsEnabled(GL_BLEND);
        s.texture = glIsEnabled(GL_TEXTURE_2D);
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        glGetFloatv(GL_RED_BIAS, &s.redBias);
        glGetFloatv(GL_ALPHA_SCALE, &s.alphaScale);
        glGetDoublev(GL_PROJECTION_MATRIX, s.projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, s.modelview);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &s.attribDepth);
        return s;
    }
};

// Floats are compared exactly on purpose: state that was saved and restored, or never touched,
// comes back bit for bit. Separate expectations name each value that changed.
void expectSame(const GLSnapshot& a, const GLSnapshot& b) {
    EXPECT_EQ(a.listBase, b.listBase);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.viewport[i], b.viewport[i]);
    EXPECT_EQ(a.matrixMode, b.matrixMode);
    EXPECT_EQ(a.unpackAlignment, b.unpackAlignment);
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.alphaTest, b.alphaTest);
    EXPECT_EQ(a.blendSrc, b.blendSrc);
    EXPECT_EQ(a.blendDst, b.blendDst);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.colour[i], b.colour[i]);
    EXPECT_EQ(a.redBias, b.redBias);
    EXPECT_EQ(a.alphaScale, b.alphaScale);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.projection[i], b.projection[i]);
        EXPECT_EQ(a.modelview[i], b.modelview[i]);
    }
    EXPECT_EQ(a.projectionDepth, b.projectionDepth);
    EXPECT_EQ(a.modelviewDepth, b.modelviewDepth);
    EXPECT_EQ(a.attribDepth, b.attribDepth);
}

// The parameter says whether the caller has blending on, since print must hand back either
// setting.
class StateCase : public FontTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StateCase, PrintLeavesTheGLStateAsFound) {
    const bool blending = GetParam();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, -5);
    glViewport(0, 0, W, H);
    // An unusual list base makes a reset to the default 0 show up as a change. The matrices, the
    // blend function and the colour are set to uncommon values to the same end.
    glListBase(17);
    if (blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.001f);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    GLSnapshot before = GLSnapshot::take();
    fontSet.print(10, 10, 1, "%s %d", "state", 42);
    // The centred case is drawn as well, so its handling of the origin is covered by the same
    // comparison.
    fontSet.print(0, 0, 4, "%s", "centre");
    GLSnapshot after = GLSnapshot::take();
    expectSame(before, after);
    // GL keeps an error until it is asked for, so this also covers the set-up and both snapshots.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glListBase(0);
}

INSTANTIATE_TEST_SUITE_P(Blending, StateCase, ::testing::Bool());

TEST_F(FontTest, ColourAlphaCountsOnlyWhenTheCallerBlends) {
    glColor4f(1, 1, 1, 0.5f);
    fontSet.print(100, 100, 1, "%s", "H");
    Image solid = frame();
    // Without this clear the half-transparent H would blend over the white one already there and
    // stay white.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    fontSet.print(100, 100, 1, "%s", "H");
    glDisable(GL_BLEND);
    Image blended = frame();
    Box a = boxOf(solid, lit);
    Box b = boxOf(blended, lit);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_GT(solid.count(a.left, a.top, 40, 40, [](int r, int, int) { return r == 255; }), 20);
    // Alpha 0.5 over black gives about 255 * 0.5 = 128. No pixel may exceed 140, and a fair number
    // must exceed 110; the solid H reaches the full 255.
    EXPECT_EQ(blended.count(b.left, b.top, 40, 40, [](int r, int, int) { return r > 140; }), 0);
    EXPECT_GT(blended.count(b.left, b.top, 40, 40, [](int r, int, int) { return r > 110; }), 20);
}

TEST_F(FontTest, DeleteListsFreesEveryList) {
    FontSet own;
    // A set of its own, so that deleting its lists leaves the fixture's fontSet whole for the
    // tests that follow.
    own.init(W, H);
    own.addFont("Arial", 0, 14, 7);
    own.addFont("Times New Roman", 1, 20, 10);
    ASSERT_EQ(own.slotCount, 2);
    // The bases are copied before the deletion, so the old list numbers can still be queried
    // whatever the slots hold afterwards.
    GLuint base0 = own.slots[0].listBase, base1 = own.slots[1].listBase;
    ASSERT_TRUE(glIsList(base0 + 'a'));
    ASSERT_TRUE(glIsList(base1 + 255));
    own.deleteLists();
    EXPECT_FALSE(glIsList(base0 + 'a'));
    EXPECT_FALSE(glIsList(base1 + 255));
    EXPECT_TRUE(glIsList(fontSet.slots[0].listBase + 'a')) << "other sets keep theirs";
    // Measuring needs no lists.
    EXPECT_GT(own.measure("abc", 0).width, 0);
}

TEST_F(FontTest, FaceNamesResolveToBoldMetricCompatibleFaces) {
    // These assertions end the test on a missing face, before the lines below would read through a
    // null pointer.
    ASSERT_NE(fontSet.slots[0].font, nullptr);
    ASSERT_NE(fontSet.slots[3].font, nullptr);
    EXPECT_STREQ(fontSet.slots[0].font->family_name, "Liberation Serif");
    EXPECT_STREQ(fontSet.slots[3].font->family_name, "Liberation Sans");
    EXPECT_TRUE(fontSet.slots[0].font->style_flags & FT_STYLE_FLAG_BOLD);
    EXPECT_TRUE(fontSet.slots[3].font->style_flags & FT_STYLE_FLAG_BOLD);
}

} // namespace

namespace {

// Text reaching into the window from above or below is drawn; only text a
// whole cell clear of it may be left out.
TEST_F(FontTest, TextAtTheWindowEdgesIsDrawn) {
    // With h = 39 the first case puts the cell's top at -35, leaving four of its rows in the
    // window, and the second lets it reach five rows past the bottom. The last two lie two whole
    // cells clear of the window, so nothing may show.
    const int h = fontSet.slots[1].height;
    struct Edge {
        int y;
        bool visible;
    } edges[] = {{-h + 4, true}, {H - h + 5, true}, {-3 * h, false}, {H + 2 * h, false}};
    for (const Edge& e : edges) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        // The ring on the last letter reaches high and the tails of g, j, p, q and y hang below
        // the baseline, so the text has ink at both extremes.
        fontSet.print(40, e.y, 1, "%s", "HgjpqyÅ");
        Box b = boxOf(frame(), lit);
        EXPECT_EQ(!b.empty(), e.visible) << "y " << e.y;
    }
}

} // namespace
