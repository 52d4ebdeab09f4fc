// SPDX-License-Identifier: GPL-2.0-or-later
// Texture loading on a real GL context: filters, wrap, pixels, the whole table,
// missing files and the GL error line.
#include "core/Config.h"
#include "render/TextureSet.h"
#include "support/Files.h"
#include "support/GLContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Builds an uncompressed TGA: an 18-byte header, with 16-bit sizes stored low byte first, then the
// pixels. The header is exactly 18 bytes long, which is why the pixel checks below index the file
// from byte 18.
Bytes makeTga(int width, int height, int bpp) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.push_back((unsigned char)width);
    b.push_back((unsigned char)(width >> 8));
    b.push_back((unsigned char)height);
    b.push_back((unsigned char)(height >> 8));
    b.push_back((unsigned char)bpp);
    b.push_back(0);
    size_t n = size_t(width) * size_t(height) * size_t(bpp / 8);
    // The remainder is taken before 7 is added, so values run from 7 to 247 and need no wrapping.
    // The first pixel is B=7, G=20, R=33; three different values make a red and blue swap visible.
    for (size_t i = 0; i < n; ++i)
        b.push_back((unsigned char)(7 + i * 13 % 241));
    return b;
}

// 24-bit bottom-up BMP; pixel (x, y) with y = 0 the bottom row is (x*40, y*40, 200).
Bytes makeBmp(int width, int height) {
    // BMP header numbers are little-endian, so the low byte goes out first whatever the byte order
    // of the host.
    auto put32 = [](Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    // BMP rows are padded to a multiple of 4 bytes. Width 3 needs 9 bytes and gets 12; width 4
    // needs 12 and gets no padding.
    uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    // Pixels start at 54, after the 14-byte file header and the 40-byte info header. A 4x4 image
    // has 12-byte rows, so the file size is 54 + 48 = 102.
    put32(b, 54 + row * uint32_t(height));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    // Two 16-bit fields: one colour plane, then 24 bits per pixel.
    b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
    put32(b, 0);
    put32(b, row * uint32_t(height));
    put32(b, 2835), put32(b, 2835), put32(b, 0), put32(b, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            b.push_back(200);                     // B
            // The colour encodes the position, so a flipped or shifted image shows up as wrong
            // numbers. The product fits a byte while x and y stay at 6 or below.
            b.push_back((unsigned char)(y * 40)); // G
            b.push_back((unsigned char)(x * 40)); // R
        }
        for (uint32_t p = uint32_t(width) * 3; p < row; ++p)
            b.push_back(0);
    }
    return b;
}

// Fixture for tests that change process-wide state: the GL context, the working directory, the
// filter quality, the log and the global textureSet. SetUp records the old values and TearDown
// puts them back, so a test can change them freely.
class TextureGL : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(sharedGLContext().ok()) << "no GL context under Xvfb";
    }

    void SetUp() override {
        ASSERT_TRUE(sharedGLContext().ok());
        // Process id and test name keep parallel runs apart. A folder left over under the same
        // name is removed first, so old files can't affect the result.
        dir_ = fs::temp_directory_path() /
               ("korvane_texgl_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        oldCwd_ = fs::current_path();
        savedQuality_ = texFilterQuality;
        savedLog_ = logFile;
        // glGetError hands back one pending error per call, so it takes a loop to clear whatever
        // an earlier test left. Without it a later GL_NO_ERROR check could fail for the wrong
        // test.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        textureSet.deleteAll();
        // useDataCopy makes dir_ the working directory, so the process has to move out before the
        // folder is removed.
        fs::current_path(oldCwd_);
        // The log is closed only if the test still has its own file installed; the previous stream
        // belongs to someone else and stays open.
        if (logFile != savedLog_) {
            std::fclose(logFile);
            logFile = savedLog_;
        }
        texFilterQuality = savedQuality_;
        fs::remove_all(dir_);
    }

    // Writes the bytes under dir_ and returns the full path. Parent folders are created, so names
    // such as "data/timer.tga" work, and an existing file is replaced. The stream is a temporary
    // that closes at the end of its statement, so the data is on disk before the path is used.
    std::string write(const std::string& name, const Bytes& b) {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary)
            .write((const char*)b.data(), (std::streamsize)b.size());
        return (dir_ / name).string();
    }
    // Sends the log to a file of this test.
    fs::path captureLog() {
        fs::path p = dir_ / "log.txt";
        // Mode "w" empties the file, so a second capture in one test starts clean. The caller has
        // to close the earlier stream first, and flush logFile before reading the file back.
        logFile = std::fopen(p.c_str(), "w");
        return p;
    }
    // The game's data folder copied here, with this folder as working directory.
    void useDataCopy() {
        fs::copy(fs::path(KORVANE_GAME_DIR) / "data", dir_ / "data", fs::copy_options::recursive);
        // The texture table holds paths relative to the working directory, so loadTextureSet now
        // reads the copy and a test can damage files without touching the real data.
        fs::current_path(dir_);
    }

    fs::path dir_, oldCwd_;
    int savedQuality_ = 2;
    FILE* savedLog_ = nullptr;
};

