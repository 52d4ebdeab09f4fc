// SPDX-License-Identifier: GPL-2.0-or-later
// The real game from the outside: window, ways to end it, the configuration
// write-back.
#include "support/Files.h"
#include "support/GameHarness.h"
#include "support/MessageBox.h"

#include <gtest/gtest.h>

namespace {

const char* const header = "Korvane Ver: " KORVANE_VERSION ", ";

void expectCleanLog(const GameHarness& g) {
    std::string log = g.log();
    EXPECT_EQ(log.rfind(header, 0), 0u) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
}

} // namespace

TEST(ShellEndToEnd, WindowOpensAtTheConfiguredSize) {
    GameHarness g("window-size");
    g.writeFile("korvane.config", configWith({{"defVideoMode", "1"}, {"fullScreen", "0"}}));
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    std::string geometry = g.dir() / "geometry.txt";
    std::string cmd = "DISPLAY=" + g.display() +
                      " xdotool search --onlyvisible --name 'Korvane " KORVANE_VERSION
                      "' getwindowgeometry > " +
                      geometry;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string geo = g.readFile("geometry.txt");
    EXPECT_NE(geo.find("Geometry: 800x600"), std::string::npos) << geo;
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

TEST(ShellEndToEnd, SigtermEndsCleanly) {
    GameHarness g("sigterm");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu()); // in the main loop
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    expectCleanLog(g);
}

TEST(ShellEndToEnd, WindowCloseEndsCleanly) {
    GameHarness g("close");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu()); // in the main loop
    g.closeWindow();
    EXPECT_EQ(g.waitExit(), 0);
    expectCleanLog(g);
}

TEST(ShellEndToEnd, QuitFromTheStartUpBatchRunsOneFrame) {
    GameHarness g("auto-quit");
    g.writeFile("auto", "quit\n");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(), 0);
    expectCleanLog(g);
}

TEST(ShellEndToEnd, UnchangedConfigurationIsWrittenBackByteForByte) {
    const std::string variants[] = {
        configWith({{"fullScreen", "0"}}),
        "fullScreen=0   # windowed\ndefVideoMode=0\nv_mode_0_x=640\nv_mode_0_y=480\nunknown=key\nlast=1",
    };
    int n = 0;
    for (const std::string& config : variants) {
        GameHarness g("config-roundtrip-" + std::to_string(n++));
        g.writeFile("korvane.config", config);
        g.writeFile("auto", "quit\n");
        ASSERT_TRUE(g.start());
        EXPECT_EQ(g.waitExit(), 0);
        EXPECT_EQ(g.readFile("korvane.config"), config);
        expectCleanLog(g);
    }
}

namespace {

// Full screen scales the picture to the private X server's 1280x1024 desktop,
// so only a larger mode is refused.
std::string tooLargeForFullScreen() {
    return configWith({{"fullScreen", "1"},
                       {"defVideoMode", "7"},
                       {"video_mode_count", "8"},
                       {"v_mode_7_x", "1600"},
                       {"v_mode_7_y", "900"}});
}

} // namespace

TEST(ShellEndToEnd, RefusedFullScreenAnsweredYesPlaysFullScreenScaledToFit) {
    GameHarness g("fullscreen-yes");
    std::string config = tooLargeForFullScreen();
    g.writeFile("korvane.config", config);
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(answerBox(g, "Korvane", "Return"));
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog("Korvane Ver"));
    // The 1600 x 900 picture scaled to the 1280 x 1024 screen: 1280 x 720,
    // whole, between black bars of 152 rows above and below.
    Image shot;
    ASSERT_TRUE(g.waitForScreen(
        [](const Image& im) {
            return im.width == 1280 && im.mean(0, 500, 1280, 24).r > 200 &&
                   im.mean(0, 152, 1280, 8).r > 60 && im.mean(0, 864, 1280, 8).r > 60;
        },
        30, &shot));
    for (int row : {0, 100, 150, 874, 950, 1023})
        EXPECT_EQ(shot.mean(0, row, 1280, 1).r + shot.mean(0, row, 1280, 1).g, 0)
            << "bar row " << row;
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    // The file still asks for the same mode.
    EXPECT_EQ(g.readFile("korvane.config"), config);
    EXPECT_NE(g.readFile("stderr.txt").find("answered Yes"), std::string::npos);
    EXPECT_NE(g.readFile("stderr.txt").find("Use Fullscreen Scaled To Fit Instead?"),
              std::string::npos);
}

