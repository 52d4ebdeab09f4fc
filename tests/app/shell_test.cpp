// SPDX-License-Identifier: GPL-2.0-or-later
// The shell without a display: frame clock, world scale, the game's rand,
// the key ring and the key table.
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "app/Window.h"
#include "core/platform/Platform.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>
#include <cstring>
#include <set>

static uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(WorldScale, ExactFloatValues) {
    computeWorldScale();
    EXPECT_EQ(bits(0.0016666667f), 0x3ADA740Eu);
    EXPECT_EQ(bits(worldScale), 0x3C888889u);
    EXPECT_FLOAT_EQ(scaled(600.0f), 10.000001f);
    EXPECT_FLOAT_EQ(inverseWorldScale(), 59.999996f);
    float v = 80.0f;
    scaleInPlace(v);
    EXPECT_EQ(v, 1.3333334f);
}

TEST(FrameTimer, NeverLappedHasZeroDelta) {
    FrameTimer t;
    EXPECT_EQ(t.delta(), 0.0f);
    EXPECT_GE(t.elapsed(), 0.0);
}

TEST(FrameTimer, QuickLapsAreSmallAndNeverNegative) {
    FrameTimer t;
    const FrameTimer watch;
    t.lap();
    t.lap();
    EXPECT_GE(t.delta(), 0.0f);
    EXPECT_LE(t.delta(), watch.elapsed()) << "no longer than the two laps took";
}

TEST(FrameTimer, LapMeasuresTheIntervalThatEnded) {
    FrameTimer t;
    t.rewind(2.0);
    EXPECT_GE(t.elapsed(), 2.0);
    const FrameTimer watch;
    t.lap();
    EXPECT_GE(t.delta(), 2.0f);
    const double since = t.elapsed();
    EXPECT_LE(since, watch.elapsed()) << "a new interval began";
}

TEST(GameRand, FifteenBitRangeAndTheClassicSequence) {
    gameSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(gameRand(), e);
    gameSrand(12345);
    int lo = 1 << 30, hi = -1;
    for (int i = 0; i < 200000; ++i) {
        int r = gameRand();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, GAME_RAND_MAX);
}

TEST(GameRand, SameSeedSameSequence) {
    gameSrand(777);
    int a[8];
    for (int& v : a) v = gameRand();
    gameSrand(777);
    for (int v : a) EXPECT_EQ(gameRand(), v);
}

TEST(KeyQueue, ThreeHundredPressesLeaveTheFortyFourNewest) {
    KeyQueue q;
    for (int i = 1; i <= 300; ++i) q.push(0, (uint32_t)i, 0);
    std::vector<uint32_t> got;
    for (uint32_t vk = q.next(); !q.emptyFlag; vk = q.next()) got.push_back(vk);
    ASSERT_EQ(got.size(), 44u);
    EXPECT_EQ(got.front(), 257u);
    EXPECT_EQ(got.back(), 300u);
}

TEST(KeyQueue, CharacterJoinsTheKeyEventWithItsScanCode) {
    KeyQueue q;
    q.push(0, 'A', 0x1E);
    q.setChar('\r', 0x1F); // another key's control character: nothing to type
    EXPECT_EQ(q.chars[q.writeIndex], 0u);
    q.setChar(0x142, 0x1E); // U+0142, whole
    EXPECT_EQ(q.chars[q.writeIndex], 0x142u);
    EXPECT_EQ(q.next(), (uint32_t)'A');
    EXPECT_EQ(q.emptyFlag, 0);
    EXPECT_EQ(q.next(), 0u);
    EXPECT_EQ(q.emptyFlag, 1);
}

// Text that no key of the game's made (a keysym a tool mapped in, a second
// character of one key) is an event of its own, never lost nor written over
// the character of the key before it.
TEST(KeyQueue, CharacterWithoutItsKeyIsAnEventOfItsOwn) {
    KeyQueue q;
    q.push(0, 'A', 0x1E);
    q.setChar('a', 0x1E);
    q.setChar(0x0301, 0x1E);  // a second character of the same key
    q.setChar(0x03A9, 0);     // no key at all
    q.setChar(0x1F600, 0x1F); // another key's
    const uint32_t want[][2] = {
        {'A', 'a'}, {VK_PACKET, 0x0301}, {VK_PACKET, 0x03A9}, {VK_PACKET, 0x1F600}};
    for (const auto& w : want) {
        EXPECT_EQ(q.next(), w[0]);
        EXPECT_EQ(q.chars[q.readIndex & 255], w[1]);
    }
    EXPECT_TRUE(q.empty());
}

