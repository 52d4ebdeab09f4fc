// A game played in this process through the real frame (window procedure,
// console queue, menus, the pointer moved on the X server) at a deliberately
// uneven pace, recorded, then played back: as a timedemo and at its recorded
// pace here, and as a timedemo in a new process with the sound off. Every
// playback ends in the recording's state after as many frames; a demo with
// one input byte changed does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/Demos.h"
#include "app/Window.h"
#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/platform/Platform.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/GameState.h"
#include "game/Player.h"
#include "render/Scene.h"
#include "sim/Ball.h"
#include "support/Files.h"
#include "support/GameHarness.h"
#include "support/Xvfb.h"

namespace fs = std::filesystem;

namespace {

// The game as runGame brings it up, in a private folder beside the built data.
bool startGame() {
    static int state = 0; // 0 not tried, 1 up, 2 failed
    if (state) return state == 1;
    state = 2;
    if (!sharedXvfb()) return false;
    static WorkDir work("demo-replay");
    const fs::path& dir = work.path();
    fs::create_directory_symlink(fs::path(KORVANE_GAME_DIR) / "data", dir / "data");
    std::ofstream(dir / "korvane.config") << configWith({{"fullScreen", "0"}, {"soundStat", "1"}});
    std::ofstream(dir / "alsoft-null.conf") << "[general]\ndrivers=null\n";
    setenv("ALSOFT_CONF", (dir / "alsoft-null.conf").c_str(), 1);
    readSettings("korvane.config");
    if (!createGLWindow("Korvane 1.01", windowWidth, windowHeight, colourBits, fullScreen))
        return false;
    if (soundStat) soundSystem.init();
    initialiseGame();
    buildDisplayLists();
    frameTimer.lap();
    console.runNow("hidecon");
    state = 1;
    return true;
}

std::mt19937 pace(29);
long framesRun = 0;

// One pass of the main loop that runs a frame, after a pause of 0 to 30 ms:
// the frame steps come out as uneven as on a loaded machine.
void frame() {
    std::this_thread::sleep_for(std::chrono::microseconds(pace() % 30000));
    platform::Event e;
    while (platform::pollEvent(e))
        if (e.type != platform::Event::quit) windowProc(e);
    runFrame();
    ++framesRun;
}

void frames(int n) {
    for (int i = 0; i < n; ++i)
        frame();
}

// Runs frames until `done` holds; false after `limit` frames.
template <class Done> bool framesUntil(Done done, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        frame();
    }
    return done();
}

void keyEvent(uint32_t vk, bool down) {
    platform::Event e;
    e.type = down ? platform::Event::keyDown : platform::Event::keyUp;
    e.vk = vk;
    e.scan = 0x10 + (vk & 0x3F);
    windowProc(e);
}

// Held for `held` frames, then let go.
void press(uint32_t vk, int held = 2) {
    keyEvent(vk, true);
    frames(held);
    keyEvent(vk, false);
    frame();
}

void button(bool down) {
    platform::Event e;
    e.type = down ? platform::Event::mouseDown : platform::Event::mouseUp;
    windowProc(e);
}

// Real pointer motion on the X server; the frames run until it has reached
// the view.
bool lookBy(int dx, int dy) {
    const float yaw = player.yaw, pitch = player.pitch;
    const std::string cmd = "xdotool mousemove_relative -- " + std::to_string(dx) + " " +
                            std::to_string(dy) + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    return framesUntil([&] { return player.yaw != yaw || player.pitch != pitch; }, 400);
}

std::string logText() {
    std::fflush(logFile);
    return fileText("log.txt");
}

struct Outcome {
    long frames = -1;
    std::string state;
};

// The numbers of the newest log line that fits `pattern` (frames in group 1,
// the state in the last group).
Outcome lastLine(const std::string& text, const std::string& pattern) {
    Outcome o;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        o.frames = std::stol((*it)[1]);
        o.state = (*it)[(int)it->size() - 1];
    }
    return o;
}

const char* const recordedLine =
    R"(Demo inproc recorded: (\d+) frames, \d+\.\d s, state ([0-9a-f]{16})\n)";
