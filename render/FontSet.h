// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Bitmap fonts as GL display lists and a glyph texture per font. Text is
// UTF-8; glyphs come from FreeType, faces are found by name through
// fontconfig. Code points 0..255 are made with the font, any other the first
// time it is met, and kept.

#include <cstdint>
#include <vector>

struct FT_FaceRec_;

// Where a glyph's coverage lies in its font's glyph texture and where its
// quad goes from the pen, in pixels.
struct GlyphQuad {
    short left = 0, bottom = 0, width = 0, height = 0;
    short textureX = 0, textureY = 0;
};

// A glyph past the first 256 code points: its metrics are taken the first
// time it is measured or asked for, its pixels the first time it is drawn,
// and both are kept for the run.
struct KeptGlyph {
    uint32_t codePoint = 0;
    GlyphQuad quad;
    int advance = 0;
    unsigned int list = 0; // its display list once drawn
    bool drawn = false;    // in the texture and its list
    bool missing = false;  // the face has none (or no room was left): the placeholder stands in
};

struct FontSlot {
    static constexpr int baseGlyphs = 256;     // code points 0..255, made with the slot
    static constexpr int placeholder = 256;    // the index of the missing-glyph box
    static constexpr int keptCapacity = 2048;  // glyphs beyond those, made on first use
    static constexpr int keptIndexSize = 4096; // open addressing over kept, a power of two

    unsigned int listBase = 0; // list listBase + c draws code point c < 256; + 256 the box
    // Every glyph's coverage in one alpha texture (0 when it could not be
    // made), its size, and each code's quad.
    unsigned int glyphTexture = 0;
    int textureWidth = 0, textureHeight = 0;
    GlyphQuad quads[baseGlyphs + 1] = {};
    int id = 0;
    FT_FaceRec_* font = nullptr; // null when the face could not be opened
    int height = 0;              // cell height in pixels
    int width = 0;               // average character width in pixels
    // Metrics of the glyph source, for measuring without GL.
    int ascent = 0;                   // baseline to the top of the cell
    int advance[baseGlyphs + 1] = {}; // pen advance of each code in pixels
    bool drawable[baseGlyphs] = {};   // the face has a glyph for the code point
    // Where the next glyph goes in the texture: the shelf being filled.
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    // Glyphs beyond the first 256, in the order they were first met, and
    // their index (slot + 1 in kept; 0 empty).
    int keptCount = 0;
    int keptMissing = 0; // of them the face lacks
    std::vector<KeptGlyph> kept;
    std::vector<uint16_t> keptIndex;
};

struct TextSize {
    int width = 0;
    int height = 0;
};

class FontSet {
  public:
    static constexpr int maxSlots = 6;
    static constexpr int textCapacity = 255;               // longest printed text, in characters
    static constexpr int textBytes = 4 * textCapacity + 1; // room for it as UTF-8

    int slotCount = 0;
    int slotCapacity = 0;
    // Mutable for the glyphs kept on first use: measuring may be the first.
    mutable FontSlot slots[maxSlots];
    int listsPerFont = 0;
    int windowHeight = 0;
    int windowWidth = 0;
    int textPercent = 100; // the player's text size
    // Print with the glyph lists' pixel images even where a glyph texture
    // exists: the reference the texture is checked against.
    bool pixelImages = false;

    FontSet() = default;
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Picture size in pixels and the text size in percent; fonts are sized
    // from them when built.
    void init(int windowWidth, int windowHeight, int percent = 100);
    // The six slots of the game in slot order (needs a current GL context).
    void build();
    // Opens the face, renders code points 0..255 and the missing-glyph box
    // into 257 new lists and the glyph texture, appends the slot.
    void addFont(const char* face, int id, int height, int width);

    // printf-style UTF-8 text at window pixel (x, y), y the top of the line;
    // x = y = 0 centres it. Output longer than 255 characters is cut. A
    // character the face lacks, and a byte that is no UTF-8, draws as a box.
    void print(int x, int y, int slot, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The same for a text taken as it stands.
    void printText(int x, int y, int slot, const char* text);
    // Raster position for a line of height h with its top-left at (x, y).
    void setRasterPos(int x, int y, int h);
    // Pixel extent of text in the slot's font: the advances of the glyphs
    // print draws, summed; cell height.
    TextSize measure(const char* text, int slot) const;
    // The slot's face has a glyph for the code point (a control has none).
    bool canDraw(uint32_t codePoint, int slot) const;
    // Deletes the lists of every slot (while the GL context still exists).
    void deleteLists();
    // Closes the faces and empties the table (tests build again afterwards).
    void release();

    // Cell height and average width of a game slot for a picture size and a
    // text size in percent. Off 4:3 a slot is sized as for the largest 4:3
    // picture that fits, so glyphs keep their shape.
    static int tableHeight(int slot, int windowWidth, int windowHeight, int percent = 100);
    static int tableWidth(int slot, int windowWidth, int windowHeight, int percent = 100);
    static const char* tableFace(int slot);

    int slotHeight(int slot) const { return slots[slot].height; }

  private:
    // A glyph of the text: its quad, advance and list.
    struct Glyph {
        const GlyphQuad* quad;
        int advance;
        unsigned int list;
    };
    Glyph glyphOf(FontSlot& slot, uint32_t codePoint) const;
    KeptGlyph* keptGlyph(FontSlot& slot, uint32_t codePoint) const;
    // Renders a kept glyph into the texture and its list (GL current).
    void drawKept(FontSlot& slot, KeptGlyph& glyph);
    void printLists(FontSlot& slot, const char* text, int bytes);
    void printQuads(FontSlot& slot, const char* text, int bytes);
};

extern FontSet fontSet;
