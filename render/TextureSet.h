// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's 22 textures: loaded once at window creation, deleted at shutdown.
#include <cstddef>

// Thrown by loadBMP. code 1: no file name was given; 2: the image could not be loaded.
struct TEX_LOADER_ERROR {
    int code = 0;
    int detail = 0;
};

// One decoded TGA. The pixels stay allocated for the whole run (R, G, B[, A],
// rows in file order).
struct TgaImage {
    unsigned char* pixels = nullptr;
    int bitsPerPixel = 0; // 24 or 32
    int width = 0;
    int height = 0;
    unsigned int textureName = 0; // GL name, 0 until loaded
};

class TextureSet {
  public:
    static constexpr int count = 22;

    unsigned int names[count] = {};       // GL names in file-table order; 0 for a TGA that failed
    unsigned char loadFailed[count] = {}; // 1 where GL ran out of memory for that texture
    TgaImage tgaImages[count];            // used by the TGA entries only

    // glDeleteTextures on all 22 names (0 entries are ignored by GL).
    void deleteAll();
};

extern TextureSet textureSet;

// The file table, paths relative to the working directory.
extern const char* const textureFiles[TextureSet::count];

// Table indices the drawing code uses.
enum TextureIndex {
    TEX_GROUND4 = 0,
    TEX_WALLS_BMP = 1,
    TEX_WALLS_WINDOWS = 2,
    TEX_SKY = 3,
    TEX_BALL = 4,
    TEX_CROSSHAIR = 5,
    TEX_SPARK = 6,
    TEX_WALLS_TGA = 7,
    TEX_OUTER_WALLS = 8,
    TEX_HEALTH_ICON = 9,
    TEX_WINCHESTER = 10,
    TEX_MACHINEGUN = 11,
    TEX_AMMO_BALL = 12,
    TEX_AMMO_SPARK = 13,
    TEX_HEALTH_BALL = 14,
    TEX_MEDIC_SPARK = 15,
    TEX_TIMER = 16,
    TEX_GROUND2 = 17,
    TEX_GROUND3 = 18,
    TEX_GROUND = 19,
    TEX_POSTER = 20,
    TEX_GRAFFITI = 21
};

// Sets light 1, the alpha test and blend function, turns 2D texturing on and
// loads every texture of the table (GL context current). A missing TGA leaves
// its name 0 and loading goes on. A BMP that cannot be loaded stops the loop:
// "cannot load texture <path>" goes to stderr and the log and the function
// returns false. The caller must then end the program at once with exit
// status 1 (no shutdown, no configuration save); true otherwise.
bool loadTextureSet();

// True when the path goes to the TGA loader: ".tga" anywhere in it
// (case-sensitive), so "data/x.tga.bmp" counts as TGA.
bool textureIsTga(const char* path);

// Decodes one TGA file into the record and creates its texture. False when
// the file is missing, truncated or not an uncompressed 24/32-bit true-colour
// image with the plain header; the record keeps no texture then.
bool loadTGA(TgaImage& record, const char* path);

// The same decoding from memory, without GL: fills pixels, width, height and
// bitsPerPixel (any earlier pixels of the record are freed first).
bool decodeTGA(const unsigned char* bytes, size_t size, TgaImage& record);

// Loads a BMP through the platform reader into a new mipmapped texture and
// returns its name. Throws TEX_LOADER_ERROR.
unsigned int loadBMP(const char* path, int filterQuality);

// Filters of the bound 2D texture from a texFilterQuality value: 0 nearest,
// 1 linear, 2 linear / nearest mipmap; any other value leaves GL's defaults.
void applyTextureFilter(int filterQuality);
