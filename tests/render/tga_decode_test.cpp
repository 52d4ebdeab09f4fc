// SPDX-License-Identifier: GPL-2.0-or-later
// TGA decoding without GL: which headers are accepted and what the pixels become.
#include "render/TextureSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An 18-byte header followed by width*height pixels of `bpp` bits whose bytes
// count up from 1 (B, G, R[, A] in file order).
Bytes makeTga(int width, int height, int bpp, unsigned char type = 2, unsigned char idLen = 0,
              unsigned char mapType = 0) {
    // Bytes 0 to 2 are the ID length, colour map type and image type; the nine zeros cover the
    // colour map fields and the image origin. A non-zero idLen changes the header only, as no ID
    // bytes are added.
    Bytes b = {idLen, mapType, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.push_back((unsigned char)(width & 0xFF));
    b.push_back((unsigned char)(width >> 8));
    b.push_back((unsigned char)(height & 0xFF));
    b.push_back((unsigned char)(height >> 8));
    b.push_back((unsigned char)bpp);
    b.push_back(0x28); // descriptor: top-left origin and alpha bits, ignored by the loader
    size_t n = size_t(width) * size_t(height) * size_t(bpp / 8);
    // Values run from 1 to 250 and then start again, so a zero in the decoded output can't have
    // come from the file.
    for (size_t i = 0; i < n; ++i)
        b.push_back((unsigned char)(1 + i % 250));
    return b;
}

// Frees the pixels when the scope ends, including when an ASSERT returns early. It holds a
// reference, so it must be declared after its record in order to be destroyed first. A record
// without pixels is fine, since free accepts null.
struct Freed {
    TgaImage& r;
    ~Freed() {
        std::free(r.pixels);
        r.pixels = nullptr;
    }
};

struct HeaderCase {
    const char* name;
    Bytes bytes;
    bool accepted;
};

// Takes the bytes by value, so the caller's copy stays as it was. The offset must lie inside the
// file; it isn't checked.
Bytes withByte(Bytes b, size_t at, unsigned char v) {
    b[at] = v;
    return b;
}

TEST(TgaDecode, HeaderRules) {
    // Each refused case departs from an accepted header in one respect, so a failure points to one
    // rule. Offset 5 is in the colour map length, 8 in the x origin, 11 in the y origin and 17 is
    // the descriptor. The 8-bit and 16-bit files carry all their pixel bytes, so their depth is
    // the reason and not their length.
    const HeaderCase cases[] = {
        {"24-bit plain", makeTga(2, 2, 24), true},
        {"32-bit plain", makeTga(2, 2, 32), true},
        {"image ID field", makeTga(2, 2, 24, 2, 4), false},
        {"colour map present", makeTga(2, 2, 24, 2, 0, 1), false},
        {"RLE true colour (type 10)", makeTga(2, 2, 24, 10), false},
        {"colour-mapped (type 1)", makeTga(2, 2, 24, 1), false},
        {"grey (type 3)", makeTga(2, 2, 24, 3), false},
        {"16-bit", makeTga(2, 2, 16), false},
        {"8-bit", makeTga(2, 2, 8), false},
        {"zero width", makeTga(0, 2, 24), false},
        {"zero height", makeTga(2, 0, 32), false},
        {"x origin set", withByte(makeTga(2, 2, 24), 8, 1), false},
        {"y origin set", withByte(makeTga(2, 2, 24), 11, 1), false},
        {"colour map length set", withByte(makeTga(2, 2, 24), 5, 1), false},
        {"descriptor ignored", withByte(makeTga(2, 2, 24), 17, 0xFF), true},
        {"odd width", makeTga(3, 5, 24), true},
    };
    for (const HeaderCase& c : cases) {
        TgaImage r;
        Freed f{r};
        EXPECT_EQ(decodeTGA(c.bytes.data(), c.bytes.size(), r), c.accepted) << c.name;
        // A refused header must also leave pixels null, so a caller has nothing to free.
        EXPECT_EQ(r.pixels != nullptr, c.accepted) << c.name;
    }
}

TEST(TgaDecode, SwapsRedAndBlueKeepsAlphaAndRowOrder) {
    struct Case {
        int bpp;
        Bytes expected; // first two pixels after decoding
    };
    // The file bytes count 1, 2, 3 and so on. At 24 bits, 1 2 3 becomes 3 2 1; at 32 bits, 1 2 3 4
    // becomes 3 2 1 4, with alpha in place.
    const Case cases[] = {
        {24, {3, 2, 1, 6, 5, 4}},
        {32, {3, 2, 1, 4, 7, 6, 5, 8}},
    };
    for (const Case& c : cases) {
        Bytes file = makeTga(2, 3, c.bpp);
        TgaImage r;
        Freed f{r};
        ASSERT_TRUE(decodeTGA(file.data(), file.size(), r)) << c.bpp;
        EXPECT_EQ(r.width, 2);
        EXPECT_EQ(r.height, 3);
        EXPECT_EQ(r.bitsPerPixel, c.bpp);
        EXPECT_EQ(r.textureName, 0u); // decoding makes no texture
        EXPECT_EQ(Bytes(r.pixels, r.pixels + c.expected.size()), c.expected) << c.bpp;
        // last pixel of the last row stays last (rows in file order)
        size_t bytes = size_t(2 * 3 * c.bpp / 8);
        // At 24 bits the image has 18 bytes and the last pixel starts at 15. The file holds 16,
        // 17, 18 there, so the decoded pixel must read 18, 17, 16. A vertical flip would move it
        // to another row.
        size_t last = bytes - size_t(c.bpp / 8);
        EXPECT_EQ(r.pixels[last], file[18 + last + 2]);
        EXPECT_EQ(r.pixels[last + 2], file[18 + last]);
    }
}

TEST(TgaDecode, TruncatedInputIsRefusedAtEveryLength) {
    Bytes file = makeTga(4, 4, 32);
    // The whole file is 18 + 64 = 82 bytes, so lengths 0 to 81 cover cuts inside the header, right
    // after it and inside the pixels.
    for (size_t len = 0; len < file.size(); ++len) {
        TgaImage r;
        Freed f{r};
        EXPECT_FALSE(decodeTGA(file.data(), len, r)) << len;
        EXPECT_EQ(r.pixels, nullptr) << len;
    }
    TgaImage r;
    Freed f{r};
    Bytes longer = file;
    longer.resize(file.size() + 100, 0xAA); // trailing data (a TGA footer) is fine
    EXPECT_TRUE(decodeTGA(longer.data(), longer.size(), r));
}

TEST(TgaDecode, LyingSizeDoesNotAllocate) {
    // 65535 x 65535 x 32 bits claimed, a few bytes present
    Bytes file = makeTga(1, 1, 32);
    // Bytes 12 to 15 are the width and height. The claim comes to 65535 * 65535 * 4 = 17179344900
    // bytes, more than 32 bits can hold, against 22 bytes present. The length has to be compared
    // in a wider type, before any buffer is requested.
    file[12] = file[13] = file[14] = file[15] = 0xFF;
    TgaImage r;
    Freed f{r};
    EXPECT_FALSE(decodeTGA(file.data(), file.size(), r));
    EXPECT_FALSE(decodeTGA(nullptr, 0, r));
}

TEST(TgaDecode, SecondDecodeReplacesTheFirst) {
    // The two differ in width, height and depth, so a field left over from the first decode would
    // show. The guard frees only the buffer held at the end; the first one is up to decodeTGA.
    Bytes a = makeTga(2, 2, 24), b = makeTga(4, 1, 32);
    TgaImage r;
    Freed f{r};
    ASSERT_TRUE(decodeTGA(a.data(), a.size(), r));
    ASSERT_TRUE(decodeTGA(b.data(), b.size(), r)); // the leak checker sees the first buffer freed
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.bitsPerPixel, 32);
    // a refused file leaves the record as it was
    Bytes bad = makeTga(2, 2, 16);
    // The 16-bit file is 2 wide, so a width still at 4 shows the refusal came before the record
    // was changed. A caller can keep using its old image.
    EXPECT_FALSE(decodeTGA(bad.data(), bad.size(), r));
    EXPECT_EQ(r.width, 4);
}

