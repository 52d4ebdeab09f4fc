// SPDX-License-Identifier: GPL-2.0-or-later
// Bitmap fonts: the system finds the face (fontconfig, or the Windows fonts
// folder), FreeType renders bold anti-aliased glyphs at the cell size, and
// every glyph becomes one display list.
//
// A list draws its glyph's coverage with glDrawPixels (GL_ALPHA) between two
// blank glBitmap calls that move the raster position to the glyph's corner
// and on to the next pen position. The same coverage also goes into one
// alpha texture per font, and a string prints as one run of quads from it:
// a glDrawPixels per glyph costs the driver a texture of its own each time.
// Either way the text takes the current raster colour, the coverage becomes
// alpha, and blending lays the edges over the frame.
#include "render/FontSet.h"

#include "core/platform/System.h"
#include "core/Utf8.h"
#include "render/FlatMatrices.h"

#include "core/platform/OpenGL.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

FontSet fontSet;

namespace {

FT_Library library = nullptr;

bool openLibrary() {
    if (library == nullptr && FT_Init_FreeType(&library) != 0) library = nullptr;
    return library != nullptr;
}

// A bold face for the family name (or the system's nearest), or null.
FT_Face openFace(const char* family) {
    if (!openLibrary()) return nullptr;
    int index = 0;
    const std::string file = platform::fontFile(family, index);
    FT_Face face = nullptr;
    if (file.empty() || FT_New_Face(library, file.c_str(), index, &face) != 0) face = nullptr;
    return face;
}

// Sizes the face like a Windows font of this cell height and average width:
// the cell is winAscent + winDescent, the average width is xAvgCharWidth.
void sizeFace(FT_Face face, int height, int width, int& ascent) {
    double units = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
    double cellUnits = (double)face->ascender - (double)face->descender;
    double ascentUnits = face->ascender;
    double averageUnits = 0.0;
    if (auto* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            cellUnits = (double)os2->usWinAscent + (double)os2->usWinDescent;
            ascentUnits = os2->usWinAscent;
        }
        averageUnits = os2->xAvgCharWidth;
    }
    if (cellUnits <= 0.0) cellUnits = units;
    double emY = height * units / cellUnits;
    double emX = (width > 0 && averageUnits > 0.0) ? width * units / averageUnits : emY;
    if (emY < 1.0) emY = 1.0;
    if (emX < 1.0) emX = 1.0;
    FT_Set_Char_Size(face, (FT_F26Dot6)std::lround(emX * 64.0), (FT_F26Dot6)std::lround(emY * 64.0),
                     72, 72);
    ascent = (int)std::lround(ascentUnits * emY / cellUnits);
}

// Moves the raster position without drawing. A 1 x 1 bitmap with its bit
// clear, since some drivers do not record an empty bitmap in a display list.
void moveRaster(float dx, float dy) {
    static const GLubyte clear = 0;
    glBitmap(1, 1, 0.0f, 0.0f, dx, dy, &clear);
}

// One rendered glyph as the glyph texture takes it: coverage rows bottom
// first, the offset of its lower left corner from the pen, its place in the
// texture.
struct GlyphImage {
    int width = 0, height = 0, left = 0, bottom = 0, advance = 0;
    int atlasX = 0, atlasY = 0;
    std::vector<unsigned char> rows;
};

constexpr FT_Int32 loadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;

// The pen advance of a loaded glyph in whole pixels.
int advanceOf(FT_GlyphSlot g) {
    return (int)((g->advance.x + 32) >> 6);
}

