// The real game from the outside: window, ways to end it, the configuration
// write-back.
#include "support/GameHarness.h"
#include "support/MessageBox.h"

#include <gtest/gtest.h>

namespace {

const char* const header = "Korvane Ver: 1.01, ";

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
                      " xdotool search --onlyvisible --name 'Korvane 1.01' getwindowgeometry > " + geometry;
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

TEST(ShellEndToEnd, RefusedFullScreenAnsweredYesContinuesInAWindow) {
    GameHarness g("fullscreen-yes");
    std::string config = tooLargeForFullScreen();
    g.writeFile("korvane.config", config);
    g.writeFile("auto", "hidecon\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(answerBox(g, "Korvane", "Return"));
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog("Korvane Ver"));
    // A 1600x900 window at the top left (wider than the screen); the screen
    // below it stays black.
    Image shot;
    ASSERT_TRUE(g.waitForScreen(
        [](const Image& im) { return im.mean(0, 0, 1280, 900).r + im.mean(0, 0, 1280, 900).g > 40; },
        30, &shot));
    Rgb outside = shot.mean(0, 910, 1280, 114);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    // The answer holds for this run only: the file keeps asking for full screen.
    EXPECT_EQ(g.readFile("korvane.config"), config);
    EXPECT_NE(g.readFile("stderr.txt").find("answered Yes"), std::string::npos);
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

// Pids of korvane processes whose working directory is dir.
std::vector<pid_t> gamesIn(const std::filesystem::path& dir) {
    std::vector<pid_t> pids;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        auto cwd = std::filesystem::read_symlink(e.path() / "cwd", ec);
        if (ec || cwd != dir) continue;
        auto exe = std::filesystem::read_symlink(e.path() / "exe", ec);
        if (!ec && exe.filename() == "korvane") pids.push_back((pid_t)std::stoi(name));
    }
    return pids;
}

} // namespace

TEST(ShellEndToEnd, RestartStartsTheGameAgainInTheSameFolder) {
    GameHarness g("restart");
    // In a game only the open console reads typed keys.
    g.writeFile("auto", "start\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(
        g.waitForScreen([&](const Image& im) { return g.gameShown(im) && g.consoleOpen(im); }));
    // The new game must not restart forever: its batch is written before the
    // restart is asked for.
    g.writeFile("auto", "quit\n");
    g.typeLine("restart");
    EXPECT_EQ(g.waitExit(), 0);
    ASSERT_TRUE(g.fileExists("log.txt"));
    const auto folder = std::filesystem::canonical(g.dir());
    std::vector<pid_t> again;
    GameHarness::waitUntil([&] { return !(again = gamesIn(folder)).empty(); }, 60);
    ASSERT_EQ(again.size(), 1u) << "no restarted game found";
    EXPECT_TRUE(GameHarness::waitUntil([&] { return gamesIn(folder).empty(); }, 60));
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