// File-level failures return before any GL call, so they run without a context.
TEST(TgaFile, MissingTruncatedAndMalformedFilesAreRefused) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korvane_tga_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary)
            .write((const char*)b.data(), (std::streamsize)b.size());
        return (dir / name).string();
    };
    Bytes good = makeTga(8, 8, 32);
    // One byte short of 274, the smallest possible cut in the pixels. The next file stops at 15 of
    // the 18 header bytes.
    Bytes shortPixels(good.begin(), good.end() - 1);
    Bytes shortHeader(good.begin(), good.begin() + 15);
    Bytes huge = makeTga(1, 1, 24);
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
    struct Case {
        const char* name;
        // Owns its string, because the paths are built as temporaries that would be gone before
        // the loop runs.
        std::string path;
    };
    const Case cases[] = {
        {"missing", (dir / "none.tga").string()},
        {"short pixels", write("a.tga", shortPixels)},
        {"short header", write("b.tga", shortHeader)},
        {"empty", write("c.tga", {})},
        {"huge claim", write("d.tga", huge)},
        {"rle", write("e.tga", makeTga(8, 8, 24, 10))},
        {"16-bit", write("f.tga", makeTga(8, 8, 16))},
        {"a folder", dir.string()},
    };
    // Every kind of failure has to end the same way: false, no texture name and no pixels. On
    // Linux a folder can be opened for reading but not read, so that case depends on the read
    // result being checked.
    for (const Case& c : cases) {
        TgaImage r;
        Freed f{r};
        EXPECT_FALSE(loadTGA(r, c.path.c_str())) << c.name;
        EXPECT_EQ(r.textureName, 0u) << c.name;
        EXPECT_EQ(r.pixels, nullptr) << c.name;
    }
    TgaImage r;
    EXPECT_FALSE(loadTGA(r, nullptr));
    std::filesystem::remove_all(dir);
}

