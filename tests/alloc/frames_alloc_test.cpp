// SPDX-License-Identifier: GPL-2.0-or-later
// GAME frames allocate nothing: the real game, started as the entry function
// starts it (settings, window and textures, sound, every game object), plays
// frames with balls flying, both weapons firing, bursts, the HUD and the
// console, while every heap allocation of the main thread is counted. The
// only ones allowed are the texts of on-screen messages.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "alloc/AllocCounter.h"
#include "app/App.h"
#include "app/Window.h"
#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "core/Actions.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/Utf8.h"
#include "core/platform/Platform.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "game/ScoreTable.h"
#include "render/Hud.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "support/Files.h"
#include "support/GameHarness.h"
#include "support/Xvfb.h"
#include "ui/Menu.h"

namespace fs = std::filesystem;

namespace {

// The game as runGame brings it up, in a private folder beside the built data.
bool startGame() {
    static int state = 0; // 0 not tried, 1 up, 2 failed
    if (state) return state == 1;
    state = 2;
    if (!sharedXvfb()) return false;
    // Entered for the life of the process and removed at its end.
    static WorkDir work("alloc");
    const fs::path& dir = work.path();
    fs::create_directory_symlink(fs::path(KORVANE_GAME_DIR) / "data", dir / "data");
    std::ofstream(dir / "korvane.config")
        << configWith({{"fullScreen", "0"}, {"soundStat", "1"}, {"showfps", "1"}});
    std::ofstream(dir / "alsoft-null.conf") << "[general]\ndrivers=null\n";
    setenv("ALSOFT_CONF", (dir / "alsoft-null.conf").c_str(), 1);

    readSettings("korvane.config");
    if (!createGLWindow("Korvane " KORVANE_VERSION, windowWidth, windowHeight, colourBits, fullScreen))
        return false;
    if (soundStat) soundSystem.init();
    initialiseGame();
    buildDisplayLists();
    frameTimer.lap();
    soundSystem.playMusic();
    console.open();
    for (int i = 0; i < 5; ++i)
        console.print("a line of console text to draw over the game");
    state = 1;
    return true;
}

void pumpEvents() {
    platform::Event e;
    while (platform::pollEvent(e))
        if (e.type != platform::Event::quit) windowProc(e);
}

// The left button held, through the window procedure as the player's click
// comes (pressed again should anything have let it go).
void holdFireButton() {
    if (inputFeed.held(KEY_MOUSE1)) return;
    platform::Event down;
    down.type = platform::Event::mouseDown;
    down.button = 1;
    windowProc(down);
}

// Points the player's view at the nearest active ball.
void aimAtNearestBall() {
    int best = -1;
    float bestDist = 0.0f;
    for (int i = 0; i < ballList.count; ++i) {
        const Ball& b = ballList.items[i];
        if (b.state != ACTIVE) continue;
        const float d = (b.pos - player.position).length();
        if (best < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    if (best < 0 || bestDist <= 0.0f) return;
    const Vec3 d = ballList.items[best].pos - player.position;
    player.yaw = std::atan2(d.z, d.x);
    player.pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.y / bestDist)));
    player.updateLookDir();
}

struct FrameTally {
    long frames = 0;
    long ownInQuietFrames = 0;   // frames that posted no message
    long quietFramesWithOwn = 0; // how many such frames allocated
    long ownInMessageFrames = 0;
    long messageFrames = 0;
    long worstMessageFrame = 0;
    long driverAllocations = 0;
    long framesWithBursts = 0;
    uintptr_t firstOwnCaller = 0;
    long firstBadFrame = -1;
};

// One frame of the loop as the main loop runs it, with the game's inputs set
// by the scenario before it. Returns the tally's view of that frame.
void countedFrame(FrameTally& t, long index) {
    FrameTimer frameStart;
    frameStart.lap();
    alloc::start();
    pumpEvents();
    runFrame();
    alloc::stop();
    const bool posted = game.messageClock.elapsed() < frameStart.elapsed();
    const alloc::Counts c = alloc::counts();
    ++t.frames;
    t.driverAllocations += c.others;
    if (posted) {
        ++t.messageFrames;
        t.ownInMessageFrames += c.ours;
        if (c.ours > t.worstMessageFrame) t.worstMessageFrame = c.ours;
    } else if (c.ours > 0) {
        t.ownInQuietFrames += c.ours;
        ++t.quietFramesWithOwn;
        if (t.firstBadFrame < 0) {
            t.firstBadFrame = index;
            t.firstOwnCaller = alloc::firstOwnCaller();
        }
    }
    for (int i = 0; i < ballList.count; ++i)
        if (ballList.items[i].state == DYING) {
            ++t.framesWithBursts;
            break;
        }
}

