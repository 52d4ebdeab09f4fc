// SPDX-License-Identifier: GPL-2.0-or-later
// The real game played for a long time with random keys and mouse: every
// destroyed ball comes back (evershot), the player cannot die, the pause menu
// opens and closes now and then. At the end a clean quit, and the resident
// memory no larger than it was once the game had settled.
//
// ./test plays a minute. KORVANE_LONG_SOAK=1 plays ten minutes. The memory
// check needs a build without AddressSanitizer: its quarantine keeps freed
// memory resident on purpose, so sanitized builds only report the figures.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// VmRSS of a process in kB, -1 when it cannot be read.
long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double soakSeconds() {
    const char* longSoak = std::getenv("KORVANE_LONG_SOAK");
    return longSoak && std::string(longSoak) == "1" ? 600.0 : 60.0;
}

// One random action of at most half a second. Keys that end the game or
// leave it for good (console, F1 help, menu choices) are never sent; Escape
// opens the pause menu and Return at once takes its first item, Resume. The
// sleeps are the play's own timing (how long a key or the trigger is held).
void randomAction(const GameHarness& g, std::mt19937& rng, int& pauses) {
    static const char* const held[] = {"w", "a", "s", "d", "Up", "Down", "Left", "Right", "space"};
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_real_distribution<double> hold(0.05, 0.45);
    std::uniform_int_distribution<int> move(-150, 150);
    const int r = pick(rng);
    if (r < 45) {
        const char* k = held[rng() % (sizeof held / sizeof held[0])];
        g.keyDown(k);
        GameHarness::sleep(hold(rng));
        g.keyUp(k);
    } else if (r < 70) {
        g.mouseMoveRelative(move(rng), move(rng) / 3);
    } else if (r < 85) {
        g.mouseDown();
        GameHarness::sleep(hold(rng));
        g.mouseUp();
    } else if (r < 95) {
        g.key(r % 2 ? "1" : "2");
    } else if (r < 97) {
        g.key("Escape");
        GameHarness::sleep(0.3);
        g.key("Return");
        ++pauses;
    } else {
        GameHarness::sleep(hold(rng));
    }
}

} // namespace

TEST(RealGameSoak, RandomPlayWithEvershotEndsCleanlyWithoutGrowing) {
    const double seconds = soakSeconds();
    const double settle = seconds >= 600.0 ? 60.0 : seconds / 3.0;
    GameHarness g("soak");
    g.writeFile("auto", "live 1\nset evershot 1\nstart\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(
        g.waitForScreen([&](const Image& im) { return g.gameShown(im) && g.consoleOpen(im); }));
    ASSERT_TRUE(g.closeConsole()); // the console starts open; close it so the keys play

    std::mt19937 rng(20261218);
    const auto begin = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    long rssSettled = -1, rssPeak = 0;
    int actions = 0, pauses = 0;
    const int maxActions = (int)(seconds * 40); // bounded whatever the clock does
    while (elapsed() < seconds && actions < maxActions) {
        randomAction(g, rng, pauses);
        ++actions;
        const long rss = residentKb(g.pid());
        ASSERT_GT(rss, 0) << "the game is gone after " << actions << " actions\n" << g.log();
        if (rss > rssPeak) rssPeak = rss;
        if (rssSettled < 0 && elapsed() >= settle) rssSettled = rss;
    }
    // Let the last action's frames run for a second, then read the memory at the end.
    GameHarness::sleep(1.0);
    ASSERT_TRUE(g.running()) << g.log();
    const long rssEnd = residentKb(g.pid());
    std::printf("soak %.0f s, %d actions (%d pauses): VmRSS %ld kB after %.0f s, %ld kB at the "
                "end, peak %ld kB%s\n",
                elapsed(), actions, pauses, rssSettled, settle, rssEnd, rssPeak,
                sanitized ? " (sanitized build: memory not checked)" : "");

    // Back in the game if an Escape's Return came before the pause menu did
    // (only in the game does the console alone take typed keys).
    if (g.menuShown(g.screenshot())) g.key("Return");
    ASSERT_TRUE(g.waitForGame()) << g.log();
    ASSERT_TRUE(g.openConsole());
    g.typeLine("quit");
    EXPECT_EQ(g.waitExit(60), 0) << g.log();
    const std::string log = g.log();
    EXPECT_EQ(log.rfind("Korvane Ver: " KORVANE_VERSION ", ", 0), 0u) << log;
    EXPECT_NE(log.find("Normal Shutdown\n"), std::string::npos) << log;
    EXPECT_GT(actions, 50);
    ASSERT_GT(rssSettled, 0);
    if (!sanitized) {
        EXPECT_LE(rssEnd - rssSettled, 2048) << "resident memory grew";
    }
}