// Renders glyph `index` into `image` (coverage rows bottom first); false
// when FreeType cannot.
bool renderGlyph(FT_Face face, FT_UInt index, GlyphImage& image) {
    image = GlyphImage{};
    if (FT_Load_Glyph(face, index, loadFlags) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    FT_GlyphSlot g = face->glyph;
    image.advance = advanceOf(g);
    const FT_Bitmap& b = g->bitmap;
    const int w = (int)b.width, h = (int)b.rows;
    if (w > 0 && h > 0 && b.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // GL wants the bottom row first.
        image.rows.resize((size_t)w * (size_t)h);
        for (int r = 0; r < h; ++r)
            memcpy(&image.rows[(size_t)(h - 1 - r) * (size_t)w], b.buffer + (long)r * b.pitch,
                   (size_t)w);
        image.width = w;
        image.height = h;
        image.left = g->bitmap_left;
        image.bottom = g->bitmap_top - h;
    }
    return true;
}

// The box drawn for a character the face lacks: an outline as high as a
// capital, so a name or line shows that something stands there.
void placeholderImage(int ascent, int cellHeight, GlyphImage& image) {
    image = GlyphImage{};
    const int h = std::max(4, (int)std::lround(ascent * 0.72));
    const int w = std::max(3, (int)std::lround(h * 0.62));
    const int line = std::max(1, (cellHeight + 12) / 24);
    const int gap = std::max(1, w / 6);
    image.width = w;
    image.height = h;
    image.left = gap;
    image.bottom = 0;
    image.advance = w + 2 * gap;
    image.rows.assign((size_t)w * (size_t)h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < line || x >= w - line || y < line || y >= h - line)
                image.rows[(size_t)y * (size_t)w + (size_t)x] = 255;
}

// Records list `list` for one glyph image: its coverage with glDrawPixels
// between the two moves of the raster position.
void compileImage(GLuint list, const GlyphImage& image) {
    glNewList(list, GL_COMPILE);
    if (image.width > 0) {
        const float dx = (float)image.left, dy = (float)image.bottom;
        moveRaster(dx, dy);
        glDrawPixels(image.width, image.height, GL_ALPHA, GL_UNSIGNED_BYTE, image.rows.data());
        moveRaster((float)image.advance - dx, -dy);
    } else if (image.advance != 0) {
        moveRaster((float)image.advance, 0.0f);
    }
    glEndList();
}

// Kept glyphs are found by code point in an open-addressed index.
size_t indexStart(uint32_t codePoint) {
    return (size_t)((codePoint * 2654435761u) >> 8) & (FontSlot::keptIndexSize - 1);
}

// All glyphs of a slot in one alpha texture, placed on shelves. Sampled at
// texel centres with nearest filtering, a glyph's quad gives its pixel
// image's very fragments. False when the texture cannot be made; the lists
// print then.
bool buildGlyphTexture(FontSlot& s, std::vector<GlyphImage>& glyphs) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int width = std::min(1024, (int)largest);
    if (width <= 0) return false;
    // Left to right with a gap of one texel, a new shelf when the row is full.
    int x = 0, y = 0, shelf = 0;
    for (GlyphImage& g : glyphs) {
        if (g.width == 0) continue;
        if (g.width + 1 > width) return false;
        if (x + g.width + 1 > width) {
            x = 0;
            y += shelf + 1;
            shelf = 0;
        }
        g.atlasX = x;
        g.atlasY = y;
        x += g.width + 1;
        shelf = std::max(shelf, g.height);
    }
    // Glyphs that come later go into what the power of two leaves below;
    // the texture grows when they need more.
    int height = 1;
    while (height < y + shelf + 1)
        height *= 2;
    if (height > largest || height > 32767) return false;

    std::vector<unsigned char> texels((size_t)width * (size_t)height, 0);
    for (const GlyphImage& g : glyphs)
        for (int r = 0; r < g.height; ++r)
            memcpy(&texels[(size_t)(g.atlasY + r) * (size_t)width + (size_t)g.atlasX],
                   &g.rows[(size_t)r * (size_t)g.width], (size_t)g.width);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &s.glyphTexture);
    glBindTexture(GL_TEXTURE_2D, s.glyphTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 texels.data());
    glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &s.glyphTexture);
        s.glyphTexture = 0;
        return false;
    }
    s.textureWidth = width;
    s.textureHeight = height;
    s.shelfX = x;
    s.shelfY = y;
    s.shelfHeight = shelf;
    for (size_t code = 0; code < glyphs.size() && code <= (size_t)FontSlot::placeholder; ++code) {
        const GlyphImage& g = glyphs[code];
        s.quads[code] = GlyphQuad{(short)g.left,   (short)g.bottom, (short)g.width,
                                  (short)g.height, (short)g.atlasX, (short)g.atlasY};
    }
    return true;
}

struct TableRow {
    const char* face;
    float heightFactor;
    float widthFactor;
    int fixedHeight; // used when the window size is 0 x 0, or always when no factor
    int fixedWidth;
};