class AllocationFreeFrames : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(startGame()) << "the game did not start"; }
};

TEST_F(AllocationFreeFrames, GameFramesAllocateOnlyMessageTexts) {
    // A running game at a level with many balls, destroyed balls replaced.
    game.newGame();
    game.startLevel(3, 8);
    game.state = GAME;
    live = 1;
    evershot = 1;
    usemouse = 0;
    info = 1;
    draw = 1;
    const int ballsAtStart = ballList.count;
    ASSERT_GT(ballsAtStart, 20);

    const int warmUp = 150;
    const int frames = 1000;
    FrameTally tally;
    int shotgunShots = 0;
    int roundsFired = 0;
    const int scoreBefore = player.score;
    for (int f = -warmUp; f < frames; ++f) {
        // Machine gun and shotgun take turns in stretches of 100 frames.
        const bool machineGun = ((f + warmUp) / 100) % 2 == 0;
        player.weapon = machineGun ? MACHINE_GUN : SHOTGUN;
        if (player.ammo < 10) player.ammo = 60;
        // The console is drawn over the game for a stretch (its bitmap text is
        // slow on the software renderer, so not for the whole run).
        if (f == 20 - warmUp) console.close();
        if (f == 0) console.open();
        if (f == 100) console.close();
        holdFireButton();
        aimAtNearestBall();
        const int ammoBefore = player.ammo;
        const double sinceShotgun = player.shotgunClock.elapsed();
        if (f < 0) {
            pumpEvents();
            runFrame();
        } else {
            countedFrame(tally, f);
        }
        // Ammunition balls refill the gun, so only the frame's spending counts.
        if (machineGun && player.ammo < ammoBefore)
            roundsFired += ammoBefore - player.ammo;
        else if (!machineGun && player.shotgunClock.elapsed() < sinceShotgun)
            ++shotgunShots;
    }
    platform::Event up;
    up.type = platform::Event::mouseUp;
    up.button = 1;
    windowProc(up);

    EXPECT_EQ(tally.ownInQuietFrames, 0)
        << tally.quietFramesWithOwn << " frames without a new message allocated; the first "
        << "was frame " << tally.firstBadFrame << ", called from executable offset 0x" << std::hex
        << tally.firstOwnCaller << " (addr2line -f -C -e test_alloc)";
    // A message is one owned string, two when both sequence bonuses fall in one frame.
    EXPECT_LE(tally.worstMessageFrame, 2);

    // The frames did what they were meant to.
    EXPECT_EQ(tally.frames, frames);
    EXPECT_EQ(game.state, GAME);
    EXPECT_GT(roundsFired, 20);
    EXPECT_GT(shotgunShots, 3);
    EXPECT_GT(player.score, scoreBefore);
    EXPECT_GT(tally.framesWithBursts, 100);
    EXPECT_GT(tally.messageFrames, 0) << "no sequence bonus message in the run";
    EXPECT_GE(ballList.count, ballsAtStart / 2) << "evershot keeps the arena full";
    std::printf("frames %ld, message frames %ld (%ld own allocations), driver allocations %ld, "
                "malloc %s\n",
                tally.frames, tally.messageFrames, tally.ownInMessageFrames,
                tally.driverAllocations, alloc::seesMalloc() ? "counted" : "not counted");
}

