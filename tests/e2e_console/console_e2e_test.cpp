// The console of the real game: the start-up batch scripting a session into
// the log, commands typed with real keys, and the panel on screen.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console/TextShapes.h"
#include "render/FontSet.h"
#include "render/Hud.h"

namespace {

constexpr int winW = 1024;
constexpr int winH = 768;

// A local time line followed by exactly `tail`.
bool timeThen(const std::string& line, const std::string& tail) {
    std::string rest;
    return shapes::timeText(line, nullptr, &rest) && rest == tail;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

void keep(const Image& im, const std::string& name) {
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR"))
        im.savePPM(std::string(dir) + "/" + name + ".ppm");
}

} // namespace

TEST(ConsoleEndToEnd, StartUpBatchWritesTimeBenchmarkAndNestedLinesInOrder) {
    GameHarness g("console-auto");
    // The benchmark spans a delay, so frames are counted meanwhile; the nested
    // batch is queued behind the rest and run from the queue.
    g.writeFile("auto", "# scripted session\r\n"
                        "time -l\r\n"
                        "start_bench\r\n"
                        "delay 0.5\r\n"
                        "stop_bench -l\r\n"
                        "batch nested part\r\n"
                        "time -l -t after nested\r\n");
    g.writeFile("nested part", "time -l -t nested line\nnop\nquit");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.waitExit(60), 0);

    std::vector<std::string> log = linesOf(g.log());
    ASSERT_GE(log.size(), 5u) << g.log();
    std::vector<std::string> mine;
    for (const std::string& line : log) {
        std::string rest;
        if (shapes::timeText(line, nullptr, &rest) || line.rfind("Bench finished", 0) == 0 ||
            line == "Normal Shutdown")
            mine.push_back(line);
    }
    ASSERT_EQ(mine.size(), 5u) << g.log();

    EXPECT_TRUE(timeThen(mine[0], "")) << mine[0];
    double fps = 0, t = 0;
    ASSERT_TRUE(shapes::benchLine(mine[1], fps, t)) << mine[1];
    EXPECT_GE(t, 0.5) << "the delay held the queue";
    EXPECT_GT(fps, 0.0) << "the main loop counted frames";
    // The nested lines follow the rest of the start-up batch.
    EXPECT_TRUE(timeThen(mine[2], " after nested")) << mine[2];
    EXPECT_TRUE(timeThen(mine[3], " nested line")) << mine[3];
    EXPECT_EQ(mine[4], "Normal Shutdown");
}

TEST(ConsoleEndToEnd, MissingStartUpBatchStillRuns) {
    GameHarness g("console-no-auto");
    g.removeFile("auto");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu()) << "frames are drawn after the batch was looked for";
    EXPECT_TRUE(g.running());
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

TEST(ConsoleEndToEnd, TypedCommandsActWithRealKeys) {
    GameHarness g("console-typed");
    // In the game nothing but the open console reads typed keys, so every key
    // waits for its frame; the balls leave the player alone.
    g.writeFile("auto", "live 1\ninvisible 1\nstart\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(
        g.waitForScreen([&](const Image& im) { return g.gameShown(im) && g.consoleOpen(im); }));

    g.typeLine("time -l -t typed by hand");
    ASSERT_TRUE(g.waitForLog("typed by hand", 60)) << g.log();
    bool found = false;
    for (const std::string& line : linesOf(g.log()))
        found = found || timeThen(line, " typed by hand");
    EXPECT_TRUE(found) << g.log();

    // A queued command typed with the "<<" prefix, then the queue switched off
    // and on again by hand.
    g.typeLine("cmdq 0");
    g.typeLine("<<stop_bench -l");
    // A typed line runs at once: by the time it reaches the log, the queue
    // has had a frame for each of its keys to run the queued one.
    g.typeLine("time -l -t queue held");
    ASSERT_TRUE(g.waitForLog(" queue held\n", 60)) << g.log();
    EXPECT_EQ(g.log().find("Bench finished"), std::string::npos) << "held by cmdq 0";
    g.typeLine("cmdq 1");
    EXPECT_TRUE(g.waitForLog("Bench finished", 60)) << g.log();

    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(60), 0);
    EXPECT_NE(g.log().find("Normal Shutdown"), std::string::npos);
}

TEST(ConsoleEndToEnd, PanelGreenScrollBackAndRedInputLineOnScreen) {
    GameHarness g("console-screen");
    g.writeFile("auto", "# shown in the scroll-back\nlist\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForConsole(true)); // the first fade-in takes a second

    HudLayout layout;
    layout.layout((float)winW, (float)winH);
    const int edge = (int)layout.consolePos.y;
    const int h = FontSet::tableHeight(3, winW, winH);
    ASSERT_GT(edge, 4 * h);
    const int inputTop = edge - 2 * h;

    // In the menu the console takes one key a frame and the menus the next,
    // so each letter goes once the one before is on the input row. Lower case:
    // a Shift press would be a key of its own.
    auto red = [](int r, int g, int b) { return r > 150 && g < 60 && b < 120; };
    // The right end of the typed text; the blinking cursor after it is a line
    // of at most two rows.
    auto typedEnd = [&](const Image& shot) {
        for (int x = winW / 2; x >= 0; --x)
            if (shot.count(x, inputTop, 1, h + 2, red) >= 3) return x;
        return -1;
    };
    Image im = g.screenshot();
    for (char letter : std::string("hello")) {
        const int before = typedEnd(im);
        g.type(std::string(1, letter));
        ASSERT_TRUE(
            g.waitForScreen([&](const Image& shot) { return typedEnd(shot) > before; }, 30, &im))
            << letter;
    }
    keep(im, "console");
    ASSERT_GE(im.width, winW);
    ASSERT_GE(im.height, winH);

    // The panel: dark blue over the whole width down to its edge.
    auto panelBlue = [](int r, int g, int b) { return r < 20 && g < 20 && b > 90 && b < 115; };
    const int panelArea = winW * (edge - 4);
    EXPECT_GT(im.count(0, 0, winW, edge - 4, panelBlue), panelArea / 2);
    EXPECT_LT(im.count(0, edge + 4, winW, winH - edge - 4, panelBlue), winW * 4)
        << "nothing of the panel below its edge";

    // Green scroll-back above the input row, red typed text on the input row.
    auto green = [](int r, int g, int b) { return g > 150 && r < 60 && b < 120; };
    EXPECT_GT(im.count(0, 0, winW, inputTop, green), 200);
    EXPECT_EQ(im.count(0, 0, winW, inputTop, red), 0);
    EXPECT_GT(im.count(0, inputTop, winW / 2, h + 2, red), 20);
    EXPECT_EQ(im.count(0, inputTop + 1, winW, h, green), 0);
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}