const TableRow slotTable[FontSet::maxSlots] = {
    {"Times New Roman", 0.0390625f, 0.01953125f, 30, 20},
    {"Arial", 0.052083332f, 0.01953125f, 40, 20},
    {"Arial", 0.0390625f, 0.0146484375f, 30, 15},
    {"Arial", 0.0f, 0.0f, 14, 7},
    {"Arial", 0.075520836f, 0.02734375f, 58, 28},
    {"Arial", 0.026041666f, 0.009765625f, 20, 10},
};

} // namespace

FontSet::~FontSet() {
    release();
}

void FontSet::init(int width, int height, int percent) {
    windowWidth = width;
    windowHeight = height;
    textPercent = percent;
    listsPerFont = FontSlot::baseGlyphs + 1;
    slotCapacity = maxSlots;
}

namespace {

// The fonts are drawn for a 4:3 picture: on a wider one they take their
// size from its height, on a taller one from its width, so glyphs keep
// their shape on any screen. A 4:3 picture keeps its own sizes exactly.
void shapeOf(int width, int height, double& fourByThreeWidth, double& fourByThreeHeight) {
    fourByThreeWidth = width;
    fourByThreeHeight = height;
    const long long across = (long long)width * 3, down = (long long)height * 4;
    if (across > down)
        fourByThreeWidth = (double)height * 4.0 / 3.0;
    else if (across < down)
        fourByThreeHeight = (double)width * 3.0 / 4.0;
}

int scaled(int size, int percent) {
    if (percent == 100) return size;
    return std::max(1, (int)((double)size * (double)percent / 100.0));
}

// The console's fixed size holds up to 1080 lines; on finer pictures it
// grows with them, or it would shrink to nothing on today's screens.
constexpr double fixedUpTo = 1080.0;

int fixedSize(int size, int width, int height) {
    if (width == 0 && height == 0) return size;
    double w = 0, h = 0;
    shapeOf(width, height, w, h);
    return h > fixedUpTo ? (int)((double)size * h / fixedUpTo) : size;
}

} // namespace

int FontSet::tableHeight(int slot, int width, int height, int percent) {
    const TableRow& row = slotTable[slot];
    if (width == 0 && height == 0) return scaled(row.fixedHeight, percent);
    if (row.heightFactor == 0.0f) return scaled(fixedSize(row.fixedHeight, width, height), percent);
    double w = 0, h = 0;
    shapeOf(width, height, w, h);
    return scaled((int)(h * (double)row.heightFactor), percent);
}

int FontSet::tableWidth(int slot, int width, int height, int percent) {
    const TableRow& row = slotTable[slot];
    if (width == 0 && height == 0) return scaled(row.fixedWidth, percent);
    if (row.widthFactor == 0.0f) return scaled(fixedSize(row.fixedWidth, width, height), percent);
    double w = 0, h = 0;
    shapeOf(width, height, w, h);
    return scaled((int)(w * (double)row.widthFactor), percent);
}

const char* FontSet::tableFace(int slot) {
    return slotTable[slot].face;
}

void FontSet::build() {
    for (int slot = 0; slot < maxSlots; ++slot)
        addFont(tableFace(slot), slot, tableHeight(slot, windowWidth, windowHeight, textPercent),
                tableWidth(slot, windowWidth, windowHeight, textPercent));
}

void FontSet::addFont(const char* face, int id, int height, int width) {
    if (slotCount >= maxSlots || slotCount >= slotCapacity) return;
    FontSlot& s = slots[slotCount];
    s = FontSlot{};
    s.listBase = glGenLists(FontSlot::baseGlyphs + 1);
    s.id = id;
    s.height = height;
    s.width = width;
    s.font = openFace(face);
    if (s.font != nullptr && s.listBase != 0) {
        sizeFace(s.font, height, width, s.ascent);
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<GlyphImage> glyphs(FontSlot::baseGlyphs + 1);
        GlyphImage& box = glyphs[FontSlot::placeholder];
        placeholderImage(s.ascent, height, box);
        for (int code = 1; code < FontSlot::baseGlyphs; ++code) {
            // Control characters have no glyph of their own (the face would
            // give its missing-glyph box): they draw nothing and take no room.
            if (isControlCode((uint32_t)code) && code < 0x80) continue;
            const FT_UInt index = FT_Get_Char_Index(s.font, (FT_ULong)code);
            if (index != 0 && !isControlCode((uint32_t)code) &&
                renderGlyph(s.font, index, glyphs[code])) {
                s.drawable[code] = true;
            } else {
                glyphs[code] = box;
            }
        }
        for (int code = 0; code <= FontSlot::placeholder; ++code) {
            compileImage(s.listBase + (GLuint)code, glyphs[code]);
            s.advance[code] = glyphs[code].advance;
        }
        buildGlyphTexture(s, glyphs);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        s.kept.assign(FontSlot::keptCapacity, KeptGlyph{});
        s.keptIndex.assign(FontSlot::keptIndexSize, 0);
    } else if (s.listBase != 0) {
        for (int code = 0; code <= FontSlot::placeholder; ++code) {
            glNewList(s.listBase + (GLuint)code, GL_COMPILE);
            glEndList();
        }
    }
    ++slotCount;
}

