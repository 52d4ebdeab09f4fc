// SPDX-License-Identifier: GPL-2.0-or-later
// The generated data folder: every file there, in the formats the loaders
// take, looking like what it is where numbers can tell, and the same bytes on
// every run of the generator.
#include "core/platform/Platform.h"
#include "render/TextureSet.h"

#include "app/WindowIcon.h"

#include <AL/alut.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Holds the built data folder to tables of measurable expectations and checks that the generator
// reproduces it. Texture tests decode an entry into a Picture with loadPicture and measure its
// alpha, seams or mean colours. Sound tests load samples into a Pcm through ALUT, inside a context
// that the fixture opens once for its suite. Generator tests run the tool as a child process
// through runGenerator, write into temporary folders and compare the results byte by byte. The
// soundCases table serves both the sound tests and the check on the generator's output, and the
// environment declared here is what runGenerator copies for the child.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Used with paths relative to the data folder, such as those found in a generator's output. Paths
// from the tables already start with "data/" and are joined to KORVANE_GAME_DIR instead.
const fs::path dataDir = fs::path(KORVANE_GAME_DIR) / "data";

// A file that cannot be opened gives an empty vector rather than an error, so code that indexes
// into the result checks its size first.
std::vector<unsigned char> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

// RGBA picture of any table entry, rows bottom first; BMPs get alpha 255.
struct Picture {
    // bpp is the depth of the file, not of rgba, which has four bytes per pixel whatever the
    // source was.
    int w = 0, h = 0, bpp = 0;
    std::vector<unsigned char> rgba;
    // There is no range check: x must be below w and y below h. In a picture 256 wide, at(3, 2)
    // points to byte (2 * 256 + 3) * 4 = 2060.
    const unsigned char* at(int x, int y) const {
        return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    }
};

// Chooses the decoder by the file name and widens either result to RGBA, so the tests need only
// one pixel layout. After false the contents of pic mean nothing.
bool loadPicture(int index, Picture& pic) {
    fs::path path = fs::path(KORVANE_GAME_DIR) / textureFiles[index];
    if (textureIsTga(textureFiles[index])) {
        std::vector<unsigned char> bytes = readBytes(path);
        TgaImage r;
        if (!decodeTGA(bytes.data(), bytes.size(), r)) return false;
        pic.w = r.width, pic.h = r.height, pic.bpp = r.bitsPerPixel;
        // Bytes per source pixel, which also decides where alpha comes from. With 24 bits n is 3,
        // so k = 3 falls through to 255; with 32 bits all four bytes are copied. Pixel 5 of a
        // 24-bit picture is read from bytes 15 to 17 and written to bytes 20 to 23.
        int n = r.bitsPerPixel / 8;
        pic.rgba.resize(size_t(pic.w) * size_t(pic.h) * 4);
        for (size_t i = 0; i < size_t(pic.w) * size_t(pic.h); ++i)
            for (int k = 0; k < 4; ++k)
                pic.rgba[i * 4 + size_t(k)] = k < n ? r.pixels[i * size_t(n) + size_t(k)] : 255;
        // The decoded buffer belongs to the caller and comes from the C allocator, so it is
        // released here, after the copy, and not with delete.
        std::free(r.pixels);
        return true;
    }
    std::vector<unsigned char> rgb;
    if (!platform::readBMP(path.c_str(), pic.w, pic.h, rgb)) return false;
    // readBMP reports no depth, so 24 is filled in here. The size test therefore reads the real
    // depth from the file's header.
    pic.bpp = 24;
    pic.rgba.resize(size_t(pic.w) * size_t(pic.h) * 4);
    for (size_t i = 0; i < size_t(pic.w) * size_t(pic.h); ++i) {
        for (int k = 0; k < 3; ++k)
            pic.rgba[i * 4 + size_t(k)] = rgb[i * 3 + size_t(k)];
        pic.rgba[i * 4 + 3] = 255;
    }
    return true;
}

