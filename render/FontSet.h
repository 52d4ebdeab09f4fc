// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Bitmap fonts as GL display lists, one list per character code. Glyphs come
// from FreeType, faces are found by name through fontconfig.

struct FT_FaceRec_;

// Where a glyph's coverage lies in its font's glyph texture and where its
// quad goes from the pen, in pixels.
struct GlyphQuad {
    short left = 0, bottom = 0, width = 0, height = 0;
    short textureX = 0, textureY = 0;
};

struct FontSlot {
    unsigned int listBase = 0; // list listBase + c draws character code c
    // Every glyph's coverage in one alpha texture (0 when it could not be
    // made), its size, and each code's quad.
    unsigned int glyphTexture = 0;
    int textureWidth = 0, textureHeight = 0;
    GlyphQuad quads[256] = {};
    int id = 0;
    FT_FaceRec_* font = nullptr; // null when the face could not be opened
    int height = 0;              // cell height in pixels
    int width = 0;               // average character width in pixels
    // Metrics of the glyph source, for measuring without GL.
    int ascent = 0;        // baseline to the top of the cell
    int advance[256] = {}; // pen advance of each code in pixels
};

struct TextSize {
    int width = 0;
    int height = 0;
};

class FontSet {
  public:
    static constexpr int maxSlots = 6;
    static constexpr int textCapacity = 255; // longest printed text

    int slotCount = 0;
    int slotCapacity = 0;
    FontSlot slots[maxSlots];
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
    // Opens the face, renders codes 0..254 into 256 new lists, appends the slot.
    void addFont(const char* face, int id, int height, int width);

    // printf-style text at window pixel (x, y), y the top of the line; x = y = 0
    // centres it. Output longer than 255 characters is cut.
    void print(int x, int y, int slot, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The same for a text taken as it stands.
    void printText(int x, int y, int slot, const char* text);
    // Raster position for a line of height h with its top-left at (x, y).
    void setRasterPos(int x, int y, int h);
    // Pixel extent of text in the slot's font: advances summed, cell height.
    TextSize measure(const char* text, int slot) const;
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
    void printLists(const FontSlot& slot, const char* text, int len);
    void printQuads(const FontSlot& slot, const unsigned char* text, int len);
};

extern FontSet fontSet;
