// Demos in the real game: a game recorded through real keys and the mouse,
// played back from the console (to its end, and stopped with Escape), and
// timed from the command line, which also refuses what it cannot play.
#include "game/Demo.h"
#include "sim/Ball.h"
#include "support/Files.h"
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Line {
    bool found = false;
    std::string frames, seconds, state;
};

// The last line of `text` that fits `pattern`: frames, then seconds where the
// pattern has them, the state last.
Line lastMatch(const std::string& text, const std::string& pattern) {
    Line l;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        l.found = true;
        l.frames = (*it)[1];
        l.state = (*it)[(int)it->size() - 1];
        if (it->size() > 3) l.seconds = (*it)[2];
    }
    return l;
}

const char* const recorded =
    R"(Demo walk recorded: (\d+) frames, (\d+\.\d) s, state ([0-9a-f]{16})\n)";
const char* const played = R"(Demo walk played: (\d+) frames, state ([0-9a-f]{16})\n)";
const char* const timed =
    R"(^Timedemo walk: (\d+) frames, ([\d.]+) s, [\d.]+ fps; frame ms min [\d.]+ avg [\d.]+ )"
    R"(p99 [\d.]+ max [\d.]+, state ([0-9a-f]{16})\n$)";

struct Timed {
    int status = -1;
    std::string out, err, log;
    bool unchanged = false; // the player's files as they were
    std::string dir;        // the game folder it ran in
    std::string file;       // TimedRun::readBack's text
};

// How the command line's timedemo is run besides its name.
struct TimedRun {
    std::vector<std::string> args;    // after --timedemo NAME
    std::vector<std::string> folders; // made in the game folder first
    bool piped = false;               // stdout into a pipe (read back as `out`)
    std::string readBack;             // a file of the game folder to read afterwards
};

// `korvane --timedemo NAME` in a fresh game folder holding `files`.
Timed timedemo(const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& files,
               const TimedRun& how = {}) {
    GameHarness g("demo-timed");
    fs::create_directory(g.dir() / "demos");
    for (const std::string& folder : how.folders)
        fs::create_directories(g.dir() / folder);
    for (const auto& [file, content] : files)
        g.writeFile(file, content);
    const std::string config = g.readFile("korvane.config");
    const std::string history = g.readFile("history.txt");
    const std::string scores = g.readFile("top.dat");
    std::vector<std::string> args = {"--timedemo", name};
    args.insert(args.end(), how.args.begin(), how.args.end());
    if (how.piped) {
        // Its exit status, not the reader's.
        std::string line = "set -o pipefail; '" + (g.dir() / "korvane").string() + "'";
        for (const std::string& a : args)
            line += " '" + a + "'";
        g.setProgram("/bin/bash", {"-c", line + " | cat >piped.txt"});
    } else {
        g.setProgram("", args);
    }
    Timed t;
    t.dir = g.dir().string();
    if (!g.start()) return t;
    t.status = g.waitExit(300);
    t.out = g.readFile(how.piped ? "piped.txt" : "stdout.txt");
    if (!how.readBack.empty()) t.file = g.readFile(how.readBack);
    t.err = g.readFile("stderr.txt");
    t.log = g.log();
    t.unchanged = g.readFile("korvane.config") == config && g.readFile("history.txt") == history &&
                  g.readFile("top.dat") == scores;
    return t;
}

// The demo with one frame's step set to `seconds`, as a recording holds one
// when the machine was suspended or the game stopped meanwhile.
std::string withLongStep(const std::string& file, uint32_t frameIndex, float seconds) {
    // The start state is checked against the game's ball records.
    if (ballList.items == nullptr) ballList.allocate(BallList::capacity);
    DemoData demo;
    const DemoCheck check = demo.parse((const uint8_t*)file.data(), file.size());
    EXPECT_TRUE(check.ok()) << demoProblemText(check) << ", " << file.size() << " bytes";
    DemoWriter w;
    EXPECT_TRUE(w.begin(demo.state, demo.stateSize, 1 << 24));
    DemoFrameReader reader;
    reader.begin(demo);
    DemoFrame f;
    for (uint32_t k = 0; reader.next(f); ++k) {
        if (k == frameIndex) f.step = seconds;
        w.add(f);
    }
    w.finish(demo.fingerprint);
    return std::string((const char*)w.data(), w.size());
}

} // namespace

