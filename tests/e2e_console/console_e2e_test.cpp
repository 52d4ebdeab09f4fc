// SPDX-License-Identifier: GPL-2.0-or-later
// The console of the real game: the start-up batch scripting a session into
// the log, commands typed with real keys, and the panel on screen.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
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

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The console panel's own blue over most of its area: shown; hardly any: hidden.
bool panelShown(const Image& im, bool shown) {
    HudLayout layout;
    layout.layout((float)winW, (float)winH);
    const int edge = (int)layout.consolePos.y;
    auto panelBlue = [](int r, int g, int b) { return r < 20 && g < 20 && b > 90 && b < 115; };
    const int area = winW * (edge - 4);
    const int blue = im.count(0, 0, winW, edge - 4, panelBlue);
    return shown ? blue > area / 2 : blue < area / 10;
}

// Red typed text on the console's input row (the row is empty while the
// scroll-back is scrolled up over it).
bool inputRowRed(const Image& im, bool red) {
    HudLayout layout;
    layout.layout((float)winW, (float)winH);
    const int h = FontSet::tableHeight(3, winW, winH);
    const int inputTop = (int)layout.consolePos.y - 2 * h;
    auto isRed = [](int r, int g, int b) { return r > 150 && g < 60 && b < 120; };
    const int n = im.count(0, inputTop, winW / 2, h + 2, isRed);
    return red ? n > 20 : n == 0;
}

// Takes screenshots until the picture passes the check.
template <class Check>
bool waitForScreen(const GameHarness& g, Check check, const std::string& name,
                   double seconds = 30) {
    const double end = now() + seconds;
    Image im;
    while (now() < end) {
        im = g.screenshot();
        if (!im.empty() && check(im)) return true;
        GameHarness::sleep(0.1);
    }
    keep(im, name);
    return false;
}

// Log lines that are a local time followed by exactly `tail`.
int timeLinesWith(const std::string& log, const std::string& tail) {
    int n = 0;
    for (const std::string& line : linesOf(log))
        n += timeThen(line, tail) ? 1 : 0;
    return n;
}

bool waitForTimeLines(const GameHarness& g, const std::string& tail, int count,
                      double seconds = 30) {
    const double end = now() + seconds;
    while (now() < end) {
        if (timeLinesWith(g.log(), tail) >= count) return true;
        GameHarness::sleep(0.1);
    }
    return timeLinesWith(g.log(), tail) >= count;
}

void xdotool(const GameHarness& g, const std::string& args) {
    std::string cmd = "DISPLAY=" + g.display() + " xdotool " + args + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A game that plays by itself undisturbed: nothing but the console reads keys.
const char* const quietGame = "live 1\ninvisible 1\nstart\n";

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

TEST(ConsoleEndToEnd, HistoryCompletionAndEditingWithRealKeys) {
    GameHarness g("console-keys");
    g.writeFile("auto", quietGame);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitForScreen(
        g, [](const Image& im) { return panelShown(im, true); }, "keys_open"));

    // Up brings the last line back; Enter runs it again.
    g.typeLine("time -l -t again");
    ASSERT_TRUE(waitForTimeLines(g, " again", 1)) << g.log();
    g.key("Up Return");
    EXPECT_TRUE(waitForTimeLines(g, " again", 2)) << g.log();

    // Tab makes "tim" "time", the part that "time" and "timedemo" share; the
    // blank after it is typed (with exactly one, or the time would not be logged).
    g.type("tim");
    g.key("Tab");
    g.typeLine(" -l -t tabbed");
    EXPECT_TRUE(waitForTimeLines(g, " tabbed", 1)) << g.log();

    // Home, Delete and End edit inside the line; Ctrl+U throws a line away.
    g.type("xime -l -t edited");
    g.key("Home Delete");
    g.type("t");
    g.key("End");
    g.typeLine(" here");
    EXPECT_TRUE(waitForTimeLines(g, " edited here", 1)) << g.log();
    g.type("garbage");
    g.key("ctrl+u");
    g.typeLine("time -l -t cleared");
    EXPECT_TRUE(waitForTimeLines(g, " cleared", 1)) << g.log();
    EXPECT_EQ(g.log().find("garbage"), std::string::npos);

    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(60), 0);
    EXPECT_EQ(g.readFile("history.txt"),
              "time -l -t again\ntime -l -t tabbed\ntime -l -t edited here\n"
              "time -l -t cleared\nquit\n");
}

TEST(ConsoleEndToEnd, UpInANewRunRecallsALineFromTheLastRun) {
    std::string history;
    {
        GameHarness g("console-run-one");
        g.writeFile("auto", quietGame);
        ASSERT_TRUE(g.start());
        ASSERT_TRUE(g.waitForWindow());
        ASSERT_TRUE(waitForScreen(
            g, [](const Image& im) { return panelShown(im, true); }, "run1"));
        g.typeLine("time -l -t from the last run");
        ASSERT_TRUE(waitForTimeLines(g, " from the last run", 1)) << g.log();
        g.typeLine("quit");
        ASSERT_EQ(g.waitExit(60), 0);
        history = g.readFile("history.txt");
        ASSERT_EQ(history, "time -l -t from the last run\nquit\n");
    }
    // The next run in a folder holding that file.
    GameHarness g("console-run-two");
    g.writeFile("auto", quietGame);
    g.writeFile("history.txt", history);
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(waitForScreen(
        g, [](const Image& im) { return panelShown(im, true); }, "run2"));
    g.key("Up Up Return");
    EXPECT_TRUE(waitForTimeLines(g, " from the last run", 1)) << g.log();
    g.terminate();
    EXPECT_EQ(g.waitExit(60), 0);
    EXPECT_EQ(g.readFile("history.txt"), "quit\ntime -l -t from the last run\n")
        << "written at the shutdown a signal asked for";
}