// The console's keys work in fixed buffers: editing, history, completion (also
// when it lists candidates), the wheel, and the cursor drawn inside the line.
TEST_F(AllocationFreeFrames, ConsoleKeysAllocateNothing) {
    struct Key {
        unsigned char ch;
        uint32_t vk;
    };
    std::vector<Key> keys;
    auto type = [&](const char* text) {
        for (const char* p = text; *p; ++p)
            keys.push_back({(unsigned char)*p, 0x41});
    };
    type("tim");
    keys.push_back({'\t', VK_TAB});
    keys.push_back({0x15, 'U'});
    type("s");
    keys.push_back({'\t', VK_TAB});
    keys.push_back({0x15, 'U'});
    type("live 1");
    keys.push_back({0, VK_LEFT});
    keys.push_back({0, VK_HOME});
    keys.push_back({0, VK_DELETE});
    type("l");
    keys.push_back({0, VK_END});
    keys.push_back({'\r', VK_RETURN});
    keys.push_back({0, VK_UP});
    keys.push_back({0, VK_DOWN});
    keys.push_back({0, VK_UP});
    keys.push_back({0, VK_LEFT});
    keys.push_back({0, VK_PRIOR});
    keys.push_back({'\b', VK_BACK});

    const int savedState = game.state;
    game.state = MENU;
    console.open();
    long own = 0;
    // The first pass warms the GL driver up (it builds its state for new
    // drawing the first time); the second is counted.
    for (int pass = 0; pass < 2; ++pass) {
        live = 0;
        console.lines[0][0] = '\0';
        console.input.cursor = -1;
        for (const Key& k : keys) {
            // As the window hands them over: the key, its character, a notch.
            platform::Event down, typed, notch;
            down.type = platform::Event::keyDown;
            down.vk = k.vk;
            down.scan = 0x10;
            typed.type = platform::Event::character;
            typed.ch = k.ch;
            typed.scan = 0x10;
            notch.type = platform::Event::wheel;
            notch.notches = 1;
            console.input.blinkOn = 1;
            if (pass == 1) alloc::start();
            windowProc(down);
            if (k.ch) windowProc(typed);
            if (k.vk == VK_PRIOR) windowProc(notch);
            console.update();
            console.draw();
            if (pass == 1) {
                alloc::stop();
                own += alloc::counts().ours;
            }
        }
    }
    EXPECT_EQ(own, 0);
    EXPECT_EQ(live, 1) << "the line was typed, edited and run";
    EXPECT_STREQ(console.lines[0], "live1") << "recalled, then edited";
    game.state = savedState;
}

// Letters beyond ASCII, once their glyphs are kept, cost no allocation
// either: typed into the console line, in a scroll-back full of them, and on
// the score page with names of other scripts and a code page's.
TEST_F(AllocationFreeFrames, KeptLettersAllocateNothing) {
    const uint32_t letters[] = {0x416, 0x451, 0x3A9, 0x3BC, 0x142, 0xF3, 0x20AC, 0x1F600};
    const int savedState = game.state, savedPage = game.page;
    game.state = MENU;
    console.open();
    for (int i = 0; i < 40; ++i)
        console.print("\xd0\x96\xd1\x91\xd0\xbb\xd1\x83\xd0\xb4\xd1\x8c \xce\xa9\xce\xbc\xce\xad"
                      "\xce\xb3\xce\xb1 Zo\xc5\x82\xc3\xb3\xc5\xba\xc4\x87 \xe2\x82\xac \xff");
    scoreTable.clear();
    scoreTable.addScore(300, "\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f");
    scoreTable.addScore(200, "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1");
    scoreTable.addScore(100, "J\xfcrgen \x80");
    menuSystem.buildScorePage(scoreTable);
    game.page = PAGE_SCORES;
    long own = 0;
    for (int pass = 0; pass < 2; ++pass) {
        console.lines[0][0] = '\0';
        console.input.cursor = -1;
        for (uint32_t letter : letters) {
            // As the window hands them over: the letter with no key of its
            // own (a tool's keysym), then Left and Backspace.
            platform::Event typed;
            typed.type = platform::Event::character;
            typed.ch = letter;
            typed.scan = 0;
            for (uint32_t vk : {(uint32_t)VK_PACKET, (uint32_t)VK_LEFT, (uint32_t)VK_BACK}) {
                platform::Event down;
                down.type = platform::Event::keyDown;
                down.vk = vk;
                down.scan = vk == VK_LEFT ? 0x4B : 0x0E;
                console.input.blinkOn = 1;
                if (pass == 1) alloc::start();
                windowProc(vk == VK_PACKET ? typed : down);
                console.update();
                menuSystem.draw();
                console.draw();
                if (pass == 1) {
                    alloc::stop();
                    own += alloc::counts().ours;
                }
            }
            windowProc(typed);
            console.update();
        }
    }
    EXPECT_EQ(own, 0);
    EXPECT_GT(utf8Length(console.lines[0]), 5u) << "the letters the font has went in";
    game.state = savedState;
    game.page = savedPage;
    scoreTable.clear();
}