TEST(DemoEndToEnd, RecordedWithRealInputPlayedBackAndTimed) {
    GameHarness g("demo-walk");
    // Balls must not end the game while the test walks about.
    g.writeFile("auto", "invisible 1\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    // In the menus the recording waits for the game.
    g.typeLine("record walk");
    ASSERT_TRUE(g.waitForLog("Demo walk records from the next game's start\n")) << g.log();
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
    g.key("Down Return"); // Normal
    ASSERT_TRUE(g.waitForGame());

    // A short walk, looking about and shooting: the recording measures this
    // stretch of play, so its length is held by the clock.
    g.keyDown("w");
    GameHarness::sleep(1.0);
    g.mouseMoveRelative(80, -20);
    g.keyDown("d");
    GameHarness::sleep(0.7);
    g.keyUp("d");
    g.keyUp("w");
    g.mouseDown();
    GameHarness::sleep(0.8);
    g.mouseUp();
    g.mouseMoveRelative(-150, 30);
    g.key("space");
    GameHarness::sleep(0.5);
    // Paused and continued.
    ASSERT_TRUE(
        g.holdUntil("Escape", [&](const Image& im) { return g.onPage(im, MenuPage::paused); }));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());
    ASSERT_TRUE(g.openConsole());
    g.typeLine("killall"); // a level change on the way, from the console
    GameHarness::sleep(0.5);
    g.typeLine("stoprecord");
    ASSERT_TRUE(g.waitForLog("Demo walk recorded: ", 60)) << g.log();
    const Line rec = lastMatch(g.log(), recorded);
    ASSERT_TRUE(rec.found) << g.log();
    EXPECT_GT(std::stoi(rec.frames), 10);
    EXPECT_GT(std::stod(rec.seconds), 3.0);
    ASSERT_TRUE(g.fileExists("demos/walk.demo"));
    const std::string scoresBefore = g.readFile("top.dat");

    // Played back at its pace, seen through the player's eyes.
    g.typeLine("playdemo walk");
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForGame(60));
    ASSERT_TRUE(g.waitForLog("Demo walk played: ", 120)) << g.log();
    const Line back = lastMatch(g.log(), played);
    EXPECT_EQ(back.frames, rec.frames);
    EXPECT_EQ(back.state, rec.state);
    ASSERT_TRUE(g.waitForPage(MenuPage::main)) << "a playback returns to the main menu";

    // Escape stops a playback; the game is back in the main menu.
    ASSERT_TRUE(g.openConsole());
    g.typeLine("playdemo walk");
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForGame(60));
    g.key("Escape");
    ASSERT_TRUE(g.waitForLog("Demo walk stopped after ", 60)) << g.log();
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    EXPECT_EQ(g.readFile("top.dat"), scoresBefore);

    // Bad names and missing demos are refused, and the game runs on.
    ASSERT_TRUE(g.openConsole());
    g.typeLine("playdemo walk.demo"); // "/" is not typed into the console at all
    g.typeLine("playdemo nothere");
    g.typeLine("quit");
    ASSERT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.log().find("Demo walk.demo: a demo name is letters, digits, - and _ only\n"),
              std::string::npos)
        << g.log();
    EXPECT_NE(g.log().find("Demo nothere: not found\n"), std::string::npos) << g.log();

    // Timed from the command line in a folder of its own: the line on stdout,
    // exit status 0, and nothing of the player's written.
    const std::string demo = g.readFile("demos/walk.demo");
    Timed run = timedemo("walk", {{"demos/walk.demo", demo},
                                  {"history.txt", g.readFile("history.txt")},
                                  {"top.dat", g.readFile("top.dat")}});
    ASSERT_EQ(run.status, 0) << run.err;
    const Line t = lastMatch(run.out, timed);
    ASSERT_TRUE(t.found) << run.out;
    EXPECT_EQ(t.frames, rec.frames);
    EXPECT_EQ(t.state, rec.state);
    EXPECT_TRUE(run.unchanged) << "korvane.config, history.txt or top.dat was written";
    EXPECT_NE(run.log.find("Timedemo walk: " + rec.frames + " frames, "), std::string::npos)
        << run.log;

    // The frame times into a file, stdout (a file or a pipe: after the line),
    // and where they cannot go, with the reason.
    struct Csv {
        const char* name;
        TimedRun how;    // its readBack: where they land; none: in stdout after the line
        std::string why; // "" : written
    };
    const Csv csvs[] = {
        {"file", {{"--timedemo-csv", "frames.csv"}, {}, false, "frames.csv"}, ""},
        {"stdout to a file", {{"--timedemo-csv", "/dev/stdout"}, {}, false, ""}, ""},
        {"stdout to a pipe", {{"--timedemo-csv", "/dev/stdout"}, {}, true, ""}, ""},
        {"folder",
         {{"--timedemo-csv", "frames"}, {"frames"}, false, ""},
         "/frames: it is a folder"},
        {"missing folder",
         {{"--timedemo-csv", "nowhere/frames.csv"}, {}, false, ""},
         "/nowhere/frames.csv: there is no folder DIR/nowhere"},
    };
    for (const Csv& c : csvs) {
        SCOPED_TRACE(c.name);
        const Timed ran = timedemo("walk", {{"demos/walk.demo", demo}}, c.how);
        const size_t lineEnd = std::min(ran.out.find('\n') + 1, ran.out.size());
        EXPECT_TRUE(lastMatch(ran.out.substr(0, lineEnd), timed).found) << ran.out;
        if (!c.why.empty()) {
            EXPECT_EQ(ran.status, 1);
            std::string why = c.why;
            const size_t at = why.find("DIR");
            if (at != std::string::npos) why.replace(at, 3, ran.dir);
            EXPECT_NE(ran.err.find("korvane: cannot write " + ran.dir + why + "\n"),
                      std::string::npos)
                << ran.err;
            continue;
        }
        EXPECT_EQ(ran.status, 0) << ran.err;
        const std::string csv = c.how.readBack.empty() ? ran.out.substr(lineEnd) : ran.file;
        EXPECT_EQ(csv.rfind("frame,ms\n1,", 0), 0u) << csv;
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::stol(rec.frames) + 1) << csv;
    }

    // What cannot be played ends it with status 1 and the reason.
    struct Refusal {
        std::string name, content, reason;
    };
    const Refusal refusals[] = {
        {"nothere", "", "Demo nothere: not found\n"},
        {"text", "batch auto\n", "Demo text: not a demo\n"},
        {"cut", demo.substr(0, 300), "Demo cut: truncated\n"},
        {"bad*name", "", "Demo bad*name: a demo name is letters, digits, - and _ only\n"},
    };
    for (const Refusal& r : refusals) {
        std::vector<std::pair<std::string, std::string>> files;
        if (!r.content.empty()) files.push_back({"demos/" + r.name + ".demo", r.content});
        const Timed refused = timedemo(r.name, files);
        EXPECT_EQ(refused.status, 1) << r.name;
        EXPECT_EQ(refused.out, "") << r.name;
        EXPECT_NE(refused.err.find(r.reason), std::string::npos) << r.name << ": " << refused.err;
    }
}

