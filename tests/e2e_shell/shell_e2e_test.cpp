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
    GameHarness::sleep(1.0);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
    expectCleanLog(g);
}

TEST(ShellEndToEnd, WindowCloseEndsCleanly) {
    GameHarness g("close");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    GameHarness::sleep(1.0);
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