struct AlphaStats {
    double clear = 0, partial = 0, opaque = 0; // fractions of alpha 0, 1..254, 255
};
// Counts pixels per alpha class, then divides by the pixel count. In a 256 x 256 picture 16384
// pixels of alpha 0 give clear = 16384 / 65536 = 0.25, and the three fractions add up to 1.
AlphaStats alphaStats(const Picture& p) {
    AlphaStats s;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        // The nested conditional yields one of the three fields itself, not a copy, so the +=
        // lands in the struct.
        unsigned char a = p.rgba[i + 3];
        (a == 0 ? s.clear : a == 255 ? s.opaque : s.partial) += 1;
    }
    double n = double(p.w) * p.h;
    s.clear /= n, s.partial /= n, s.opaque /= n;
    return s;
}

// A picture that does not load ends the whole test, because nothing after it could be measured; a
// wrong size or format is only recorded and the loop goes on to the next entry.
TEST(GeneratedTextures, EveryEntryLoadsAtAPowerOfTwoSize) {
    for (int i = 0; i < TextureSet::count; ++i) {
        SCOPED_TRACE(textureFiles[i]);
        Picture p;
        ASSERT_TRUE(loadPicture(i, p));
        EXPECT_TRUE(p.w == 256 || p.w == 512) << p.w;
        EXPECT_TRUE(p.h == 256 || p.h == 512) << p.h;
        if (textureIsTga(textureFiles[i])) {
            // The raw header is read again because the decoded Picture does not keep the image
            // type. A TGA header is 18 bytes long, and the size check keeps the read of byte 2
            // within the data.
            std::vector<unsigned char> head =
                readBytes(fs::path(KORVANE_GAME_DIR) / textureFiles[i]);
            ASSERT_GE(head.size(), 18u);
            EXPECT_EQ(head[2], 2) << "uncompressed true colour";
            EXPECT_TRUE(p.bpp == 24 || p.bpp == 32);
        } else {
            // The two BMP headers take 14 + 40 = 54 bytes, and the low byte of the bit depth lies
            // at offset 28.
            std::vector<unsigned char> head =
                readBytes(fs::path(KORVANE_GAME_DIR) / textureFiles[i]);
            ASSERT_GE(head.size(), 54u);
            EXPECT_EQ(head[28], 24) << "24-bit BMP";
        }
    }
}