TEST(ShellEndToEnd, RefusedFullScreenAnsweredNoCloses) {
    GameHarness g("fullscreen-no");
    g.writeFile("korvane.config", tooLargeForFullScreen());
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(answerBox(g, "Korvane", "Escape"));
    ASSERT_TRUE(answerBox(g, "ERROR", "Return"));
    EXPECT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.readFile("stderr.txt").find("Program Will Now Close."), std::string::npos);
    // No game ran: the log has its header but no shutdown line.
    EXPECT_EQ(g.log().find("Normal Shutdown"), std::string::npos);
}

namespace {

// The arguments of a running process.
std::vector<std::string> commandLineOf(pid_t pid) {
    std::vector<std::string> args;
    std::string all = fileText("/proc/" + std::to_string(pid) + "/cmdline");
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

} // namespace

// A restart starts the same process over (same PID, so whoever waits on the
// game still does) with the same command line: the console command restart
// keeps --windowed over a configuration that asks for full screen, and the
// options menu's restart has saved the settings before, so the new start has
// them.
TEST(ShellEndToEnd, RestartKeepsTheProcessAndItsOptionsAfterSavingTheSettings) {
    GameHarness g("restart");
    g.writeFile("korvane.config", configWith({{"fullScreen", "1"}, {"soundStat", "1"}}));
    g.setProgram("", {"--windowed"});
    // The first start asks for the restart itself, a while after it has
    // read its batch; each new start says so in its own log. (Should the new
    // batch come late, one more start logs "first" and restarts again.)
    g.writeFile("auto", "time -l -t first\ndelay 5\nrestart\n");
    ASSERT_TRUE(g.start());
    const pid_t pid = g.pid();
    const std::string exe =
        GameHarness::installed() ? GameHarness::installedGame() : (g.dir() / "korvane").string();
    const std::vector<std::string> args{exe, "--windowed"};
    ASSERT_TRUE(g.waitForLog(" first\n", 60)) << g.readFile("stderr.txt");
    g.writeFile("auto", "time -l -t again\n");
    ASSERT_TRUE(g.waitForLog(" again\n", 60)) << g.readFile("stderr.txt");
    EXPECT_TRUE(g.running()) << "the game ended instead of starting over";
    EXPECT_EQ(g.pid(), pid);
    EXPECT_EQ(commandLineOf(pid), args);
    ASSERT_TRUE(g.waitForWindow());
    int width = 0, height = 0;
    EXPECT_TRUE(g.windowSize(width, height));
    EXPECT_EQ(width, 1024) << "still the window of --windowed";
    EXPECT_EQ(height, 768);
    EXPECT_EQ(g.readFile("stderr.txt").find("[Yes/No]"), std::string::npos)
        << "the restarted game tried full screen";

    // Options, sound off (a change that asks for a restart), back, Yes.
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Down Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    // Up from "Resolution" wraps round to "back", however many items follow.
    g.key("Down Down Down Down Down Right Up Up Up Up Up Up Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::restartQuestion));
    g.writeFile("auto", "time -l -t third\n");
    // The executable goes away meanwhile, as a package upgrade replaces it:
    // the game starts over from the image it runs.
    g.removeFile("korvane");
    g.key("Return");
    ASSERT_TRUE(g.waitForLog(" third\n", 60)) << g.readFile("stderr.txt");
    EXPECT_TRUE(g.running());
    EXPECT_EQ(g.pid(), pid);
    EXPECT_EQ(commandLineOf(pid), args);
    // The running game writes its settings only when it ends: these were
    // saved by the one before it, before it started over.
    const std::string saved = g.readFile("korvane.config");
    EXPECT_NE(saved.find("soundStat=0"), std::string::npos) << saved;
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    expectCleanLog(g);
}

TEST(ShellEndToEnd, SigtermWhileAQuestionIsShownEndsTheProcess) {
    GameHarness g("sigterm-box");
    std::string config = tooLargeForFullScreen();
    g.writeFile("korvane.config", config);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForFile("stderr.txt", "[Yes/No]", 60));
    ASSERT_TRUE(GameHarness::waitUntil([&] { return !findBox(g, "Korvane").empty(); }, 60));
    g.terminate();
    EXPECT_EQ(g.waitExit(10), 0);
    EXPECT_EQ(g.readFile("korvane.config"), config);
}