void FontSet::print(int x, int y, int slot, const char* format, ...) {
    if (format == nullptr) return;
    char text[textBytes];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printText(x, y, slot, text);
}

KeptGlyph* FontSet::keptGlyph(FontSlot& s, uint32_t codePoint) const {
    if (s.font == nullptr || s.keptIndex.empty()) return nullptr;
    size_t at = indexStart(codePoint);
    for (int probe = 0; probe < FontSlot::keptIndexSize; ++probe) {
        const uint16_t entry = s.keptIndex[at];
        if (entry == 0) break;
        KeptGlyph& g = s.kept[entry - 1u];
        if (g.codePoint == codePoint) return &g;
        at = (at + 1) & (FontSlot::keptIndexSize - 1);
    }
    if (s.keptCount >= FontSlot::keptCapacity) return nullptr; // the box stands in
    const FT_UInt index = isControlCode(codePoint) || codePoint > 0x10FFFF
                              ? 0
                              : FT_Get_Char_Index(s.font, (FT_ULong)codePoint);
    // What the face lacks takes at most half the table: a file full of such
    // characters leaves room for every glyph the face has (a few hundred).
    // Past that a lacking one is asked of the face each time, and is the box.
    if (index == 0 && s.keptMissing >= FontSlot::keptCapacity / 2) return nullptr;
    // First met: its metrics now, its pixels when it is first drawn.
    KeptGlyph& g = s.kept[(size_t)s.keptCount];
    g = KeptGlyph{};
    g.codePoint = codePoint;
    if (index != 0 && FT_Load_Glyph(s.font, index, loadFlags) == 0) {
        g.advance = advanceOf(s.font->glyph);
    } else {
        g.missing = true;
        g.advance = s.advance[FontSlot::placeholder];
        ++s.keptMissing;
    }
    s.keptIndex[at] = (uint16_t)(++s.keptCount);
    return &g;
}

FontSet::Glyph FontSet::glyphOf(FontSlot& s, uint32_t codePoint) const {
    const unsigned int box = s.listBase + FontSlot::placeholder;
    Glyph boxGlyph{&s.quads[FontSlot::placeholder], s.advance[FontSlot::placeholder], box};
    if (codePoint < (uint32_t)FontSlot::baseGlyphs)
        return Glyph{&s.quads[codePoint], s.advance[codePoint], s.listBase + codePoint};
    if (codePoint == badUtf8) return boxGlyph;
    const KeptGlyph* g = keptGlyph(s, codePoint);
    if (g == nullptr || g->missing) return boxGlyph;
    return Glyph{&g->quad, g->advance, g->list};
}