TEST(GeneratedTextures, TransparencyWhereTheSceneNeedsIt) {
    struct Case {
        int index;
        // Fractions from 0 to 1. Only the clear part has an upper bound; partial and opaque have
        // lower bounds alone, so 0.0 there means no demand.
        double minClear, maxClear, minPartial, minOpaque;
    };
    // The TEX_GROUND2 row, for example, asks for 0.5% to 20% clear pixels and at least 60% opaque
    // ones. In the TEX_TIMER row both clear bounds are 0, so a single pixel of alpha 0 fails it.
    const Case cases[] = {
        // floors: holes show the lower ground plane, most of the floor stays solid
        {TEX_GROUND, 0.01, 0.5, 0.0, 0.4},
        {TEX_GROUND2, 0.005, 0.2, 0.0, 0.6},
        {TEX_GROUND3, 0.01, 0.5, 0.0, 0.4},
        {TEX_GROUND4, 0.1, 0.7, 0.0, 0.2},
        // the dome lets the sky through its glass
        {TEX_WALLS_TGA, 0.0, 1.0, 0.3, 0.1},
        {TEX_WALLS_WINDOWS, 0.0, 0.1, 0.05, 0.5},
        // HUD pictures and bursts stand on a clear ground
        {TEX_CROSSHAIR, 0.5, 0.98, 0.0, 0.01},
        {TEX_HEALTH_ICON, 0.3, 0.9, 0.0, 0.1},
        {TEX_WINCHESTER, 0.3, 0.95, 0.0, 0.05},
        {TEX_MACHINEGUN, 0.3, 0.95, 0.0, 0.05},
        {TEX_SPARK, 0.2, 0.9, 0.05, 0.0},
        {TEX_AMMO_SPARK, 0.2, 0.9, 0.05, 0.0},
        {TEX_MEDIC_SPARK, 0.2, 0.9, 0.05, 0.0},
        // the stall ball must not get holes from the alpha test
        {TEX_TIMER, 0.0, 0.0, 0.1, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(textureFiles[c.index]);
        Picture p;
        ASSERT_TRUE(loadPicture(c.index, p));
        // loadPicture fills in alpha 255 for 24-bit files, so without this check the fractions
        // could describe that filler instead of alpha stored in the file.
        ASSERT_EQ(p.bpp, 32);
        AlphaStats s = alphaStats(p);
        EXPECT_GE(s.clear, c.minClear);
        EXPECT_LE(s.clear, c.maxClear);
        EXPECT_GE(s.partial, c.minPartial);
        EXPECT_GE(s.opaque, c.minOpaque);
    }
    // bursts fade out before their edges, so no sprite shows a square rim
    for (int index : {TEX_SPARK, TEX_AMMO_SPARK, TEX_MEDIC_SPARK, TEX_CROSSHAIR}) {
        Picture p;
        ASSERT_TRUE(loadPicture(index, p));
        int rim = 0;
        // k walks the top and bottom rows and the left and right columns at once, with the width
        // as its limit for both, so these pictures have to be square. Corners are added twice,
        // which does not matter for a sum that must be 0.
        for (int k = 0; k < p.w; ++k)
            rim += p.at(k, 0)[3] + p.at(k, p.h - 1)[3] + p.at(0, k)[3] + p.at(p.w - 1, k)[3];
        EXPECT_EQ(rim, 0) << textureFiles[index];
        // The crosshair is held to the clear rim only; the bursts must also be nearly opaque in
        // the middle.
        if (index != TEX_CROSSHAIR) {
            EXPECT_GE(p.at(p.w / 2, p.h / 2)[3], 200) << textureFiles[index];
        }
    }
}

// Difference between neighbouring columns (or rows) i and i+1, wrapping at the end.
std::vector<double> neighbourDiffs(const Picture& p, bool columns) {
    // n is the number of lines compared and m the number of pixels along each, so one loop handles
    // both directions.
    int n = columns ? p.w : p.h, m = columns ? p.h : p.w;
    std::vector<double> d(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        // The last line is compared with the first: for n = 256, i = 255 gives j = 0. The last
        // entry of the result is therefore the step across the tile border, which the seam test
        // relies on.
        int j = (i + 1) % n;
        double sum = 0;
        for (int k = 0; k < m; ++k) {
            const unsigned char* a = columns ? p.at(i, k) : p.at(k, i);
            const unsigned char* b = columns ? p.at(j, k) : p.at(k, j);
            for (int c = 0; c < 4; ++c)
                sum += std::abs(int(a[c]) - int(b[c]));
        }
        // The mean per pixel of the differences summed over four channels, so it ranges from 0 to
        // 1020. Two lines that differ by 2 in red, green and blue everywhere give 6.
        d[size_t(i)] = sum / m;
    }
    return d;
}

TEST(GeneratedTextures, RepeatingTexturesTileWithoutASeam) {
    // The step across the wrap must look like a step inside the picture. For
    // soft textures it stays within the top 2% of inner steps; textures with
    // grooves and joints on the tile border (lit on one side, shaded on the
    // other) only need to stay within their largest inner step.
    struct Case {
        int index;
        bool soft;
        bool vertical; // repeats upwards too
    };
    const Case cases[] = {
        {TEX_GROUND, true, true},       {TEX_GROUND2, false, true},
        {TEX_GROUND3, true, true},      {TEX_GROUND4, true, true},
        {TEX_WALLS_TGA, true, true},    {TEX_SKY, true, true},
        {TEX_OUTER_WALLS, false, true}, {TEX_WALLS_WINDOWS, false, true},
        {TEX_WALLS_BMP, false, false}, // only its lower third shows, on the lowest dome ring
        {TEX_BALL, true, false},        {TEX_AMMO_BALL, true, false},
        {TEX_HEALTH_BALL, true, false},
    };
    for (const Case& c : cases) {
        Picture p;
        ASSERT_TRUE(loadPicture(c.index, p));
        for (bool columns : {true, false}) {
            if (!columns && !c.vertical) continue;
            std::vector<double> d = neighbourDiffs(p, columns);
            // The seam has to be taken out before sorting. Left in, it would count among the inner
            // steps, and the largest of them could never be smaller than the seam itself.
            double seam = d.back();
            d.pop_back();
            std::sort(d.begin(), d.end());
            // With 256 columns 255 inner steps remain, and the soft limit uses index int(255 *
            // 0.98) = 249. If that step is 4.0, the seam may reach 4.0 * 1.25 + 1.0 = 6.0. The
            // added 1.0 leaves some room when the inner steps are close to 0.
            double limit =
                c.soft ? d[size_t(double(d.size()) * 0.98)] * 1.25 + 1.0 : d.back() + 1.0;
            EXPECT_LE(seam, limit)
                << textureFiles[c.index] << (columns ? " left/right" : " top/bottom") << " median "
                << d[d.size() / 2];
        }
    }
}

TEST(GeneratedTextures, FourDistinctFloors) {
    const int floors[] = {TEX_GROUND, TEX_GROUND2, TEX_GROUND3, TEX_GROUND4};
    Picture p[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(loadPicture(floors[i], p[i]));
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            // The loop below uses one index for both pictures, so their byte counts must agree
            // first.
            ASSERT_EQ(p[i].rgba.size(), p[j].rgba.size());
            double diff = 0;
            for (size_t k = 0; k < p[i].rgba.size(); ++k)
                diff += std::abs(int(p[i].rgba[k]) - int(p[j].rgba[k]));
            // The mean difference per byte, alpha included, on a scale of 0 to 255. Each of the
            // six pairs must exceed 20.
            EXPECT_GT(diff / double(p[i].rgba.size()), 20.0)
                << textureFiles[floors[i]] << " vs " << textureFiles[floors[j]];
        }
}

TEST(GeneratedTextures, BallsWearTheirColours) {
    struct Case {
        int index;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        bool (*test)(double r, double g, double b);
    };
    // Averages each channel over all pixels and takes no account of alpha.
    auto mean = [](const Picture& p, double& r, double& g, double& b) {
        r = g = b = 0;
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            r += p.rgba[i], g += p.rgba[i + 1], b += p.rgba[i + 2];
        double n = double(p.w) * p.h;
        r /= n, g /= n, b /= n;
    };
    const Case cases[] = {
        {TEX_BALL, [](double r, double g,
                      double b) { return r > g + 10 && r > b + 10 && g < 90; }}, // dark, red glow
        {TEX_HEALTH_BALL,
         [](double r, double g, double b) {
             return r > 180 && g > 150 && b > 150 && r > g;
         }}, // white and red
        {TEX_AMMO_BALL,
         [](double r, double g, double b) { return r > b + 50 && g > b + 30; }}, // brass
        {TEX_SKY, [](double r, double g,
                     double b) { return b > r + 30 && b > g && b > 150; }}, // blue with clouds
    };
    for (const Case& c : cases) {
        Picture p;
        ASSERT_TRUE(loadPicture(c.index, p));
        double r, g, b;
        mean(p, r, g, b);
        EXPECT_TRUE(c.test(r, g, b))
            << textureFiles[c.index] << " mean " << r << " " << g << " " << b;
    }
}

// ---- sounds ---------------------------------------------------------------------------------

struct SoundCase {
    const char* path;
    double minSeconds, maxSeconds;
    // Decides which end check applies: one-shots must begin and end near silence, loops must join
    // smoothly from the last sample to the first.
    bool loop;
};
// The number of rows is fixed in two other places: the 21 in the parsing test and the 43 files
// expected from the generator. A new sound changes all three.
const SoundCase soundCases[] = {
    {"data/sshotf1b.wav", 0.3, 1.5, false},
    {"data/machgf1b.wav", 0.03, 0.14, false}, // seven shots a second
    {"data/ric2.wav", 0.2, 1.5, false},
    {"data/rocklx1a.wav", 0.8, 3.0, false},
    {"data/hgrenb1a.wav", 0.05, 0.5, false},
    {"data/hgrenb2a.wav", 0.05, 0.5, false},
    {"data/sounds/player/jump1.wav", 0.1, 0.6, false},
    {"data/sounds/player/pain25_1.wav", 0.1, 1.0, false},
    {"data/sounds/player/pain50_1.wav", 0.1, 1.0, false},
    {"data/sounds/player/pain100_1.wav", 0.1, 1.2, false},
    {"data/sounds/player/pain75_1.wav", 0.1, 1.0, false},
    {"data/sounds/player/Footsteps.wav", 0.8, 4.0, false},
    {"data/sounds/game/impressive_a.wav", 0.4, 2.5, false},
    {"data/sounds/game/excellent_a.wav", 0.4, 2.5, false},
    {"data/sounds/background/fla22k_01_loop.wav", 16.0, 60.0, true},
    {"data/sounds/player/death3.wav", 0.5, 3.0, false},
    {"data/sounds/game/am_pkup.wav", 0.1, 1.0, false},
    {"data/sounds/game/use_nothing.wav", 0.02, 0.3, false},
    {"data/sounds/game/m_health.wav", 0.2, 1.5, false},
    {"data/sounds/game/ar2_pkup.wav", 0.2, 1.5, false},
    {"data/sounds/game/wearoff.wav", 0.5, 4.0, true},
};

struct Pcm {
    std::vector<int16_t> s;
    int rate = 0;
    ALenum format = 0;
};

class GeneratedSounds : public testing::Test {
  protected:
    // ALUT's loaders want a current context; OpenAL Soft's null device gives one
    // without any sound hardware.
    static void SetUpTestSuite() {
        // Must come before alutInit, which opens the device; OpenAL Soft picks its driver from
        // this variable at that point.
        setenv("ALSOFT_DRIVERS", "null", 1);
        ASSERT_EQ(alutInit(nullptr, nullptr), AL_TRUE) << alutGetErrorString(alutGetError());
    }
    static void TearDownTestSuite() { alutExit(); }
    // Copies the samples out and releases ALUT's buffer, so a Pcm owns its data. It does not judge
    // format or rate, and the samples are read as 16-bit whatever the format says.
    static bool load(const char* rel, Pcm& out) {
        fs::path p = fs::path(KORVANE_GAME_DIR) / rel;
        ALsizei size = 0;
        ALfloat freq = 0;
        ALvoid* data = alutLoadMemoryFromFile(p.c_str(), &out.format, &size, &freq);
        if (!data) return false;
        out.rate = int(freq);
        // size counts bytes, two to a sample: 44100 bytes become 22050 samples, one second at
        // 22050 Hz.
        out.s.assign((int16_t*)data, (int16_t*)data + size / 2);
        std::free(data);
        return true;
    }
};

TEST_F(GeneratedSounds, EveryFileParsesAsMono16At22050WithSaneLevels) {
    ASSERT_EQ(sizeof(soundCases) / sizeof(soundCases[0]), 21u);
    for (const SoundCase& c : soundCases) {
        SCOPED_TRACE(c.path);
        Pcm pcm;
        ASSERT_TRUE(load(c.path, pcm)) << alutGetErrorString(alutGetError());
        EXPECT_EQ(pcm.format, AL_FORMAT_MONO16);
        EXPECT_EQ(pcm.rate, 22050);
        double seconds = double(pcm.s.size()) / 22050.0;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        int peak = 0;
        for (int16_t v : pcm.s)
            peak = std::max(peak, std::abs(int(v)));
        // Peak level relative to full scale. A peak of 16384 gives about -6.0 dB and passes; the
        // two limits correspond to peaks of roughly 24570 and 11630. A silent file gives minus
        // infinity and fails the lower limit.
        double db = 20.0 * std::log10(peak / 32768.0);
        EXPECT_LE(db, -2.5) << "headroom";
        EXPECT_GE(db, -9.0) << "too quiet";
        // the deprecated loader the game itself uses reads the same samples
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        std::string full = (fs::path(KORVANE_GAME_DIR) / c.path).string();
        ALenum format = 0;
        void* data = nullptr;
        ALsizei size = 0, freq = 0;
        ALboolean loop = AL_FALSE;
        alutLoadWAVFile((ALbyte*)full.data(), &format, &data, &size, &freq, &loop);
        // This loader returns nothing, so a pointer that is still null is the sign that it failed.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(format, AL_FORMAT_MONO16);
        EXPECT_EQ(freq, 22050);
        EXPECT_EQ(size_t(size), pcm.s.size() * 2);
        alutUnloadWAV(format, data, size, freq);
#pragma GCC diagnostic pop
        // Loops are left out because they may be loud at both ends; LoopsJoinWithoutAClick checks
        // them instead.
        if (!c.loop) {
            // one-shots start and end in silence: no click
            EXPECT_LE(std::abs(int(pcm.s.front())), 400);
            EXPECT_LE(std::abs(int(pcm.s.back())), 400);
        }
    }
}

TEST_F(GeneratedSounds, LoopsJoinWithoutAClick) {
    for (const SoundCase& c : soundCases) {
        if (!c.loop) continue;
        SCOPED_TRACE(c.path);
        Pcm pcm;
        ASSERT_TRUE(load(c.path, pcm));
        std::vector<int> steps;
        for (size_t i = 1; i < pcm.s.size(); ++i)
            steps.push_back(std::abs(int(pcm.s[i]) - int(pcm.s[i - 1])));
        int joint = std::abs(int(pcm.s.front()) - int(pcm.s.back()));
        std::sort(steps.begin(), steps.end());
        // The joint may be no larger than the 99th percentile of the steps inside the sound. A
        // loop of 16 seconds has 352800 samples and 352799 steps, so the index is 349271.
        int high = steps[size_t(double(steps.size()) * 0.99)];
        EXPECT_LE(joint, high) << "end " << pcm.s.back() << " start " << pcm.s.front();
        // and something plays across the joint (the loop is not padded with silence)
        int nearJoint = 0;
        // 2205 samples are a tenth of a second at 22050 Hz, looked at from both ends. The shortest
        // loop allowed by the table, 0.5 seconds, has 11025 samples, so the indexes stay in range.
        for (size_t i = 0; i < 2205; ++i)
            nearJoint = std::max(
                {nearJoint, std::abs(int(pcm.s[i])), std::abs(int(pcm.s[pcm.s.size() - 1 - i]))});
        EXPECT_GT(nearJoint, 300);
    }
}

TEST_F(GeneratedSounds, PainCriesGrowWithTheDamageAndAllSoundsDiffer) {
    const char* pains[] = {"data/sounds/player/pain25_1.wav", "data/sounds/player/pain50_1.wav",
                           "data/sounds/player/pain75_1.wav", "data/sounds/player/pain100_1.wav"};
    size_t last = 0;
    for (const char* p : pains) {
        Pcm pcm;
        ASSERT_TRUE(load(p, pcm));
        // The cries are listed by rising damage and each must be strictly longer than the one
        // before. As last starts at 0, the first only has to contain something.
        EXPECT_GT(pcm.s.size(), last) << p;
        last = pcm.s.size();
    }
    std::map<std::vector<unsigned char>, const char*> seen;
    for (const SoundCase& c : soundCases) {
        auto bytes = readBytes(fs::path(KORVANE_GAME_DIR) / c.path);
        // The whole file content is the key. When it is already present, emplace inserts nothing
        // and returns the earlier entry, so the message can name both files.
        auto [it, fresh] = seen.emplace(bytes, c.path);
        EXPECT_TRUE(fresh) << c.path << " equals " << it->second;
    }
}

// ---- determinism ----------------------------------------------------------------------------

// The generator's exit status (-1 when it could not run or died), with the
// announcements made as the build made them unless `args` say otherwise; its
// stderr goes to `errors` when given. `path` replaces PATH when not empty.
int runGenerator(const fs::path& out, std::vector<std::string> args = {},
                 const std::string& path = "", const fs::path& errors = {}) {
    std::string exe = (fs::path(KORVANE_GAME_DIR) / ".." / "tools" / "korvane_assetgen").string();
    if (args.empty()) {
        const std::string speaker = KORVANE_ASSETGEN_SPEAKER;
        args = speaker.empty() ? std::vector<std::string>{"--fanfares"}
                               : std::vector<std::string>{"--speaker", speaker};
    }
    // The program's own path goes first, as argv[0], and the output folder last, after any
    // options.
    args.insert(args.begin(), exe);
    args.push_back(out.string());
    // These pointers refer into the strings of args, so args must not change from here until the
    // child has been started. The same holds for env and envp below.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // rfind with position 0 matches only at the start, so MANPATH= is kept while PATH= is dropped
    // in favour of the replacement.
    for (char** e = environ; *e; ++e)
        if (path.empty() || std::string(*e).rfind("PATH=", 0) != 0) env.push_back(*e);
    if (!path.empty()) env.push_back("PATH=" + path);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened in the child as descriptor 2. Its folder must already exist, since
    // O_CREAT makes only the file.
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = 0;
    // The executable is given by its path, so a replaced PATH affects only what the generator
    // itself looks up. A failure comes back as a nonzero return value, and then there is no child
    // to wait for.
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(Generator, SameBytesOnEveryRun) {
    // The process id keeps test processes that run at the same time apart; the removal that
    // follows clears anything left under a reused id.
    fs::path base = fs::temp_directory_path() / ("korvane_gen_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::path a = base / "a", b = base / "b";
    ASSERT_EQ(runGenerator(a), 0);
    ASSERT_EQ(runGenerator(b), 0);
    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(a))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), a).string());
    std::sort(files.begin(), files.end());
    const size_t icons = std::size(windowIconSizes);
    EXPECT_EQ(files.size(), 43u + icons)
        << "22 textures, 21 sounds and the window's icons, nothing else";
    // Adding 5 skips the leading "data/", because the output folder itself takes the place of the
    // data folder.
    for (int i = 0; i < TextureSet::count; ++i)
        EXPECT_TRUE(fs::exists(a / (textureFiles[i] + 5))) << textureFiles[i];
    for (const SoundCase& c : soundCases)
        EXPECT_TRUE(fs::exists(a / (c.path + 5))) << c.path;
    // Every size the game puts on its window, each a picture of that size.
    for (int size : windowIconSizes) {
        const fs::path icon = a / "icons" / (std::to_string(size) + ".png");
        platform::IconPicture picture;
        EXPECT_TRUE(readIconPicture(icon.c_str(), size, picture)) << icon;
    }
    for (const std::string& f : files) {
        auto bytesA = readBytes(a / f);
        EXPECT_EQ(bytesA, readBytes(b / f)) << f << " differs between two runs";
        EXPECT_EQ(bytesA, readBytes(dataDir / f)) << f << " differs from the built game folder";
    }
    fs::remove_all(base);
}