const char* const timedLine =
    R"(Timedemo (?:inproc|changed): (\d+) frames, [\d.]+ s, [\d.]+ fps; frame ms min [\d.]+ avg )"
    R"([\d.]+ p99 [\d.]+ max [\d.]+, state ([0-9a-f]{16}))";

// The demo with one byte of one frame's input record changed.
std::vector<uint8_t> withOneInputByteChanged(const std::vector<uint8_t>& file, long frameIndex) {
    DemoData demo;
    EXPECT_TRUE(demo.parse(file.data(), file.size()).ok());
    DemoWriter w;
    EXPECT_TRUE(w.begin(demo.state, demo.stateSize, 1 << 24));
    DemoFrameReader reader;
    reader.begin(demo);
    DemoFrame f;
    for (long k = 0; reader.next(f); ++k) {
        if (k == frameIndex) f.input.lookX += 1; // the pointer one pixel further right
        w.add(f);
    }
    w.finish(demo.fingerprint);
    return std::vector<uint8_t>(w.data(), w.data() + w.size());
}

// `korvane --timedemo NAME` in a folder of its own with the sound off: its
// exit status and its stdout.
struct Child {
    int status = -1;
    std::string out, err, csv;
};

Child timedemoInNewProcess(const std::string& name, const fs::path& demo) {
    GameHarness g("demo-child-" + name);
    g.writeFile("korvane.config", configWith({{"fullScreen", "0"}, {"soundStat", "0"}}));
    fs::create_directory(g.dir() / "demos");
    fs::copy_file(demo, g.dir() / "demos" / (name + ".demo"));
    g.setProgram("", {"--timedemo", name, "--timedemo-csv", "frames.csv"});
    Child c;
    if (!g.start()) return c;
    c.status = g.waitExit(600);
    c.out = g.readFile("stdout.txt");
    c.err = g.readFile("stderr.txt");
    c.csv = g.readFile("frames.csv");
    return c;
}

class DemoReplay : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(startGame()) << "the game did not start"; }
};