// However the recording ends, the demo is written whole and replays to the
// state it was written with.
TEST(DemoEndToEnd, EveryWayOutEndsTheRecordingWhole) {
    struct Ending {
        const char* name;
        const char* batch;  // after "record NAME" and "start"
        bool closeWindow;   // the window manager's close request instead
        bool fileSizeLimit; // under `prlimit --fsize=150000`: no room for the demo
    };
    const Ending endings[] = {
        {"stop", "delay 1\nstoprecord\ndelay 1\nquit\n", false, false},
        {"quit", "delay 1\nquit\n", false, false},
        {"mainmenu", "delay 1\nmainmenu\ndelay 1\nquit\n", false, false},
        {"window", "", true, false},
        {"limited", "delay 1\nquit\n", false, true},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        GameHarness g(std::string("demo-end-") + e.name);
        g.writeFile("auto",
                    std::string("hidecon\ninvisible 1\nrecord ") + e.name + "\nstart\n" + e.batch);
        struct stat settingsBefore {};
        ASSERT_EQ(stat((g.dir() / "korvane.config").c_str(), &settingsBefore), 0);
        // The start state alone is larger than the limit.
        if (e.fileSizeLimit)
            g.setProgram("/usr/bin/prlimit", {"--fsize=150000", (g.dir() / "korvane").string()});
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        if (e.closeWindow) {
            ASSERT_TRUE(g.waitForGame());
            GameHarness::sleep(1.0); // a second of play to record
            g.closeWindow();
        }
        ASSERT_EQ(g.waitExit(120), 0) << g.log();
        EXPECT_FALSE(g.fileExists(std::string("demos/") + e.name + ".demo.tmp"));
        if (e.fileSizeLimit) {
            // That save is reported and dropped; the game ends as ever and
            // saves everything else.
            const std::string log = g.log();
            const size_t said = log.find(std::string("Demo ") + e.name + ": cannot write demos/" +
                                         e.name + ".demo\n");
            EXPECT_NE(said, std::string::npos) << log;
            EXPECT_LT(said, log.find("Normal Shutdown\n")) << log;
            EXPECT_FALSE(g.fileExists(std::string("demos/") + e.name + ".demo"));
            struct stat settingsAfter {};
            ASSERT_EQ(stat((g.dir() / "korvane.config").c_str(), &settingsAfter), 0);
            EXPECT_NE(settingsAfter.st_ino, settingsBefore.st_ino) << "the settings were not saved";
            EXPECT_EQ(g.readFile("korvane.config"),
                      fileText(fs::path(KORVANE_SOURCE_DIR) / "config" / "korvane.config"));
            EXPECT_GT(g.readFile("top.dat").size(), 2000u) << "the scores were not saved";
            continue;
        }
        const Line rec = lastMatch(g.log(), std::string("Demo ") + e.name +
                                                R"( recorded: (\d+) frames, (\d+\.\d) s, )"
                                                R"(state ([0-9a-f]{16})\n)");
        ASSERT_TRUE(rec.found) << g.log();
        EXPECT_LT(g.log().find(std::string("Demo ") + e.name + " recorded"),
                  g.log().find("Normal Shutdown"))
            << "written before the log closes";
        const Timed run =
            timedemo(e.name, {{std::string("demos/") + e.name + ".demo",
                               g.readFile(std::string("demos/") + e.name + ".demo")}});
        EXPECT_EQ(run.status, 0) << run.err;
        const Line t = lastMatch(run.out, std::string("Timedemo ") + e.name +
                                              R"(: (\d+) frames, .*state ([0-9a-f]{16}))");
        EXPECT_EQ(t.frames, rec.frames) << run.out;
        EXPECT_EQ(t.state, rec.state) << run.out;
    }
}

