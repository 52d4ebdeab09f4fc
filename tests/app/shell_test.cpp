// SPDX-License-Identifier: GPL-2.0-or-later
// The shell without a display: frame clock, world scale, the game's rand,
// the players' events in their owners' rings, and the key table.
#include "app/Window.h"
#include "console/Console.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/platform/Platform.h"
#include "sim/Random.h"
#include "sim/WorldScale.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>
#include <cstring>
#include <set>

// Gives the raw bit pattern of a float, so a test can compare it exactly and in hex. The copy goes
// through memcpy because reading the float through a uint32_t pointer would break the aliasing
// rules.
static uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// computeWorldScale() runs first because the checks after it read the scale it sets. 0x3C888889 is
// the float nearest 1/60 and lies a little above it, which is why 600 scales to just over 10 and
// the inverse is just under 60.
TEST(WorldScale, ExactFloatValues) {
    computeWorldScale();
    // Pins only how the literal itself is rounded; no game function takes part.
    EXPECT_EQ(bits(0.0016666667f), 0x3ADA740Eu);
    EXPECT_EQ(bits(worldScale), 0x3C888889u);
    // EXPECT_FLOAT_EQ accepts a difference of up to four float steps; the bit check above and the
    // EXPECT_EQ on v below accept none.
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
    // Started after t but before both laps. The delta covers only the stretch between the two
    // laps, which lies inside the time watch measures, so the upper bound holds on a slow machine
    // too.
    const FrameTimer watch;
    t.lap();
    t.lap();
    EXPECT_GE(t.delta(), 0.0f);
    EXPECT_LE(t.delta(), watch.elapsed()) << "no longer than the two laps took";
}

TEST(FrameTimer, LapMeasuresTheIntervalThatEnded) {
    FrameTimer t;
    // Makes the running interval two seconds old without sleeping.
    t.rewind(2.0);
    EXPECT_GE(t.elapsed(), 2.0);
    // Starts before the lap and is read after t, so a fresh interval in t can't be longer. Had
    // lap() not begun a new one, since would still be over two seconds.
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
    // Both start outside the range, so the first draw replaces them. The fixed seed makes the
    // 200000 draws the same on each run; over 32768 possible values that is about six draws for
    // each, enough to meet both ends.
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

namespace {
// Leaves ch at its default, which the tests below expect to be 0 until a character joins the key.
InputEvent keyEvent(uint32_t vk, uint32_t scan) {
    InputEvent e;
    e.kind = InputEvent::key;
    e.vk = vk;
    e.scan = scan;
    return e;
}
InputEvent characterEvent(uint32_t ch, uint32_t scan) {
    InputEvent e;
    e.kind = InputEvent::character;
    e.ch = ch;
    e.scan = scan;
    return e;
}
} // namespace

// 300 events go into 256 places, so the oldest 44 are dropped: the front is number 45 and the back
// number 300.
TEST(InputEvents, AFloodKeepsTheNewestInTheOrderTheyCame) {
    InputEvents q;
    for (int i = 1; i <= 300; ++i)
        q.push(keyEvent((uint32_t)i, 0));
    ASSERT_EQ(q.size(), InputEvents::capacity);
    std::vector<uint32_t> got;
    for (; !q.empty(); q.pop())
        got.push_back(q.front().vk);
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(got.front(), 45u);
    EXPECT_EQ(got.back(), 300u);
    q.pop(); // nothing left: nothing happens
    EXPECT_TRUE(q.empty());
}

TEST(InputEvents, ACharacterJoinsTheKeyEventWithItsScanCode) {
    InputEvents q;
    q.push(keyEvent('A', 0x1E));
    q.push(characterEvent('a', 0x1F)); // another key's: an event of its own
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q.front().ch, 0u);
    EXPECT_EQ(q.at(1).kind, InputEvent::character);
    EXPECT_EQ(q.at(1).ch, (uint32_t)'a');
    q.clear();
    q.push(keyEvent('A', 0x1E));
    q.push(characterEvent('a', 0x1E));
    q.push(characterEvent('b', 0x1E)); // the key has its character already
    ASSERT_EQ(q.size(), 2);
    EXPECT_EQ(q.front().kind, InputEvent::key);
    EXPECT_EQ(q.front().ch, (uint32_t)'a');
    EXPECT_EQ(q.at(1).ch, (uint32_t)'b');
    // A code beyond one byte is carried whole.
    q.clear();
    // Cut to one byte, 0x20AC would arrive as 0xAC.
    q.push(keyEvent('E', 0x12));
    q.push(characterEvent(0x20AC, 0x12));
    EXPECT_EQ(q.front().ch, 0x20ACu);
}

// Three rounds of 255 events pass through 256 places with at most one held at a time. The scan
// code serves as a serial number, so a stale slot would show at the front.
TEST(InputEvents, TakenEventsAreGoneAndTheRingGoesRound) {
    InputEvents q;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < InputEvents::capacity - 1; ++i) {
            q.push(keyEvent(VK_RETURN, (uint32_t)i));
            ASSERT_EQ(q.front().scan, (uint32_t)i);
            q.pop();
            ASSERT_TRUE(q.empty());
        }
}