TEST(KeyQueue, StepBackLeavesTheEventForTheNextReader) {
    KeyQueue q;
    q.push(0, VK_RETURN, 0x1C);
    EXPECT_EQ(q.next(), (uint32_t)VK_RETURN);
    q.readIndex -= 1; // the position before slot 1
    EXPECT_EQ(q.next(), (uint32_t)VK_RETURN);
    // From slot 0 a reader steps back to -1, which is before slot 0.
    KeyQueue w;
    for (int i = 0; i < 256; ++i) w.push(0, (uint32_t)(i + 1), 0);
    w.readIndex = 255;
    EXPECT_EQ(w.next(), 256u); // slot 0 holds the 256th event
    w.readIndex -= 1;
    EXPECT_EQ(w.readIndex, -1);
    EXPECT_EQ(w.next(), 256u);
}

struct KeyCase {
    int sdl;
    uint32_t vk;
    uint32_t scan;
};

TEST(WindowProc, WheelNotchesGatherUntilTakenAndInputZeroSwallowsThem) {
    mouseWheel = 0;
    platform::Event e;
    e.type = platform::Event::wheel;
    e.notches = 2;
    windowProc(e);
    e.notches = -1;
    windowProc(e);
    EXPECT_EQ(mouseWheel, 1);
    input = 0;
    e.notches = 5;
    windowProc(e);
    input = 1;
    EXPECT_EQ(mouseWheel, 1);
    // Nobody taking them for a long while does not run the count away.
    for (int i = 0; i < 5000; ++i)
        windowProc(e);
    EXPECT_LT(mouseWheel, 1100);
    mouseWheel = 0;
}

TEST(KeyTable, PcCodesOfTheKeysTheGameReads) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, 'A', 0x1E},         {SDL_SCANCODE_Z, 'Z', 0x2C},
        {SDL_SCANCODE_W, 'W', 0x11},         {SDL_SCANCODE_0, '0', 0x0B},
        {SDL_SCANCODE_1, '1', 0x02},         {SDL_SCANCODE_2, '2', 0x03},
        {SDL_SCANCODE_BACKSPACE, 8, 0x0E},   {SDL_SCANCODE_RETURN, 13, 0x1C},
        {SDL_SCANCODE_ESCAPE, 27, 0x01},     {SDL_SCANCODE_SPACE, 32, 0x39},
        {SDL_SCANCODE_PAGEUP, 33, 0x49},     {SDL_SCANCODE_PAGEDOWN, 34, 0x51},
        {SDL_SCANCODE_LEFT, 37, 0x4B},       {SDL_SCANCODE_UP, 38, 0x48},
        {SDL_SCANCODE_RIGHT, 39, 0x4D},      {SDL_SCANCODE_DOWN, 40, 0x50},
        {SDL_SCANCODE_F1, 0x70, 0x3B},       {SDL_SCANCODE_GRAVE, 0xC0, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x10, 0x2A},   {SDL_SCANCODE_RSHIFT, 0x10, 0x36},
        {SDL_SCANCODE_PERIOD, 0xBE, 0x34},   {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    };
    for (const KeyCase& c : cases) {
        uint32_t vk, scan;
        platform::keyCodes(c.sdl, vk, scan);
        EXPECT_EQ(vk, c.vk) << "scancode " << c.sdl;
        EXPECT_EQ(scan, c.scan) << "scancode " << c.sdl;
    }
}

TEST(KeyTable, EveryLetterAndDigitHasItsOwnScanCode) {
    std::set<uint32_t> scans;
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc) {
        uint32_t vk, scan;
        platform::keyCodes(sc, vk, scan);
        EXPECT_NE(vk, 0u);
        EXPECT_LT(scan, 128u);
        scans.insert(scan);
    }
    EXPECT_EQ(scans.size(), 36u);
    uint32_t vk, scan;
    platform::keyCodes(-1, vk, scan);
    EXPECT_EQ(vk, 0u);
    platform::keyCodes(100000, vk, scan);
    EXPECT_EQ(vk, 0u);
}

TEST(ExtensionTokens, WholeTokensOnly) {
    struct Case {
        const char* list;
        const char* name;
        bool present;
    } cases[] = {
        {"GL_ARB_multitexture WGL_EXT_swap_control GL_EXT_bgra", "WGL_EXT_swap_control", true},
        {"GL_ARB_multitexture WGL_EXT_swap_control_tear", "WGL_EXT_swap_control", false},
        {"WGL_EXT_swap", "WGL_EXT_swap_control", false},
        {"GL_EXT_bgra", "GL_EXT_bgra", true},
        {"  GL_EXT_bgra  ", "GL_EXT_bgra", true},
        {"XGL_EXT_bgra", "GL_EXT_bgra", false},
        {"", "GL_EXT_bgra", false},
        {nullptr, "GL_EXT_bgra", false},
        {"GL_EXT_bgra", nullptr, false},
        {"GL_EXT_bgra", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasExtensionToken(c.list, c.name), c.present)
            << (c.list ? c.list : "(null)") << " / " << (c.name ? c.name : "(null)");
}
