// SPDX-License-Identifier: GPL-2.0-or-later
// Glyphs past the first 256 code points: made the first time they are met,
// kept after that, drawn from the glyph texture with the very pixels of
// their pixel images, measured as they are drawn; what the face lacks is the
// box.
#include <cstring>
#include <string>

#include "core/Utf8.h"
#include "support/FontFixture.h"

namespace {

std::string utf8(std::initializer_list<uint32_t> codePoints) {
    std::string s;
    for (uint32_t cp : codePoints) {
        char bytes[utf8MaxBytes];
        s.append(bytes, (size_t)encodeUtf8(cp, bytes));
    }
    return s;
}

int litCount(const std::string& text, int slot, int x = 20, int y = 300) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fontSet.printText(x, y, slot, text.c_str());
    Image img = sharedGLContext().readBack();
    return img.count(0, 0, img.width, img.height,
                     [](int r, int g, int b) { return r + g + b > 0; });
}

// Pixels that differ between the glyph texture and the pixel images.
int differing(const std::string& text, int slot, int x, int y) {
    Image images[2];
    for (int way = 0; way < 2; ++way) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(0.9f, 0.7f, 0.3f, 0.8f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        fontSet.pixelImages = way == 0;
        fontSet.printText(x, y, slot, text.c_str());
        fontSet.pixelImages = false;
        glDisable(GL_BLEND);
        images[way] = sharedGLContext().readBack();
    }
    int n = 0;
    for (size_t i = 0; i < images[0].rgb.size(); i += 3)
        if (std::memcmp(&images[0].rgb[i], &images[1].rgb[i], 3) != 0) ++n;
    return n;
}

// The leftmost lit column.
int leftEdge(const std::string& text, int slot, int x, int y) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fontSet.printText(x, y, slot, text.c_str());
    const Image img = sharedGLContext().readBack();
    int left = img.width;
    for (int y0 = 0; y0 < img.height; ++y0)
        for (int x0 = 0; x0 < left; ++x0) {
            const Rgb p = img.at(x0, y0);
            if (p.r + p.g + p.b > 0) left = x0;
        }
    return left;
}

const std::string greek = utf8({0x3A9, 0x3BC, 0x3AD, 0x3B3, 0x3B1});           // Ωμέγα
const std::string cyrillic = utf8({0x416, 0x451, 0x43B, 0x443, 0x434, 0x44C}); // Жёлудь
const std::string latin = utf8({'Z', 'o', 0x142, 0xF3, 0x17A, 0x107});         // Zołóźć
const std::string grinning = utf8({0x1F600});

} // namespace

TEST_F(FontTest, LettersOfOtherScriptsAreDrawnAndKept) {
    for (int slot = 0; slot < fontSet.slotCount; ++slot) {
        SCOPED_TRACE(slot);
        for (const std::string* text : {&greek, &cyrillic, &latin}) {
            const int first = litCount(*text, slot);
            EXPECT_GT(first, 0);
            const int kept = fontSet.slots[slot].keptCount;
            EXPECT_EQ(litCount(*text, slot), first) << "the same pixels once kept";
            EXPECT_EQ(fontSet.slots[slot].keptCount, kept) << "nothing made twice";
        }
        // Each letter its own glyph: Omega is no box and no other letter.
        const std::string omega = utf8({0x3A9}), zhe = utf8({0x416});
        EXPECT_NE(litCount(omega, slot), litCount("\xff", slot));
        EXPECT_NE(litCount(omega, slot), litCount(zhe, slot));
    }
}

TEST_F(FontTest, WhatTheFaceLacksIsTheBoxAndTakesItsRoom) {
    for (int slot = 0; slot < fontSet.slotCount; ++slot) {
        SCOPED_TRACE(slot);
        const int box = litCount("\xff", slot);
        ASSERT_GT(box, 0) << "the box is seen";
        EXPECT_EQ(litCount(grinning, slot), box);
        EXPECT_EQ(litCount(utf8({0x301}), slot), box) << "a combining accent this face has not";
        EXPECT_EQ(fontSet.measure(grinning.c_str(), slot).width,
                  fontSet.measure("\xff", slot).width);
        EXPECT_FALSE(fontSet.canDraw(0x1F600, slot));
        EXPECT_TRUE(fontSet.canDraw(0x416, slot));
    }
}

TEST_F(FontTest, KeptGlyphsMatchTheirPixelImages) {
    // Made by drawing through the texture first, and through the lists first.
    const std::string line = greek + " " + cyrillic + " " + latin + " " + grinning + "\xff" +
                             utf8({0x20AC, 0x2122, 0x201C, 0x201D});
    for (int slot = 0; slot < fontSet.slotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(differing(line, slot, 30, 200), 0);
    }
    const std::string fresh = utf8({0x490, 0x491, 0x1E80, 0x1E81}); // drawn first as images
    glClear(GL_COLOR_BUFFER_BIT);
    fontSet.pixelImages = true;
    fontSet.printText(30, 400, 2, fresh.c_str());
    fontSet.pixelImages = false;
    EXPECT_EQ(differing(fresh, 2, 30, 400), 0);
}

