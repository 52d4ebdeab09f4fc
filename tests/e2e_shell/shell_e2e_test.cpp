// The real game from the outside: window, ways to end it, the configuration
// write-back.
#include "support/GameHarness.h"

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

// The id of the message box titled `title`, "" while there is none. The box
// keeps its title in a UTF-8 WM_NAME that xdotool cannot search, so the window
// is found in xwininfo's tree.
std::string findBox(const GameHarness& g, const std::string& title) {
    const std::string idFile = (g.dir() / ".box-id").string();
    const std::string find = "DISPLAY=" + g.display() +
                             " xwininfo -root -tree | grep -o '0x[0-9a-f]* \"" + title +
                             "\":' | head -n 1 | cut -d' ' -f1 > " + idFile;
    if (std::system(find.c_str()) != 0) return "";
    const std::string id = g.readFile(".box-id");
    return id.substr(0, id.find('\n'));
}

// Answers the message box titled `title` with a key (Return = the default
// button) once the box can take the focus.
bool answerBox(const GameHarness& g, const std::string& title, const std::string& key) {
    return GameHarness::waitUntil(
        [&] {
            const std::string id = findBox(g, title);
            if (id.empty()) return false;
            const std::string cmd = "DISPLAY=" + g.display() + " xdotool windowfocus --sync " + id +
                                    " key " + key + " >/dev/null 2>&1";
            return std::system(cmd.c_str()) == 0;
        },
        60);
}

} // namespace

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