// Nothing stands in for a word that cannot be spoken: the run fails and says
// why, and no announcement is written.
struct SpeechFailure {
    std::vector<std::string> args;
    const char* path; // PATH for the generator ("" keeps the test's)
    const char* reason;
};

TEST(Generator, FailsWithTheReasonWhenItCannotSpeak) {
    const SpeechFailure cases[] = {
        {{}, "/nonexistent", "cannot run espeak-ng to speak \"Impressive\""},
        {{"--speaker", "/bin/false"},
         "",
         "/bin/false failed to speak \"Impressive\" (exit status 1)"},
        {{"--speaker", "/bin/true"}, "", "/bin/true gave no 16-bit WAV sound for \"Impressive\""},
    };
    const fs::path base =
        fs::temp_directory_path() / ("korvane_gen_speech_" + std::to_string(::getpid()));
    for (const SpeechFailure& c : cases) {
        // Each case starts from an empty folder, so neither an old error text nor an old sound can
        // decide its result. The folder is made here because errors.txt is opened in it before the
        // generator runs.
        fs::remove_all(base);
        fs::create_directories(base);
        std::vector<std::string> args = c.args;
        // Empty args would make runGenerator fall back to the build's own choice, which may be
        // fanfares and would then need no speech program.
        if (args.empty()) args = {"--speaker", "espeak-ng"};
        EXPECT_EQ(runGenerator(base / "data", args, c.path, base / "errors.txt"), 1) << c.reason;
        std::ifstream in(base / "errors.txt");
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string errors((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(base / "data/sounds/game/impressive_a.wav")) << c.reason;
        EXPECT_FALSE(fs::exists(base / "data/sounds/game/excellent_a.wav")) << c.reason;
    }
    fs::remove_all(base);
}

// The packager's choice without the speech synthesizer: two notes for each
// announcement, not the spoken words, and every other file as the build has it.
TEST(Generator, FanfaresOnlyWhenAskedFor) {
    const fs::path base =
        fs::temp_directory_path() / ("korvane_gen_fanfares_" + std::to_string(::getpid()));
    fs::remove_all(base);
    // Success with a PATH that leads nowhere shows that fanfares need no program found through it.
    ASSERT_EQ(runGenerator(base, {"--fanfares"}, "/nonexistent"), 0);
    const char* words[] = {"sounds/game/impressive_a.wav", "sounds/game/excellent_a.wav"};
    const bool spokenBuild = std::string(KORVANE_ASSETGEN_SPEAKER) != "";
    for (const char* w : words) {
        ASSERT_TRUE(fs::exists(base / w)) << w;
        // A build made with fanfares holds these same notes, so a difference can be expected only
        // where the build used a speaker.
        if (spokenBuild) {
            EXPECT_NE(readBytes(base / w), readBytes(dataDir / w)) << w;
        }
    }
    EXPECT_NE(readBytes(base / words[0]), readBytes(base / words[1]));
    for (auto& e : fs::recursive_directory_iterator(base)) {
        const fs::path rel = fs::relative(e.path(), base);
        if (!e.is_regular_file() || rel == words[0] || rel == words[1]) continue;
        EXPECT_EQ(readBytes(e.path()), readBytes(dataDir / rel)) << rel;
    }
    fs::remove_all(base);
}

TEST(Generator, RefusesAnUnwritableFolder) {
    fs::path base = fs::temp_directory_path() / ("korvane_gen_bad_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    // A regular file stands where a parent folder would be needed, so the output folder cannot be
    // created, even by a user whom permission bits would not stop.
    std::ofstream(base / "file") << "x";
    EXPECT_NE(runGenerator(base / "file" / "data"), 0);
    fs::remove_all(base);
}

} // namespace