struct Filters {
    GLint mag, min;
};
// Reads the texture currently bound to GL_TEXTURE_2D, so the caller must bind the one it wants to
// check first. The same holds for expectRepeat.
Filters boundFilters() {
    Filters f{};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &f.mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f.min);
    return f;
}
void expectRepeat() {
    GLint s = 0, t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, GL_REPEAT);
    EXPECT_EQ(t, GL_REPEAT);
}

// One row serves both loaders: the TGA test puts quality in the global texFilterQuality, the BMP
// test passes it as an argument.
struct FilterCase {
    int quality;
    GLint mag, min;
};
// Anything but 0, 1, 2 keeps GL's defaults (linear / nearest-mipmap-linear).
const FilterCase filterCases[] = {
    {0, GL_NEAREST, GL_NEAREST},
    {1, GL_LINEAR, GL_LINEAR},
    {2, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
    {5, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
    {-1, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
    {3, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
};

TEST_F(TextureGL, TgaFiltersFollowQualityAndWrapRepeats) {
    std::string path = write("f.tga", makeTga(4, 4, 32));
    for (const FilterCase& c : filterCases) {
        texFilterQuality = c.quality;
        TgaImage r;
        ASSERT_TRUE(loadTGA(r, path.c_str())) << c.quality;
        ASSERT_NE(r.textureName, 0u);
        glBindTexture(GL_TEXTURE_2D, r.textureName);
        Filters f = boundFilters();
        EXPECT_EQ(f.mag, c.mag) << c.quality;
        EXPECT_EQ(f.min, c.min) << c.quality;
        expectRepeat();
        // This record is local and not part of textureSet, so TearDown won't release it. The test
        // frees both halves itself: the GL texture and the malloc'd pixels.
        glDeleteTextures(1, &r.textureName);
        std::free(r.pixels);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGL, BmpFiltersFollowTheArgument) {
    std::string path = write("f.bmp", makeBmp(4, 4));
    // With 0 in the global, a loader that read it would give GL_NEAREST for every row, and the
    // rows with GL_LINEAR would fail.
    texFilterQuality = 0; // the argument counts, not the global
    for (const FilterCase& c : filterCases) {
        GLuint name = loadBMP(path.c_str(), c.quality);
        ASSERT_NE(name, 0u);
        glBindTexture(GL_TEXTURE_2D, name);
        Filters f = boundFilters();
        EXPECT_EQ(f.mag, c.mag) << c.quality;
        EXPECT_EQ(f.min, c.min) << c.quality;
        expectRepeat();
        glDeleteTextures(1, &name);
    }
}

TEST_F(TextureGL, TgaPixelsReachTheTextureWithMipmaps) {
    struct Case {
        int w, h, bpp;
        GLenum format;
        bool alpha;
    };
    // 4x4 and 8x2 are powers of two and take the exact comparison below; 3x5 takes the scaled
    // branch. The file name is reused, each case overwriting the last.
    const Case cases[] = {
        {4, 4, 32, GL_RGBA, true}, {3, 5, 24, GL_RGB, false}, {8, 2, 24, GL_RGB, false}};
    texFilterQuality = 2;
    for (const Case& c : cases) {
        std::string path = write("p.tga", makeTga(c.w, c.h, c.bpp));
        TgaImage r;
        ASSERT_TRUE(loadTGA(r, path.c_str())) << c.w << "x" << c.h;
        ASSERT_NE(r.pixels, nullptr);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.bitsPerPixel, c.bpp);
        glBindTexture(GL_TEXTURE_2D, r.textureName);
        // A mipmap level that was never defined reports width 0, so w1 > 0 shows that level 1
        // exists.
        GLint w = 0, h = 0, alphaBits = -1, w1 = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
        EXPECT_GT(w1, 0) << "mipmap level 1 missing";
        EXPECT_EQ(alphaBits > 0, c.alpha);
        if (w == c.w && h == c.h) { // power-of-two sizes go up unscaled
            size_t bpp = size_t(c.bpp / 8);
            std::vector<unsigned char> back(size_t(w) * size_t(h) * bpp);
            // Packs rows without padding to match the size of back. Under GL's default alignment
            // of 4, a 9-byte RGB row would take 12 bytes and the read could run past the buffer.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, c.format, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(0, std::memcmp(back.data(), r.pixels, back.size())) << c.w << "x" << c.h;
            // and the file's first pixel arrives with red and blue swapped
            Bytes file = makeTga(c.w, c.h, c.bpp);
            // The file starts 7, 20, 33 in B, G, R order, so the texture has to start 33, 20, 7.
            EXPECT_EQ(back[0], file[18 + 2]);
            EXPECT_EQ(back[1], file[18 + 1]);
            EXPECT_EQ(back[2], file[18 + 0]);
        } else {
            // GLU scales non-power-of-two images; the record keeps the file's pixels.
            EXPECT_GT(w, 0);
            EXPECT_EQ(r.pixels[0], makeTga(c.w, c.h, c.bpp)[18 + 2]);
        }
        glDeleteTextures(1, &r.textureName);
        std::free(r.pixels);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGL, BmpRowsGoBottomFirst) {
    std::string path = write("rows.bmp", makeBmp(4, 4));
    GLuint name = loadBMP(path.c_str(), 2);
    glBindTexture(GL_TEXTURE_2D, name);
    // glGetTexImage returns the lowest row first, and a BMP with positive height stores its bottom
    // row first, so row y here is row y of makeBmp. Pixel (3, 2) sits at byte (2*4+3)*3 = 33 and
    // reads 120, 80, 200.
    std::vector<unsigned char> back(4 * 4 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = &back[size_t(y * 4 + x) * 3];
            EXPECT_EQ(p[0], x * 40) << x << "," << y;
            EXPECT_EQ(p[1], y * 40) << x << "," << y;
            EXPECT_EQ(p[2], 200);
        }
    glDeleteTextures(1, &name);
}

TEST_F(TextureGL, BmpFailuresThrowTheirCodes) {
    std::string garbage = write("garbage.bmp", Bytes(300, 0x5A));
    Bytes truncated = makeBmp(16, 16);
    // A full 16x16 file is 54 + 768 = 822 bytes. At 70 the header is whole but only 16 pixel bytes
    // follow, so the header alone gives no reason to refuse it.
    truncated.resize(70);
    std::string shortFile = write("short.bmp", truncated);
    struct Case {
        const char* name;
        const char* path;
        int code;
    };
    // The cases keep raw pointers into these strings, so the strings must be named variables that
    // outlive the array.
    std::string missing = (dir_ / "missing.bmp").string();
    const Case cases[] = {
        {"null path", nullptr, 1},
        {"missing", missing.c_str(), 2},
        {"garbage", garbage.c_str(), 2},
        {"truncated", shortFile.c_str(), 2},
    };
    for (const Case& c : cases) {
        try {
            // loadBMP reports failure by throwing, unlike loadTGA, which returns false. Reaching
            // the next line therefore means the failure went unnoticed.
            loadBMP(c.path, 2);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const TEX_LOADER_ERROR& e) {
            EXPECT_EQ(e.code, c.code) << c.name;
            EXPECT_EQ(e.detail, 0) << c.name;
        }
    }
}

TEST_F(TextureGL, WholeTableLoadsFromTheGeneratedData) {
    fs::current_path(KORVANE_GAME_DIR);
    fs::path log = captureLog();
    // Blending is switched off beforehand so that the check further down shows loading sets the
    // blend function without enabling blending.
    glDisable(GL_BLEND);
    texFilterQuality = 2;
    ASSERT_TRUE(loadTextureSet());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A set drops duplicates, so its final size equals the table size only if no two entries share
    // a GL name.
    std::set<GLuint> names;
    for (int i = 0; i < TextureSet::count; ++i) {
        SCOPED_TRACE(textureFiles[i]);
        EXPECT_NE(textureSet.names[i], 0u);
        EXPECT_EQ(textureSet.loadFailed[i], 0);
        names.insert(textureSet.names[i]);
        glBindTexture(GL_TEXTURE_2D, textureSet.names[i]);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_TRUE(w == 256 || w == 512) << w;
        EXPECT_TRUE(h == 256 || h == 512) << h;
        EXPECT_EQ(boundFilters().min, GL_LINEAR_MIPMAP_NEAREST);
        expectRepeat();
        const TgaImage& r = textureSet.tgaImages[i];
        // TGA entries keep their decoded pixels and size in the record, and the size matches the
        // texture, so nothing was rescaled. BMP entries leave the record without pixels.
        if (textureIsTga(textureFiles[i])) {
            EXPECT_EQ(r.textureName, textureSet.names[i]);
            EXPECT_NE(r.pixels, nullptr);
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
        } else {
            EXPECT_EQ(r.pixels, nullptr);
        }
    }
    EXPECT_EQ(names.size(), size_t(TextureSet::count));

    // the fixed state the drawing code relies on
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint func = 0, src = 0, dst = 0;
    GLfloat ref = 0, amb[4], dif[4], pos[4], model[4];
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(func, GL_GREATER);
    EXPECT_NEAR(ref, 0.001f, 1e-6f);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    glGetLightfv(GL_LIGHT1, GL_AMBIENT, amb);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, dif);
    glGetLightfv(GL_LIGHT1, GL_POSITION, pos); // eye space; the modelview is identity here
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(amb[k], 1.0f);
        EXPECT_FLOAT_EQ(dif[k], 1.0f);
        EXPECT_FLOAT_EQ(model[k], 1.0f);
    }
    EXPECT_FLOAT_EQ(pos[1], 5.0f);
    // A w of 1 makes this a positional light; 0 would make it directional.
    EXPECT_FLOAT_EQ(pos[3], 1.0f);
    // The log is buffered by stdio, so without a flush the file could look empty even after
    // something was logged.
    std::fflush(logFile);
    EXPECT_EQ(fileText(log), "") << "nothing to report for good files";

    // The name is saved before deleteAll zeroes the array, so GL itself can be asked whether the
    // texture is gone. TearDown calls deleteAll again on the zeroed set.
    GLuint first = textureSet.names[0];
    textureSet.deleteAll();
    EXPECT_FALSE(glIsTexture(first));
    for (int i = 0; i < TextureSet::count; ++i)
        EXPECT_EQ(textureSet.names[i], 0u);
}

TEST_F(TextureGL, BrokenTgaLeavesNameZeroAndTheGameGoesOn) {
    useDataCopy();
    // Three ways for a TGA to be bad: missing, cut short and of an unsupported type. Even a
    // 256x256 image at 24 bits needs 196626 bytes, so 5000 can't hold the pixels.
    fs::remove(dir_ / "data/ground3.tga");
    fs::resize_file(dir_ / "data/walls.tga", 5000);
    {
        Bytes rle = makeTga(4, 4, 24);
        // Byte 2 is the image type and 10 means run-length encoded. The rest of the header stays
        // valid, so the type alone causes the refusal.
        rle[2] = 10;
        write("data/timer.tga", rle);
    }
    fs::path log = captureLog();
    ASSERT_TRUE(loadTextureSet());
    for (int i = 0; i < TextureSet::count; ++i) {
        bool broken = i == TEX_GROUND3 || i == TEX_WALLS_TGA || i == TEX_TIMER;
        EXPECT_EQ(textureSet.names[i] == 0, broken) << textureFiles[i];
        // A bad TGA shows only as a zero name; loadFailed stays 0 for it and the log stays empty.
        EXPECT_EQ(textureSet.loadFailed[i], 0);
    }
    std::fflush(logFile);
    EXPECT_EQ(fileText(log), "");
}

TEST_F(TextureGL, MissingBmpStopsLoadingWithAClearLine) {
    struct Case {
        const char* remove;
        int index;
    };
    const Case cases[] = {{"data/bb.bmp", TEX_BALL},
                          {"data/grafity.bmp", TEX_GRAFFITI},
                          {"data/walls.bmp", TEX_WALLS_BMP}};
    useDataCopy();
    for (const Case& c : cases) {
        fs::path kept = dir_ / "kept.bmp";
        // Moved aside, not deleted, and put back at the end of the loop, so each case has exactly
        // one file missing.
        fs::rename(dir_ / c.remove, kept);
        fs::path log = captureLog();
        testing::internal::CaptureStderr();
        bool ok = loadTextureSet();
        std::string err = testing::internal::GetCapturedStderr();
        std::fflush(logFile);
        std::string logged = fileText(log);
        std::string line = std::string("cannot load texture ") + c.remove;
        EXPECT_FALSE(ok) << c.remove;
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        // Textures load in table order: the entry before the missing file has a name and the one
        // after is still 0. The second check relies on deleteAll having cleared the previous
        // case's names.
        EXPECT_NE(textureSet.names[c.index - 1], 0u) << "loaded before the failure";
        if (c.index + 1 < TextureSet::count) {
            EXPECT_EQ(textureSet.names[c.index + 1], 0u) << "nothing after it";
        }
        textureSet.deleteAll();
        std::fclose(logFile);
        // Restoring the old log here keeps TearDown from closing the same stream twice and lets
        // the next case open a new one.
        logFile = savedLog_;
        fs::rename(kept, dir_ / c.remove);
    }
}

TEST_F(TextureGL, GlErrorIsLoggedWithTheTexture) {
    fs::current_path(KORVANE_GAME_DIR);
    fs::path log = captureLog();
    glEnable(0x7FFF); // leaves GL_INVALID_ENUM pending for the first texture's check
    ASSERT_TRUE(loadTextureSet());
    std::fflush(logFile);
    // 1280 is GL_INVALID_ENUM in decimal. The whole log is compared, so this also shows that the
    // error is reported once, for entry 0, and not repeated for later textures.
    std::string expected = std::string("TexLoader: OpenGL error code: 1280, errorstr: ") +
                           reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM)) +
                           ", texture name: data/ground4.tga, load nr: 0\n";
    EXPECT_EQ(fileText(log), expected);
    EXPECT_EQ(textureSet.loadFailed[0], 0) << "only out-of-memory marks the index";
    EXPECT_NE(textureSet.names[0], 0u);
}

} // namespace