void FontSet::drawKept(FontSlot& s, KeptGlyph& g) {
    g.drawn = true;
    GlyphImage image;
    const FT_UInt index = FT_Get_Char_Index(s.font, (FT_ULong)g.codePoint);
    if (!renderGlyph(s.font, index, image)) {
        g.missing = true;
        g.advance = s.advance[FontSlot::placeholder];
        return;
    }
    image.advance = g.advance; // as measured
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (image.width > 0 && s.glyphTexture != 0) {
        // On the shelf being filled, or a new one; the texture doubles in
        // height when it is full, as far as GL lets it.
        const int w = image.width, h = image.height;
        int x = s.shelfX, y = s.shelfY;
        if (x + w + 1 > s.textureWidth) {
            x = 0;
            y += s.shelfHeight + 1;
        }
        bool room = w + 1 <= s.textureWidth;
        if (room && y + h + 1 > s.textureHeight) {
            GLint largest = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
            int grown = s.textureHeight;
            while (grown < y + h + 1)
                grown *= 2;
            room = grown <= largest && grown <= 32767;
            if (room) {
                std::vector<unsigned char> texels((size_t)s.textureWidth * (size_t)grown, 0);
                GLint bound = 0;
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
                glBindTexture(GL_TEXTURE_2D, s.glyphTexture);
                GLint packAlignment = 4;
                glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
                glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, s.textureWidth, grown, 0, GL_ALPHA,
                             GL_UNSIGNED_BYTE, texels.data());
                glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
                s.textureHeight = grown;
            }
        }
        if (!room) {
            // No texture can take it: the box stands in from now on, for
            // drawing and measuring alike.
            g.missing = true;
            g.advance = s.advance[FontSlot::placeholder];
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
            return;
        }
        if (y != s.shelfY) s.shelfHeight = 0;
        s.shelfX = x + w + 1;
        s.shelfY = y;
        s.shelfHeight = std::max(s.shelfHeight, h);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, s.glyphTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE,
                        image.rows.data());
        glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
        g.quad = GlyphQuad{(short)image.left, (short)image.bottom, (short)w, (short)h, (short)x,
                           (short)y};
    }
    g.list = glGenLists(1);
    if (g.list != 0) compileImage(g.list, image);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void FontSet::printText(int x, int y, int slot, const char* source) {
    if (source == nullptr || slot < 0 || slot >= slotCount) return;
    FontSlot& s = slots[slot];
    // At most 255 characters; the centring counts the glyphs drawn.
    const int bytes = (int)utf8Prefix(source, textCapacity);
    int len = 0;
    int n = 0;
    for (int i = 0; i < bytes; i += n) {
        const uint32_t c = decodeUtf8(source + i, source + bytes, n);
        // A glyph met for the first time is made now, before any drawing.
        if (c >= (uint32_t)FontSlot::baseGlyphs && c != badUtf8 && s.listBase != 0) {
            KeptGlyph* g = keptGlyph(s, c);
            if (g != nullptr && !g->drawn && !g->missing) drawKept(s, *g);
        }
        ++len;
    }
    int h = s.height;
    if (x == 0 && y == 0) {
        x = windowWidth / 2 - (len / 2) * (h / 2);
        y = windowHeight / 2 - h / 2;
    }
    setRasterPos(x, y, h);
    if (len == 0 || s.listBase == 0) return;
    // Lines a whole cell clear of the window (the console's old lines above
    // it) would be clipped away pixel by pixel; they cost the driver the same.
    if (y + 2 * h + 1 < 0 || y - h > windowHeight) return;

    if (s.glyphTexture != 0 && !pixelImages)
        printQuads(s, source, bytes);
    else
        printLists(s, source, bytes);
}