// Text that no key of the game's made (a keysym a tool mapped in, a second
// character of one key) is an event of its own, taken as VK_PACKET, never
// lost nor written over the character of the key before it.
TEST(InputEvents, ACharacterWithoutItsKeyIsAnEventOfItsOwn) {
    InputEvents q;
    q.push(keyEvent('A', 0x1E));
    q.push(characterEvent('a', 0x1E));
    q.push(characterEvent(0x0301, 0x1E));  // a second character of the same key
    q.push(characterEvent(0x03A9, 0));     // no key at all
    q.push(characterEvent(0x1F600, 0x1F)); // another key's
    q.push(keyEvent(VK_SHIFT, 0));         // a key with no scan code: no character is its
    q.push(characterEvent(0x0142, 0));
    // Pairs of key code and character, in order of arrival. Seven pushes leave six events, because
    // only the first 'a' joins its key; the last character shares scan code 0 with VK_SHIFT and
    // still stays apart.
    const uint32_t want[][2] = {{'A', 'a'},           {VK_PACKET, 0x0301}, {VK_PACKET, 0x03A9},
                                {VK_PACKET, 0x1F600}, {VK_SHIFT, 0},       {VK_PACKET, 0x0142}};
    ASSERT_EQ(q.size(), 6);
    for (const auto& w : want) {
        EXPECT_EQ(q.front().keyCode(), w[0]);
        EXPECT_EQ(q.front().ch, w[1]);
        q.pop();
    }
    EXPECT_TRUE(q.empty());
}

TEST(InputEvents, AControlCharacterWithoutItsKeyTypesNothing) {
    InputEvents q;
    q.push(keyEvent('A', 0x1E));
    q.push(characterEvent('\r', 0x1F)); // another key's control character
    q.push(characterEvent(0x7F, 0));
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q.front().ch, 0u);
    // Its own key's is the key's: Ctrl+U clears the line.
    q.push(characterEvent(0x15, 0x1E));
    ASSERT_EQ(q.size(), 1);
    EXPECT_EQ(q.front().ch, 0x15u);
}

// One expected row: the SDL scancode that goes in, and the vk and scan that come out. Two keys may
// share a vk, as both shifts do with 0x10, and then differ only in scan, 0x2A and 0x36.
struct KeyCase {
    int sdl;
    uint32_t vk;
    uint32_t scan;
};

TEST(WindowProc, WheelNotchesGatherForTheOpenConsoleAndInputZeroSwallowsThem) {
    console.reset();
    console.open();
    platform::Event e;
    e.type = platform::Event::wheel;
    e.notches = 2;
    windowProc(e);
    e.notches = -1;
    windowProc(e);
    EXPECT_EQ(console.pendingWheel(), 1);
    // input is a global, so it is set back to 1 before the check, or the later events here would
    // be swallowed too.
    input = 0;
    e.notches = 5;
    windowProc(e);
    input = 1;
    EXPECT_EQ(console.pendingWheel(), 1);
    // Nobody taking them for a long while does not run the count away.
    for (int i = 0; i < 5000; ++i)
        windowProc(e);
    // Unbounded, 5000 events of 5 notches would bring the count to 25001.
    EXPECT_LT(console.pendingWheel(), 1100);
    // A closed console gets none: the wheel is play's then.
    console.reset();
    windowProc(e);
    EXPECT_EQ(console.pendingWheel(), 0);
    // inputFeed is shared by the whole program and outlives this test, so it is reset for the
    // tests that follow.
    inputFeed.reset();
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
        // Left unset, so keyCodes() has to write both for each row.
        uint32_t vk, scan;
        platform::keyCodes(c.sdl, vk, scan);
        EXPECT_EQ(vk, c.vk) << "scancode " << c.sdl;
        EXPECT_EQ(scan, c.scan) << "scancode " << c.sdl;
    }
}

TEST(KeyTable, EveryLetterAndDigitHasItsOwnScanCode) {
    std::set<uint32_t> scans;
    // Relies on SDL numbering A to Z, then 1 to 9, then 0 without a gap: 36 codes. The set drops
    // duplicates, so a size of 36 means no two keys share a scan code.
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc) {
        uint32_t vk, scan;
        platform::keyCodes(sc, vk, scan);
        EXPECT_NE(vk, 0u);
        EXPECT_LT(scan, 128u);
        scans.insert(scan);
    }
    EXPECT_EQ(scans.size(), 36u);
    uint32_t vk, scan;
    // Numbers outside the table, below and above, give vk 0 instead of a key.
    platform::keyCodes(-1, vk, scan);
    EXPECT_EQ(vk, 0u);
    platform::keyCodes(100000, vk, scan);
    EXPECT_EQ(vk, 0u);
}

// A plain substring search would wrongly find WGL_EXT_swap_control inside
// WGL_EXT_swap_control_tear, and GL_EXT_bgra inside XGL_EXT_bgra. A null list, a null name and an
// empty name all count as not present.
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
