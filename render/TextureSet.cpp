/*
 * Turns the entries of a file table into OpenGL textures and keeps their names in one shared set.
 * loadTextureSet sets the fixed lighting and alpha state, then walks the table in order and sends
 * each path to loadTGA or loadBMP by its extension. Both TGA decoders check the header, swap the
 * colour order and hand the pixels to a record; only loadTGA goes on to upload them. A GL context
 * must be current for everything except decodeTGA and textureIsTga.
 */
#include "render/TextureSet.h"

#include "core/Config.h"
#include "core/Folders.h"
#include "core/platform/Platform.h"
#include "core/platform/System.h"

#include "core/platform/OpenGL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

TextureSet textureSet;

// The position in this table is the texture's index everywhere else, so the order must match
// TextureIndex: entry 3 is the sky, as TEX_SKY is 3. Inserting a file in the middle shifts every
// later index.
const char* const textureFiles[TextureSet::count] = {
    "data/ground4.tga",  "data/walls.bmp",     "data/wallswnd.tga",   "data/sky.bmp",
    "data/bb.bmp",       "data/crosshair.tga", "data/spark.tga",      "data/walls.tga",
    "data/03700469.bmp", "data/helth.tga",     "data/winchester.tga", "data/machinegun.tga",
    "data/ammo.bmp",     "data/ammospark.tga", "data/health.bmp",     "data/sparkmedic.tga",
    "data/timer.tga",    "data/ground2.tga",   "data/ground3.tga",    "data/ground.tga",
    "data/SPUH.bmp",     "data/grafity.bmp"};

// A TGA's name is held twice, in names and in its record, but is deleted once, through names.
// Zeroing both copies makes a second call harmless, since GL ignores name 0. The decoded pixels
// are not freed here.
void TextureSet::deleteAll() {
    glDeleteTextures(count, names);
    for (int i = 0; i < count; ++i) {
        names[i] = 0;
        tgaImages[i].textureName = 0;
    }
}