TEST(TextureTable, TgaChosenByDotTgaAnywhere) {
    struct Case {
        const char* path;
        bool tga;
    };
    // The test is a case-sensitive search for ".tga" in the whole path, not a check of the
    // extension. So "data/x.tga.bmp" counts as TGA, while "data/x.TGA" and "data/xtga" don't. Null
    // and empty paths give false.
    const Case cases[] = {
        {"data/ground.tga", true},
        {"data/x.tga.bmp", true},
        {"data/.tga/sky.bmp", true},
        {"data/sky.bmp", false},
        {"data/x.TGA", false},
        {"data/xtga", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureIsTga(c.path), c.tga) << (c.path ? c.path : "null");
}

TEST(TextureTable, PathsAndKinds) {
    int tgas = 0;
    for (int i = 0; i < TextureSet::count; ++i) {
        ASSERT_NE(textureFiles[i], nullptr);
        // rfind with start 0 can match only at the beginning, so 0 means the path starts with
        // "data/" and any other path gives npos.
        EXPECT_EQ(std::string(textureFiles[i]).rfind("data/", 0), 0u) << i;
        tgas += textureIsTga(textureFiles[i]) ? 1 : 0;
    }
    // A fixed total, so adding or removing a TGA entry in the table means changing this number
    // too.
    EXPECT_EQ(tgas, 14);
    // These pairs tie the index constants to the table order. An entry inserted in the table but
    // not in the constants would shift the later paths and fail here.
    EXPECT_STREQ(textureFiles[TEX_GROUND4], "data/ground4.tga");
    EXPECT_STREQ(textureFiles[TEX_OUTER_WALLS], "data/03700469.bmp");
    EXPECT_STREQ(textureFiles[TEX_TIMER], "data/timer.tga");
    EXPECT_STREQ(textureFiles[TEX_GRAFFITI], "data/grafity.bmp");
}

} // namespace