// A recording that holds a long step (the machine suspended, SIGSTOP, the
// console's `stop`): while the playback waits for that frame, Escape, the
// console key and closing the window act at once.
TEST(DemoEndToEnd, AWaitForALongRecordedStepAnswersThePlayerAtOnce) {
    std::string demo;
    {
        GameHarness g("demo-long-base");
        // Recorded once the game has faded in: its first frame shows the game.
        g.writeFile("auto", "hidecon\ninvisible 1\nstart\ndelay 3\nrecord base\ndelay 1\n"
                            "stoprecord\ndelay 1\nquit\n");
        ASSERT_TRUE(g.start());
        ASSERT_EQ(g.waitExit(120), 0) << g.log();
        demo = g.readFile("demos/base.demo");
        ASSERT_FALSE(demo.empty()) << g.log();
    }
    // The second frame comes a day after the first: far past every deadline here.
    const std::string longDemo = withLongStep(demo, 1, 86000.0f);
    DemoData parsed;
    ASSERT_TRUE(parsed.parse((const uint8_t*)longDemo.data(), longDemo.size()).ok());
    const std::string frames = std::to_string(parsed.frameCount);

    enum class Answer { escape, consoleKey, closeWindow };
    const std::pair<Answer, const char*> answers[] = {{Answer::escape, "escape"},
                                                      {Answer::consoleKey, "console"},
                                                      {Answer::closeWindow, "close"}};
    for (const auto& [answer, name] : answers) {
        SCOPED_TRACE(name);
        GameHarness g(std::string("demo-long-") + name);
        fs::create_directory(g.dir() / "demos");
        g.writeFile("demos/long.demo", longDemo);
        // Once the console has gone, so that the picture held shows none.
        g.writeFile("auto", "hidecon\ndelay 2\nplaydemo long\n");
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        // The first frame shows the game; the second is a day away.
        ASSERT_TRUE(g.waitForScreen(
            [&](const Image& im) { return g.gameShown(im) && g.consoleClosed(im); }, 60));
        switch (answer) {
        case Answer::escape:
            g.key("Escape");
            EXPECT_TRUE(g.waitForLog("Demo long stopped after 1 of " + frames + " frames\n", 60))
                << g.log();
            EXPECT_TRUE(g.waitForPage(MenuPage::main, 60));
            g.terminate();
            break;
        case Answer::consoleKey:
            // The console opens now, and the rest plays on at its pace.
            g.key("grave");
            EXPECT_TRUE(g.waitForConsole(true, 60));
            EXPECT_TRUE(g.waitForLog("Demo long played: " + frames + " frames, ", 60)) << g.log();
            g.terminate();
            break;
        case Answer::closeWindow:
            g.closeWindow();
            break;
        }
        EXPECT_EQ(g.waitExit(60), 0);
        EXPECT_NE(g.log().find("Normal Shutdown\n"), std::string::npos) << g.log();
    }
}
