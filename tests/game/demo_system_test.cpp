// The demo commands as the console answers them, and a game recorded and
// played back through the frame's own demo steps without drawing.
#include "GameFixture.h"

#include <memory>
#include <string>

#include "app/Demos.h"
#include "core/GameClock.h"
#include "game/Demo.h"
#include "game/GameState.h"
#include "support/Files.h"

namespace {

class DemoCommands : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        work = std::make_unique<WorkDir>("demo-commands");
        console.init();
    }
    void TearDown() override {
        demos.stopPlayback();
        demos.shutdown();
        GameRules::TearDown();
        work.reset();
    }

    // A frame as runFrame runs it, without the drawing.
    // keyHeld is a virtual key held through the frame, as the window
    // procedure hands it to the input feed.
    static void frame(int keyHeld = 0) {
        const int key = keyHeld ? keyOfVirtualKey((uint32_t)keyHeld, false) : 0;
        if (keyHeld) inputFeed.press(key);
        beginDemoFrame();
        console.update();
        demoConsoleStep();
        game.update();
        stepPage();
        endDemoFrame();
        if (keyHeld) inputFeed.release(key);
    }

    static std::string said() { return console.lastLine(); }

    std::unique_ptr<WorkDir> work;
};

TEST_F(DemoCommands, RepliesToEveryCase) {
    struct Case {
        const char* line;
        int state; // the Game's state when it is typed
        const char* reply;
    };
    const Case cases[] = {
        {"stoprecord", MENU, "No demo is being recorded"},
        {"record my demo", MENU, "Demo my demo: a demo name is letters, digits, - and _ only"},
        {"record run.1", GAME, "Demo run.1: a demo name is letters, digits, - and _ only"},
        {"playdemo nothere", MENU, "Demo nothere: not found"},
        {"timedemo nothere", MENU, "Demo nothere: not found"},
        {"record later", MENU, "Demo later records from the next game's start"},
        {"record other", MENU, "Demo other: demo later is being recorded"},
        {"playdemo x", MENU, "Demo x: demo later is being recorded"},
        {"stoprecord", MENU, "Demo later not recorded: no game started"},
        {"record now", GAME, "Recording demo now"},
    };
    for (const Case& c : cases) {
        game.state = c.state;
        console.runNow(c.line);
        EXPECT_EQ(said(), c.reply) << c.line;
    }
    // Without its name the command is not one.
    console.runNow("record");
    EXPECT_EQ(said(), "Unknown command/varibale");
}

// A demo named in Greek records the game's console lines as UTF-8: whole,
// or cut where a character ends when one is longer than its 255 bytes.
TEST_F(DemoCommands, LinesBeyondAsciiAreRecordedWholeOrCutAtACharactersEnd) {
    game.newGame();
    game.startLevel(1, 0);
    game.state = GAME;
    live = 1;
    console.runNow("record \xce\xa9\xce\xbc");
    frame();
    ASSERT_TRUE(demos.recording()) << said();
    std::string cyrillic = "live 1 ", euros = "live 1 ";
    for (int i = 0; i < 60; ++i)
        cyrillic += "\xd0\x96";
    for (int i = 0; i < 93; ++i)
        euros += "\xe2\x82\xac"; // the console line's 100 characters, 286 bytes
    console.runNow(cyrillic.c_str());
    console.runNow(euros.c_str());
    frame();
    console.runNow("stoprecord");
    frame();
    ASSERT_EQ(said().rfind("Demo \xce\xa9\xce\xbc recorded: ", 0), 0u) << said();

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readDemoFile(demoPath("\xce\xa9\xce\xbc").c_str(), demoFileLimit, bytes).ok());
    DemoData demo;
    ASSERT_TRUE(demo.parse(bytes.data(), bytes.size()).ok());
    DemoFrameReader reader;
    reader.begin(demo);
    std::vector<std::string> lines;
    DemoFrame f;
    while (reader.next(f)) {
        const uint8_t* at = f.lines;
        char line[demoLineBytes + 1];
        for (int i = 0; i < f.lineCount; ++i) {
            at = demoLine(at, line);
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], cyrillic);
    EXPECT_EQ(lines[1], euros.substr(0, 7 + 82 * 3)) << "82 whole euro signs in 255 bytes";
}

// A game over a few hundred frames with walking, the machine gun, a level
// change and the console flag, recorded and played back through the frame's
// demo steps: the same state at the end, and the game as it was afterwards.
TEST_F(DemoCommands, RecordedFramesPlayBackToTheSameStateAndTheGameComesBack) {
    game.newGame();
    game.startLevel(1, 0);
    game.state = GAME;
    live = 1;
    console.runNow("record headless");
    frame();
    ASSERT_TRUE(demos.recording());
    for (int i = 0; i < 40; ++i)
        frame('W');
    inputFeed.press(keyOfMouseButton(1)); // the trigger, held
    for (int i = 0; i < 30; ++i)
        frame('D');
    inputFeed.release(keyOfMouseButton(1));
    console.enqueue("killall");
    for (int i = 0; i < 10; ++i)
        frame();
    console.open();
    for (int i = 0; i < 10; ++i)
        frame('W'); // the console has the keyboard: no walking
    console.close();
    console.runNow("stoprecord");
    frame();
    ASSERT_EQ(demos.mode(), DemoSystem::IDLE);
    const std::string recorded = said();
    ASSERT_EQ(recorded.rfind("Demo headless recorded: 91 frames, ", 0), 0u) << recorded;
    const std::string state = recorded.substr(recorded.size() - 16);

    // The game goes on elsewhere before the playback.
    game.startLevel(3, 5);
    player.score = 77;
    live = 0;
    const uint64_t before = gameStateFingerprint();

    // Started between two frames, as the command line starts it; from the
    // console it starts after the frame it was typed in.
    console.runNow("timedemo headless");
    demos.startPending();
    ASSERT_TRUE(demos.playing());
    // The console's lines wait while the demo plays; typed ones are refused.
    console.enqueue("set level 9");
    console.runNow("live 0");
    EXPECT_EQ(said(), "Demo headless is playing; Escape stops it");
    EXPECT_EQ(live, 1) << "the demo's own value";
    for (int i = 0; i < 200 && demos.playing(); ++i)
        frame('A'); // the player's keys do nothing to it
    ASSERT_FALSE(demos.playing());
    // Longer than a console line: the console shows it on two, the log whole.
    const std::string timed = std::string(console.lines[2]) + " " + console.lines[1];
    EXPECT_EQ(timed.rfind("Timedemo headless: 91 frames, ", 0), 0u) << timed;
    EXPECT_EQ(timed.substr(timed.size() - 16), state) << timed;
    EXPECT_EQ(game.state, MENU);
    EXPECT_EQ(game.page, PAGE_MAIN);
    game.state = GAME;
    game.page = PAGE_MAIN;
    EXPECT_EQ(gameStateFingerprint(), before) << "the game as it was before the playback";
    EXPECT_EQ(player.score, 77);
    EXPECT_EQ(live, 0);

    // The held line runs once the demo is done.
    frame();
    EXPECT_EQ(player.level, 9);

    // Stopped half way, the game comes back all the same.
    const uint64_t again = gameStateFingerprint();
    console.runNow("timedemo headless");
    demos.startPending();
    for (int i = 0; i < 20; ++i)
        frame();
    demos.stopPlayback();
    EXPECT_EQ(said(), "Demo headless stopped after 20 of 91 frames");
    game.state = GAME;
    EXPECT_EQ(gameStateFingerprint(), again);
}

} // namespace