namespace {

// The 12 fixed bytes plus the 6 that tgaLayoutOf reads.
constexpr size_t tgaHeaderSize = 18;
// No image ID, no colour map, type 2 (uncompressed true colour), origin zero.
constexpr unsigned char tgaPlainHeader[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct TgaLayout {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    size_t byteCount = 0;
};

// The 12 fixed bytes, then width, height, depth; the descriptor byte is ignored
// (rows are used in file order).
bool tgaFixedHeaderOk(const unsigned char* h) {
    return std::memcmp(h, tgaPlainHeader, sizeof tgaPlainHeader) == 0;
}

// h6 points at byte 12 of the header. Sizes are stored low byte first: 0x40, 0x01 gives 64 + 256 =
// 320. On false, out may already be partly filled and byteCount is not set.
bool tgaLayoutOf(const unsigned char* h6, TgaLayout& out) {
    out.width = h6[0] | (h6[1] << 8);
    out.height = h6[2] | (h6[3] << 8);
    out.bitsPerPixel = h6[4];
    if (out.width == 0 || out.height == 0) return false;
    if (out.bitsPerPixel != 24 && out.bitsPerPixel != 32) return false;
    // Widened before multiplying, because 65535 x 65535 would overflow an int. A 320 x 200 image
    // at 24 bits gives 192000 bytes.
    out.byteCount = size_t(out.width) * size_t(out.height) * size_t(out.bitsPerPixel / 8);
    return true;
}

// The file holds B, G, R[, A]; GL wants R, G, B[, A].
void swapRedBlue(unsigned char* pixels, size_t byteCount, int bytesPerPixel) {
    // Steps one whole pixel at a time, so green and any alpha byte stay where they are: 10, 20, 30
    // becomes 30, 20, 10.
    for (size_t i = 0; i + 2 < byteCount; i += size_t(bytesPerPixel)) {
        unsigned char t = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = t;
    }
}

// Takes ownership of the buffer, which must come from malloc because the next call releases it
// with free. textureName is left alone.
void adoptPixels(TgaImage& record, unsigned char* pixels, const TgaLayout& layout) {
    std::free(record.pixels);
    record.pixels = pixels;
    record.width = layout.width;
    record.height = layout.height;
    record.bitsPerPixel = layout.bitsPerPixel;
}

void uploadTGA(TgaImage& record) {
    glGenTextures(1, &record.textureName);
    glBindTexture(GL_TEXTURE_2D, record.textureName);
    // Filters belong to the bound texture, so this has to follow the bind.
    applyTextureFilter(texFilterQuality);
    // Rows of an odd-width 24-bit image are not 4-byte aligned.
    GLint oldAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
    // With the usual alignment of 4, a 5-pixel row of 15 bytes would be read as 16 and each row
    // would slip by one byte. The setting is global GL state, hence the restore after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (record.bitsPerPixel == 32)
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, record.width, record.height, GL_RGBA, GL_UNSIGNED_BYTE,
                          record.pixels);
    else
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, record.width, record.height, GL_RGB, GL_UNSIGNED_BYTE,
                          record.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

} // namespace

void applyTextureFilter(int filterQuality) {
    switch (filterQuality) {
    case 0:
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        break;
    case 1:
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        break;
    case 2:
        // Magnification has no mipmap modes, so only the minifying filter differs from case 1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        break;
    default:
        break; // GL defaults
    }
}

bool textureIsTga(const char* path) {
    return path != nullptr && std::strstr(path, ".tga") != nullptr;
}

// Every check comes before adoptPixels, so a refused image leaves the record as it was. Bytes
// after the pixel data are accepted and ignored.
bool decodeTGA(const unsigned char* bytes, size_t size, TgaImage& record) {
    if (bytes == nullptr || size < tgaHeaderSize) return false;
    if (!tgaFixedHeaderOk(bytes)) return false;
    TgaLayout layout;
    if (!tgaLayoutOf(bytes + 12, layout)) return false;
    // The subtraction cannot wrap, because size was checked against the header size above.
    if (size - tgaHeaderSize < layout.byteCount) return false;
    auto* pixels = static_cast<unsigned char*>(std::malloc(layout.byteCount));
    if (pixels == nullptr) return false;
    std::memcpy(pixels, bytes + tgaHeaderSize, layout.byteCount);
    swapRedBlue(pixels, layout.byteCount, layout.bitsPerPixel / 8);
    adoptPixels(record, pixels, layout);
    return true;
}

bool loadTGA(TgaImage& record, const char* path) {
    if (path == nullptr) return false;
    FILE* f = platform::openStream(path, "rb");
    if (f == nullptr) return false;
    unsigned char header[tgaHeaderSize];
    TgaLayout layout;
    // Short-circuiting matters here: the last 6 bytes are read only once the first 12 match, and
    // the layout is parsed only after they arrive.
    if (std::fread(header, 1, 12, f) != 12 || !tgaFixedHeaderOk(header) ||
        std::fread(header + 12, 1, 6, f) != 6 || !tgaLayoutOf(header + 12, layout)) {
        std::fclose(f);
        return false;
    }
    // A truncated file is refused before the pixel buffer is allocated, so a
    // lying header cannot ask for gigabytes.
    long start = std::ftell(f);
    if (start < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return false;
    }
    long end = std::ftell(f);
    // The order test comes first, since a negative difference cast to size_t would look huge and
    // pass. The seek then returns to the first pixel byte.
    if (end < start || size_t(end - start) < layout.byteCount ||
        std::fseek(f, start, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    auto* pixels = static_cast<unsigned char*>(std::malloc(layout.byteCount));
    if (pixels == nullptr) {
        std::fclose(f);
        return false;
    }
    if (std::fread(pixels, 1, layout.byteCount, f) != layout.byteCount) {
        std::free(pixels);
        std::fclose(f);
        return false;
    }
    std::fclose(f);
    swapRedBlue(pixels, layout.byteCount, layout.bitsPerPixel / 8);
    // From here the record owns the buffer, so nothing below may free it.
    adoptPixels(record, pixels, layout);
    uploadTGA(record);
    return true;
}

unsigned int loadBMP(const char* path, int filterQuality) {
    // Both throws happen before a texture name is generated, so a failed load leaves no GL object
    // behind.
    if (path == nullptr) throw TEX_LOADER_ERROR{1, 0};
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    if (!platform::readBMP(path, width, height, rgb) || width <= 0 || height <= 0 ||
        rgb.size() < size_t(width) * size_t(height) * 3)
        throw TEX_LOADER_ERROR{2, 0};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    applyTextureFilter(filterQuality);
    // Rows of 3 bytes need not be 4-byte aligned.
    GLint oldAlign = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return name;
}

bool loadTextureSet() {
    const GLfloat ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[4] = {0.0f, 5.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    // GL transforms a light position by the modelview matrix current at this call, so the light's
    // place depends on the matrix in force when loading starts.
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    // Fragments with alpha of 0.001 or less are dropped, so fully transparent texels write neither
    // colour nor depth. Blending itself is not enabled here, only its function is chosen.
    glAlphaFunc(GL_GREATER, 0.001f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);

    for (int i = 0; i < TextureSet::count; ++i) {
        char file[4096];
        const char* path = dataPath(textureFiles[i], file, sizeof file);
        textureSet.loadFailed[i] = 0;
        try {
            if (textureIsTga(path)) {
                // The result is not checked: a failed load throws nothing and leaves the record's
                // name unchanged, which is 0 for a fresh record, and the loop goes on.
                loadTGA(textureSet.tgaImages[i], path);
                textureSet.names[i] = textureSet.tgaImages[i].textureName;
            } else {
                textureSet.names[i] = loadBMP(path, texFilterQuality);
            }
        } catch (const TEX_LOADER_ERROR& e) {
            std::fprintf(stderr, "cannot load texture %s\n", path);
            logLine("cannot load texture %s (error %d)\n", path, e.code);
            return false;
        }
        GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            const GLubyte* text = gluErrorString(err);
            logLine("TexLoader: OpenGL error code: %d, errorstr: %s, texture name: %s, load nr: "
                    "%d\n",
                    int(err), text ? reinterpret_cast<const char*>(text) : "", path, i);
            // Other GL errors are only logged. Even here the texture keeps its name and loading
            // continues; the flag is the only trace left in the set.
            if (err == GL_OUT_OF_MEMORY) textureSet.loadFailed[i] = 1;
        }
    }
    return true;
}