void FontSet::printLists(FontSlot& s, const char* source, int bytes) {
    GLuint lists[textCapacity];
    int count = 0;
    int n = 0;
    for (int i = 0; i < bytes && count < textCapacity; i += n)
        lists[count++] = glyphOf(s, decodeUtf8(source + i, source + bytes, n)).list;

    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
    GLboolean blending = glIsEnabled(GL_BLEND);

    glPushAttrib(GL_LIST_BIT | GL_PIXEL_MODE_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glListBase(0);
    // Coverage becomes colour: RGB from the raster colour, alpha = coverage,
    // weighted by the colour's alpha when the caller blends.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferf(GL_RED_BIAS, colour[0]);
    glPixelTransferf(GL_GREEN_BIAS, colour[1]);
    glPixelTransferf(GL_BLUE_BIAS, colour[2]);
    glPixelTransferf(GL_ALPHA_SCALE, blending ? colour[3] : 1.0f);
    glPixelTransferf(GL_ALPHA_BIAS, 0.0f);
    glPixelZoom(1.0f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    if (!blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glCallLists(count, GL_UNSIGNED_INT, lists);
    glPopAttrib();
}

void FontSet::printQuads(FontSlot& s, const char* text, int bytes) {
    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f}, raster[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    GLboolean blending = glIsEnabled(GL_BLEND);
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT |
                 GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    // Window pixels, whatever the viewport: the pixel images were not clipped
    // by it either. The depth is the raster position's, as for the images.
    glViewport(0, 0, largest[0], largest[1]);
    pushFlatMatrices((double)largest[0], (double)largest[1]);
    // Colour as the images get it: RGB of the raster colour, alpha = coverage,
    // weighted by the colour's alpha when the caller blends.
    glColor4f(colour[0], colour[1], colour[2], blending ? colour[3] : 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.glyphTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    if (!blending) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // The pen moves by whole pixels from the raster position; texture
    // coordinates are exact, the texture's sides being powers of two.
    const float u = 1.0f / (float)s.textureWidth, v = 1.0f / (float)s.textureHeight;
    float pen = raster[0];
    const float base = raster[1];
    int n = 0;
    glBegin(GL_QUADS);
    for (int i = 0; i < bytes; i += n) {
        const Glyph glyph = glyphOf(s, decodeUtf8(text + i, text + bytes, n));
        const GlyphQuad& q = *glyph.quad;
        if (q.width > 0) {
            const float x0 = pen + (float)q.left, y0 = base + (float)q.bottom;
            const float x1 = x0 + (float)q.width, y1 = y0 + (float)q.height;
            const float s0 = (float)q.textureX * u, t0 = (float)q.textureY * v;
            const float s1 = (float)(q.textureX + q.width) * u;
            const float t1 = (float)(q.textureY + q.height) * v;
            glTexCoord2f(s0, t0);
            glVertex2f(x0, y0);
            glTexCoord2f(s1, t0);
            glVertex2f(x1, y0);
            glTexCoord2f(s1, t1);
            glVertex2f(x1, y1);
            glTexCoord2f(s0, t1);
            glVertex2f(x0, y1);
        }
        pen += (float)glyph.advance;
    }
    glEnd();
    popMatrices();
    glPopAttrib();
}

void FontSet::setRasterPos(int x, int y, int h) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // A zero-sized viewport at the pixel puts (0, 0) exactly there, whatever
    // the projection, and the point is never clipped.
    glViewport(x - 1, windowHeight - y - h - 1, 0, 0);
    glRasterPos4f(0.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

TextSize FontSet::measure(const char* text, int slot) const {
    TextSize size;
    if (slot < 0 || slot >= slotCount) return size;
    FontSlot& s = slots[slot];
    size.height = s.height;
    if (text == nullptr) return size;
    // The glyphs print draws: the same 255 characters, boxes included.
    const size_t bytes = utf8Prefix(text, textCapacity);
    int n = 0;
    for (size_t i = 0; i < bytes; i += (size_t)n)
        size.width += glyphOf(s, decodeUtf8(text + i, text + bytes, n)).advance;
    return size;
}

bool FontSet::canDraw(uint32_t codePoint, int slot) const {
    if (slot < 0 || slot >= slotCount || codePoint == badUtf8) return false;
    FontSlot& s = slots[slot];
    if (codePoint < (uint32_t)FontSlot::baseGlyphs) return s.drawable[codePoint];
    if (const KeptGlyph* g = keptGlyph(s, codePoint)) return !g->missing;
    // No room left to keep it: the face is asked every time.
    return s.font != nullptr && !isControlCode(codePoint) &&
           FT_Get_Char_Index(s.font, (FT_ULong)codePoint) != 0;
}

void FontSet::deleteLists() {
    for (int i = 0; i < slotCount; ++i) {
        FontSlot& s = slots[i];
        if (s.listBase != 0) glDeleteLists(s.listBase, FontSlot::baseGlyphs + 1);
        for (int k = 0; k < s.keptCount; ++k) {
            KeptGlyph& g = s.kept[(size_t)k];
            if (g.list != 0) glDeleteLists(g.list, 1);
            // Drawn again after a rebuild of the lists, should one follow.
            g.list = 0;
            g.drawn = false;
        }
        if (s.glyphTexture != 0) glDeleteTextures(1, &s.glyphTexture);
        s.listBase = 0;
        s.glyphTexture = 0;
    }
}

void FontSet::release() {
    for (int i = 0; i < slotCount; ++i) {
        if (slots[i].font != nullptr) FT_Done_Face(slots[i].font);
        slots[i] = FontSlot{};
    }
    slotCount = 0;
}