TEST_F(DemoReplay, AScriptedGameReplaysExactlyHereAndInANewProcess) {
    // ---- the recording ------------------------------------------------------
    console.enqueue("record inproc");
    frames(2);
    EXPECT_EQ(demos.mode(), DemoSystem::RECORD_PENDING);
    // Through the menus: Start New Game, Normal. The recording starts with the game.
    press(VK_RETURN);
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_DIFFICULTY; }, 200));
    press(VK_DOWN);
    press(VK_RETURN);
    ASSERT_TRUE(framesUntil([] { return demos.recording(); }, 200));
    const long firstFrame = framesRun; // the frames run from here on are the demo's
    ASSERT_EQ(player.difficulty, 1);
    console.enqueue("invisible 1"); // no touches before the script wants them
    frames(3);

    // Walking, strafing, looking, both weapons, a jump.
    keyEvent('W', true);
    frames(20);
    keyEvent('D', true);
    frames(10);
    keyEvent('W', false);
    keyEvent('D', false);
    const Vec3 walked = player.position;
    ASSERT_TRUE(lookBy(60, -25)) << "the pointer's motion never reached the view";
    button(true);
    frames(15);
    button(false);
    frames(2);
    press('1');
    button(true);
    frames(25);
    button(false);
    press('2');
    press(VK_SPACE, 3);
    frames(10);
    EXPECT_NE(walked.x, 6.6666670f);
    EXPECT_NE(player.ammo, 60) << "the machine gun fired (or hit an ammunition ball)";

    // Paused and continued through the pause page; the help page and back.
    press(VK_ESCAPE);
    ASSERT_TRUE(framesUntil([] { return game.state == MENU && game.page == PAGE_PAUSED; }, 100));
    frames(5);
    press(VK_RETURN);
    ASSERT_TRUE(framesUntil([] { return game.state == GAME; }, 100));
    press(VK_F1);
    ASSERT_TRUE(framesUntil([] { return game.page == PAGE_GAME_HELP; }, 100));
    press(VK_RETURN);
    ASSERT_TRUE(framesUntil([] { return game.state == GAME; }, 100));

    // A level change from the console.
    console.enqueue("killall");
    ASSERT_TRUE(framesUntil([] { return player.level == 1; }));
    ASSERT_TRUE(demos.recording());

    // Then a crowded Ultra Hard level without protection: a death, and the
    // end of the game ends the recording.
    console.enqueue("set hard 3");
    console.enqueue("set level 40");
    console.enqueue("invisible 0");
    console.enqueue("killall");
    ASSERT_TRUE(framesUntil([] { return player.level == 41; }));
    const long lastLevel = framesRun - firstFrame;
    ASSERT_TRUE(framesUntil([] { return player.lifeState != ALIVE; }, 4000)) << "no death";
    const long death = framesRun - firstFrame;
    ASSERT_TRUE(framesUntil([] { return demos.mode() == DemoSystem::IDLE; }, 4000));
    EXPECT_EQ(game.page, PAGE_NAME);
    const Outcome recorded = lastLine(logText(), recordedLine);
    ASSERT_GT(recorded.frames, 200) << logText();
    const fs::path file = fs::current_path() / "demos" / "inproc.demo";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_LT(fs::file_size(file), 1u << 20);

    // ---- as fast as it goes, here ---------------------------------------------
    console.enqueue("timedemo inproc");
    ASSERT_TRUE(framesUntil([] { return demos.playing(); }, 50));
    ASSERT_TRUE(framesUntil([] { return !demos.playing(); }, 20000));
    const Outcome timed = lastLine(logText(), timedLine);
    EXPECT_EQ(timed.frames, recorded.frames);
    EXPECT_EQ(timed.state, recorded.state);
    EXPECT_EQ(game.state, MENU);
    EXPECT_EQ(game.page, PAGE_MAIN);

    // ---- at its recorded pace, here, as the main loop paces it ------------------
    console.enqueue("playdemo inproc");
    ASSERT_TRUE(framesUntil([] { return demos.playing(); }, 50));
    const auto start = std::chrono::steady_clock::now();
    while (demos.playing()) {
        platform::Event e;
        while (platform::pollEvent(e))
            if (e.type != platform::Event::quit) windowProc(e);
        if (demoFrameDue()) runFrame();
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Outcome played =
        lastLine(logText(), R"(Demo inproc played: (\d+) frames, state ([0-9a-f]{16})\n)");
    EXPECT_EQ(played.frames, recorded.frames);
    EXPECT_EQ(played.state, recorded.state);
    std::smatch seconds;
    const std::string log = logText();
    ASSERT_TRUE(std::regex_search(log, seconds,
                                  std::regex(R"(Demo inproc recorded: \d+ frames, (\d+\.\d) s)")));
    EXPECT_GE(took + 0.5, std::stod(seconds[1])) << "played at its pace, not faster";
    EXPECT_EQ(logText().find("differs from the recording"), std::string::npos);

    // ---- in a new process, without sound ----------------------------------------
    const Child child = timedemoInNewProcess("inproc", file);
    EXPECT_EQ(child.status, 0) << child.err;
    const Outcome there = lastLine(child.out, timedLine);
    EXPECT_EQ(there.frames, recorded.frames) << child.out;
    EXPECT_EQ(there.state, recorded.state) << child.out;
    EXPECT_EQ(std::count(child.csv.begin(), child.csv.end(), '\n'), recorded.frames + 1)
        << "a header and a line a frame";
    EXPECT_EQ(child.csv.rfind("frame,ms\n1,", 0), 0u);

    // ---- one input byte changed ------------------------------------------------
    // In the last level, while the player still looks around: the view the
    // player died with is another one.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const fs::path changed = fs::current_path() / "changed.demo";
    ASSERT_GT(death - lastLevel, 2);
    const std::vector<uint8_t> other = withOneInputByteChanged(bytes, (lastLevel + death) / 2);
    std::ofstream(changed, std::ios::binary).write((const char*)other.data(), (long)other.size());
    const Child moved = timedemoInNewProcess("changed", changed);
    EXPECT_EQ(moved.status, 0) << moved.err;
    const Outcome elsewhere = lastLine(moved.out, timedLine);
    EXPECT_EQ(elsewhere.frames, recorded.frames);
    EXPECT_NE(elsewhere.state, recorded.state) << "one pixel of motion changes the game";
    EXPECT_NE(moved.err.find("differs from the recording's " + recorded.state), std::string::npos)
        << moved.err;
}

} // namespace
