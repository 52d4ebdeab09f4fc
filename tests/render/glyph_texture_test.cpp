// SPDX-License-Identifier: GPL-2.0-or-later
// Text from the glyph textures gives the very pixels of the glyphs' pixel
// images: every slot, every character code, colours with and without the
// caller's blending, over a picture, behind and in front of depth, partly off
// the window and outside a smaller viewport.
#include <cstring>
#include <string>

#include "core/Utf8.h"
#include "support/FontFixture.h"

namespace {

// A picture under the text: a colour ramp, and depth 0.3 over the right half
// (in front of the text's raster depth, 0.5) and 0.7 elsewhere.
void background() {
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClearDepth(0.7);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glBegin(GL_QUADS);
    glColor3f(0.9f, 0.1f, 0.4f);
    glVertex3f(-1, -1, 0.4f); // window depth 0.7
    glColor3f(0.2f, 0.8f, 0.1f);
    glVertex3f(0, -1, 0.4f);
    glVertex3f(0, 1, 0.4f);
    glColor3f(0.5f, 0.5f, 0.9f);
    glVertex3f(-1, 1, 0.4f);
    glColor3f(0.3f, 0.3f, 0.3f);
    glVertex3f(0, -1, -0.4f); // window depth 0.3
    glVertex3f(1, -1, -0.4f);
    glVertex3f(1, 1, -0.4f);
    glVertex3f(0, 1, -0.4f);
    glEnd();
    glDepthFunc(GL_LEQUAL);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

struct Pass {
    const char* name;
    bool blend, depth, alphaTest, texture;
    float colour[4];
};

const Pass passes[] = {
    {"plain white", false, false, false, false, {1, 1, 1, 1}},
    {"colour, caller blends", true, false, false, false, {0.9f, 0.6f, 0.2f, 0.45f}},
    {"colour, not blending, alpha ignored", false, false, true, false, {0.3f, 1, 0.7f, 0.2f}},
    {"depth test against the picture", true, true, true, true, {1, 0.25f, 0.25f, 0.8f}},
};

// Draws the same lines both ways and returns the differing pixels.
int differingPixels(const Pass& p, int slot, const std::string& text, int x, int y) {
    Image images[2];
    for (int way = 0; way < 2; ++way) {
        background();
        if (p.blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (p.depth)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        if (p.alphaTest) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.001f);
        }
        if (p.texture) glEnable(GL_TEXTURE_2D);
        glColor4fv(p.colour);
        fontSet.pixelImages = way == 0;
        fontSet.printText(x, y, slot, text.c_str());
        fontSet.pixelImages = false;
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        images[way] = sharedGLContext().readBack();
    }
    int differing = 0;
    for (size_t i = 0; i < images[0].rgb.size(); i += 3)
        if (std::memcmp(&images[0].rgb[i], &images[1].rgb[i], 3) != 0) ++differing;
    return differing;
}

} // namespace

TEST_F(FontTest, EverySlotHasAGlyphTexture) {
    for (int slot = 0; slot < fontSet.slotCount; ++slot)
        EXPECT_NE(fontSet.slots[slot].glyphTexture, 0u) << slot;
}

TEST_F(FontTest, GlyphTextureTextMatchesThePixelImagesExactly) {
    // Every code point from 1 to 255 as UTF-8, a line of each third, in
    // every slot; a stray byte (the box) ends the last.
    std::string codes[3];
    for (int c = 1; c < 256; ++c) {
        char bytes[utf8MaxBytes];
        codes[(c - 1) * 3 / 255].append(bytes, (size_t)encodeUtf8((uint32_t)c, bytes));
    }
    codes[2] += "\xff";
    for (const Pass& p : passes)
        for (int slot = 0; slot < fontSet.slotCount; ++slot)
            for (int line = 0; line < 3; ++line) {
                SCOPED_TRACE(std::string(p.name) + ", slot " + std::to_string(slot) + ", line " +
                             std::to_string(line));
                const std::string text =
                    codes[line].substr(0, utf8Prefix(codes[line].c_str(), slot == 3 ? 254 : 60));
                EXPECT_EQ(differingPixels(p, slot, text, 24 + 7 * line, 100 + 140 * line), 0);
            }
}

TEST_F(FontTest, GlyphTextureTextMatchesAtTheEdgesAndOutsideTheViewport) {
    const Pass& p = passes[1];
    const char* text = "Your score: 1234 Level:401. Balls Left:1336 >Excelent";
    // Across the left, top, right and bottom edges, and centred.
    const int points[][2] = {{-30, 300}, {200, -12}, {900, 400}, {300, H - 20}, {0, 0}};
    for (const auto& xy : points)
        for (int slot : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(xy[0]) + "," + std::to_string(xy[1]) + " slot " +
                         std::to_string(slot));
            EXPECT_EQ(differingPixels(p, slot, text, xy[0], xy[1]), 0);
        }
    // A viewport over the lower left quarter: the text above it still lands.
    glViewport(0, 0, W / 2, H / 2);
    EXPECT_EQ(differingPixels(p, 2, text, 40, 60), 0);
    glViewport(0, 0, W, H);
}