TEST(ConsoleEndToEnd, ShiftBackquoteTogglesAndTheWheelScrolls) {
    GameHarness g("console-toggle");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    auto shown = [](const Image& im) { return panelShown(im, true); };
    auto hidden = [](const Image& im) { return panelShown(im, false); };
    ASSERT_TRUE(waitForScreen(g, shown, "toggle_start"));

    // In the menu, where a lone Shift would otherwise cost the key its frame.
    g.key("shift+grave");
    EXPECT_TRUE(waitForScreen(g, hidden, "toggle_closed"));
    g.key("shift+grave");
    EXPECT_TRUE(waitForScreen(g, shown, "toggle_opened"));
    g.key("grave");
    EXPECT_TRUE(waitForScreen(g, hidden, "toggle_grave_closed"));
    g.key("grave");
    EXPECT_TRUE(waitForScreen(g, shown, "toggle_grave_opened"));
    // On a French keyboard the key left of 1 types "²": it is still the console key.
    ASSERT_EQ(std::system(("setxkbmap -display " + g.display() + " fr").c_str()), 0);
    g.key("twosuperior");
    EXPECT_TRUE(waitForScreen(g, hidden, "toggle_fr_closed"));
    g.key("twosuperior");
    EXPECT_TRUE(waitForScreen(g, shown, "toggle_fr_opened"));
    ASSERT_EQ(std::system(("setxkbmap -display " + g.display() + " us").c_str()), 0);

    // The wheel scrolls the scroll-back up over the input row; End brings it back.
    g.type("hello", 150);
    ASSERT_TRUE(waitForScreen(
        g, [](const Image& im) { return inputRowRed(im, true); }, "typed"));
    xdotool(g, "mousemove 512 300 click 4");
    EXPECT_TRUE(waitForScreen(
        g, [](const Image& im) { return inputRowRed(im, false); }, "wheel"));
    g.key("End");
    EXPECT_TRUE(waitForScreen(
        g, [](const Image& im) { return inputRowRed(im, true); }, "end"));
    g.terminate();
    EXPECT_EQ(g.waitExit(), 0);
}

// However busy the console is, a signal or the close button ends the game
// with a normal shutdown.
struct BusyCase {
    const char* name;
    const char* autoBatch;
    const char* waitFor; // log text that shows the console is at it
    int signal;          // 0: the window's close button
};

class BusyConsole : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyConsole, EndsWithANormalShutdown) {
    const BusyCase& c = GetParam();
    GameHarness g(std::string("console-busy-") + c.name);
    g.writeFile("auto", c.autoBatch);
    g.writeFile("loop", "time -l -t loop tick\nbatch loop\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForLog(c.waitFor, 60)) << g.log();
    if (std::string(c.waitFor) == "loop tick") {
        // Frames go on: the loop comes round again and again.
        EXPECT_TRUE(waitForTimeLines(g, " loop tick", 5)) << g.log();
    }
    if (c.signal != 0)
        kill(g.pid(), c.signal);
    else
        g.closeWindow();
    EXPECT_EQ(g.waitExit(60), 0);
    EXPECT_NE(g.log().find("Normal Shutdown"), std::string::npos) << g.log().substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BusyConsole,
    ::testing::Values(BusyCase{"loop_sigterm", "batch loop\n", "loop tick", SIGTERM},
                      BusyCase{"loop_close", "batch loop\n", "loop tick", 0},
                      BusyCase{"stop_sigterm", "time -l -t halting\nstop 600\n", "halting",
                               SIGTERM},
                      BusyCase{"stop_sigint", "time -l -t halting\nstop 600\n", "halting", SIGINT},
                      BusyCase{"stop_close", "time -l -t halting\nstop 600\n", "halting", 0}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

TEST(ConsoleEndToEnd, BatchLongerThanTheQueueRunsEveryLineInOrder) {
    GameHarness g("console-long-batch");
    std::string batch;
    std::vector<std::string> expected;
    for (int i = 1; i <= 250; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "L%03d", i);
        batch += std::string("time -l -t ") + label + "\n";
        expected.push_back(label);
    }
    g.writeFile("auto", batch + "quit\n");
    ASSERT_TRUE(g.start());
    ASSERT_EQ(g.waitExit(60), 0);
    std::vector<std::string> logged;
    for (const std::string& line : linesOf(g.log())) {
        std::string rest;
        if (shapes::timeText(line, nullptr, &rest) && rest.size() > 1)
            logged.push_back(rest.substr(1));
    }
    EXPECT_EQ(logged, expected);
    EXPECT_NE(g.log().find("Normal Shutdown"), std::string::npos);
}