TEST_F(FontTest, MeasuringCountsTheGlyphsThatAreDrawn) {
    for (int slot = 0; slot < fontSet.slotCount; ++slot) {
        SCOPED_TRACE(slot);
        // Measured before it was ever drawn, and after.
        const std::string word = utf8({0x3C8, 0x3C7, 0x3AE});
        const int before = fontSet.measure(word.c_str(), slot).width;
        litCount(word, slot);
        EXPECT_EQ(fontSet.measure(word.c_str(), slot).width, before);
        int sum = 0;
        for (uint32_t cp : {0x3C8u, 0x3C7u, 0x3AEu})
            sum += fontSet.measure(utf8({cp}).c_str(), slot).width;
        EXPECT_EQ(before, sum);
        // The next glyph lands where the measured width says: the line drawn
        // whole is the word and the bar drawn apart at that width.
        const std::string withBar = word + "|";
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        fontSet.printText(100, 300, slot, withBar.c_str());
        const Image whole = frame();
        glClear(GL_COLOR_BUFFER_BIT);
        fontSet.printText(100, 300, slot, word.c_str());
        fontSet.printText(100 + before, 300, slot, "|");
        const Image apart = frame();
        EXPECT_EQ(whole.rgb, apart.rgb);
    }
}

TEST_F(FontTest, TextIsCutAt255CharactersNotBytes) {
    // Controls draw nothing: only the visible tail counts.
    const std::string filler(250, '\x01');
    const std::string zhe = utf8({0x416});
    std::string five, ten;
    for (int i = 0; i < 5; ++i)
        five += zhe;
    ten = five + five;
    EXPECT_EQ(litCount(filler + ten, 3), litCount(five, 3));
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    fontSet.print(20, 300, 3, "%s%s", filler.c_str(), ten.c_str());
    Image img = frame();
    EXPECT_EQ(img.count(0, 0, W, H, [](int r, int g, int b) { return r + g + b > 0; }),
              litCount(five, 3));
    EXPECT_EQ(fontSet.measure((filler + ten).c_str(), 3).width,
              fontSet.measure(five.c_str(), 3).width);
}

TEST_F(FontTest, CentringCountsCharactersNotBytes) {
    // Ten two-byte letters are centred as ten characters, like ten ASCII ones.
    std::string zhe;
    for (int i = 0; i < 10; ++i)
        zhe += utf8({0x416});
    const int h = fontSet.slots[0].height;
    const int x = W / 2 - (10 / 2) * (h / 2);
    EXPECT_EQ(leftEdge(zhe, 0, 0, 0), leftEdge(zhe, 0, x, H / 2 - h / 2));
}

TEST_F(FontTest, ManyNewGlyphsGrowTheTextureAndKeepTheOldOnes) {
    // Slot 4 has the largest glyphs: every Cyrillic, Greek and Latin
    // Extended-A letter of the face fills its texture past its first size.
    FontSlot& s = fontSet.slots[4];
    const int startHeight = s.textureHeight;
    const std::string early = utf8({0x416, 0x3A9, 0x142});
    litCount(early, 4);
    std::string line;
    int lines = 0;
    for (uint32_t cp = 0x100; cp < 0x2200; ++cp) {
        if (!fontSet.canDraw(cp, 4)) continue;
        line += utf8({cp});
        if (utf8Length(line.c_str()) == 12) {
            litCount(line, 4, 10, 100 + 70 * (lines++ % 8));
            line.clear();
        }
    }
    EXPECT_GT(s.keptCount, 300) << "shelf at " << s.shelfY;
    EXPECT_GT(s.textureHeight, startHeight);
    EXPECT_EQ(differing(early, 4, 40, 300), 0) << "the first kept glyphs moved with the texture";
    EXPECT_EQ(differing(utf8({0x45F, 0x3CE, 0x17E}), 4, 40, 500), 0);
}

TEST_F(FontTest, CharactersTheFaceLacksNeverCrowdOutTheOnesItHas) {
    // Thousands of characters the face has not (a file of CJK), measured and
    // drawn: a letter met for the first time afterwards is still its glyph.
    FontSlot& s = fontSet.slots[1];
    for (uint32_t cp = 0x4E00; cp < 0x4E00 + 5000; cp += 50) {
        std::string line;
        for (uint32_t k = 0; k < 50; ++k)
            line += utf8({cp + k});
        fontSet.measure(line.c_str(), 1);
        litCount(line, 1);
    }
    EXPECT_LE(s.keptMissing, FontSlot::keptCapacity / 2);
    const int box = litCount("\xff", 1);
    const std::string lje = utf8({0x459}), nje = utf8({0x45A});
    EXPECT_NE(litCount(lje, 1), box);
    EXPECT_NE(litCount(nje, 1), box);
    EXPECT_EQ(differing(lje + nje + utf8({0x4E00, 0x9FFF}), 1, 40, 300), 0);
    EXPECT_TRUE(fontSet.canDraw(0x45B, 1));
    EXPECT_FALSE(fontSet.canDraw(0x9FFE, 1));
}