// Frames being recorded as a demo, and frames played back from one, allocate
// nothing either: the recording's room and the playback's are taken when
// they start, and given back when they end.
TEST_F(AllocationFreeFrames, RecordedAndPlayedFramesAllocateNothing) {
    game.newGame();
    game.startLevel(2, 4);
    game.state = GAME;
    invisible = 1; // no touches, so no messages
    live = 1;
    usemouse = 0;
    draw = 1;
    console.close();
    console.runNow("record allocfree");
    runFrame(); // the recording starts after this frame
    ASSERT_TRUE(demos.recording());
    long own = 0;
    platform::Event walk;
    walk.type = platform::Event::keyDown;
    walk.vk = 'W';
    walk.scan = 0x11;
    windowProc(walk);
    for (int f = 0; f < 150; ++f) {
        if (f == 60) console.enqueue("set evershot 0"); // a recorded line
        alloc::start();
        pumpEvents();
        runFrame();
        alloc::stop();
        own += alloc::counts().ours;
    }
    walk.type = platform::Event::keyUp;
    windowProc(walk);
    EXPECT_EQ(own, 0) << "recording";
    console.runNow("stoprecord");
    runFrame(); // writes the file
    ASSERT_EQ(demos.mode(), DemoSystem::IDLE);

    ASSERT_TRUE(demos.play("allocfree", true));
    demos.startPending();
    own = 0;
    // The demo holds 151 frames: the 150 above and the one stoprecord ran in,
    // which ends the playback (its report allocates).
    for (int f = 0; f < 150; ++f) {
        ASSERT_TRUE(demos.playing()) << f;
        alloc::start();
        pumpEvents();
        runFrame();
        alloc::stop();
        own += alloc::counts().ours;
    }
    EXPECT_EQ(own, 0) << "playing";
    runFrame();
    EXPECT_FALSE(demos.playing());
    EXPECT_TRUE(demos.lastMatched()) << demos.lastReport();
    invisible = 0;
}

// The counter itself: it must see what the game's code allocates, directly or
// through the runtime, and leave the driver's allocations out of that count.
TEST_F(AllocationFreeFrames, CounterTellsOwnAllocationsFromTheDrivers) {
    struct Case {
        const char* name;
        long own; // -1: malloc cases that only a sanitized build sees
        void (*run)();
    };
    static volatile int sink = 0;
    // Kept where the compiler must store them, so it cannot drop the allocations.
    static void* volatile kept = nullptr;
    static int* volatile keptInt = nullptr;
    static const Case cases[] = {
        {"new int", 1,
         [] {
             keptInt = new int(3);
             delete keptInt;
         }},
        {"long std::string", 1,
         [] {
             std::string s(200, 'x');
             sink = s[5];
         }},
        {"vector reserve", 1,
         [] {
             std::vector<int> v;
             v.reserve(1000);
             sink = (int)v.capacity();
         }},
        {"malloc", -1,
         [] {
             kept = std::malloc(64);
             std::free(kept);
         }},
        {"fopen", -1,
         [] {
             FILE* f = std::fopen("korvane.config", "r");
             if (f) std::fclose(f);
         }},
        {"nothing", 0, [] { sink = sink + 1; }},
        {"GL texture upload", 0,
         [] {
             static unsigned char pixels[64 * 64 * 4];
             GLuint name = 0;
             glGenTextures(1, &name);
             glBindTexture(GL_TEXTURE_2D, name);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
             glFinish();
             glDeleteTextures(1, &name);
         }},
    };
    for (const Case& c : cases) {
        alloc::start();
        c.run();
        alloc::stop();
        const long want = c.own >= 0 ? c.own : (alloc::seesMalloc() ? 1 : 0);
        if (c.own == -1 && alloc::seesMalloc())
            EXPECT_GE(alloc::counts().ours, want) << c.name;
        else
            EXPECT_EQ(alloc::counts().ours, want) << c.name;
    }
}

} // namespace
