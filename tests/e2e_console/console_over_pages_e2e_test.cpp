// SPDX-License-Identifier: GPL-2.0-or-later
// The console open over every page of the real game: a line typed at
// xdotool's fastest (a key every millisecond, many keys to a frame) goes into
// the console whole and in order, and the page under it stays as it was: no
// highlight moved, no item chosen, nothing typed into the name.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The game window's pixels, the same in both screenshots.
bool sameWindow(const GameHarness& g, const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.empty()) return false;
    for (int y = g.windowY(); y < g.windowY() + g.windowHeight() && y < a.height; ++y) {
        const size_t from = ((size_t)y * a.width + g.windowX()) * 3;
        const size_t n = (size_t)g.windowWidth() * 3;
        if (std::memcmp(&a.rgb[from], &b.rgb[from], n) != 0) return false;
    }
    return true;
}

// The page shown, once two screenshots in a row agree (nothing is still
// moving on it) and the console is gone.
bool pageAtRest(const GameHarness& g, MenuPage page, Image& shot) {
    Image last;
    return g.waitForScreen(
        [&](const Image& im) {
            const bool still = sameWindow(g, im, last) && g.onPage(im, page);
            last = im;
            return still;
        },
        60, &shot);
}

// Over the page shown: the console opens, a line typed at a key a
// millisecond runs ("time -l -t overNAME" writes overNAME to the log), the console
// closes, and the page is the one it was, pixel for pixel.
void typeOver(GameHarness& g, MenuPage page, const std::string& name) {
    SCOPED_TRACE(name);
    Image before;
    ASSERT_TRUE(pageAtRest(g, page, before));
    ASSERT_TRUE(g.openConsole());
    // xdotool types no Return of its own: it follows at once, as fast.
    g.type("time -l -t over" + name, 1);
    g.key("Return", 1);
    ASSERT_TRUE(g.waitForLog(" over" + name + "\n", 90)) << g.log();
    ASSERT_TRUE(g.closeConsole());
    Image after;
    EXPECT_TRUE(
        g.waitForScreen([&](const Image& im) { return sameWindow(g, im, before); }, 30, &after))
        << "the page changed under the console";
    EXPECT_TRUE(g.onPage(after, page));
}

} // namespace

TEST(ConsoleOverPages, TypedFastOverEveryMenuPageItAllGoesToTheConsole) {
    GameHarness g("console-over-menus");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole()); // the console starts open
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    typeOver(g, MenuPage::main, "main");
    g.key("Return");
    typeOver(g, MenuPage::difficulty, "difficulty");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Down Return");
    typeOver(g, MenuPage::options, "options");
    g.key("Up Up Up Up Return"); // Resolution, back, Display, Sound volume, Controls
    typeOver(g, MenuPage::controls, "controls");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    g.key("Down Return");
    typeOver(g, MenuPage::sound, "sound");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    g.key("Down Return");
    typeOver(g, MenuPage::display, "display");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::options));
    // A new texture quality wants a restart: the question.
    g.key("Up Up Up Up Up Up Up Up Right Escape");
    typeOver(g, MenuPage::restartQuestion, "restart");
    g.key("Escape"); // "No"
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Down Return"); // the highlight stayed on "Options": "Hi Scores"
    typeOver(g, MenuPage::scores, "scores");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Down Return");
    typeOver(g, MenuPage::credits, "credits");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    ASSERT_TRUE(
        g.holdUntil("F1", [&](const Image& im) { return g.onPage(im, MenuPage::menuHelp); }));
    typeOver(g, MenuPage::menuHelp, "menuhelp");
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
}

TEST(ConsoleOverPages, TypedFastOverEveryPageOfAGameItAllGoesToTheConsole) {
    GameHarness g("console-over-game-pages");
    // Played with keys only: no ball may end the game meanwhile.
    g.writeFile("auto", "invisible 1\nlive 1\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.closeConsole());
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());
    ASSERT_TRUE(
        g.holdUntil("Escape", [&](const Image& im) { return g.onPage(im, MenuPage::paused); }));
    typeOver(g, MenuPage::paused, "paused");
    g.key("Return"); // "Continue"
    ASSERT_TRUE(g.waitForGame());
    ASSERT_TRUE(
        g.holdUntil("F1", [&](const Image& im) { return g.onPage(im, MenuPage::gameHelp); }));
    typeOver(g, MenuPage::gameHelp, "gamehelp");
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());
    ASSERT_TRUE(
        g.holdUntil("Escape", [&](const Image& im) { return g.onPage(im, MenuPage::paused); }));
    g.key("Down Return");
    typeOver(g, MenuPage::exitQuestion, "exit");
    g.key("Return"); // "Yes"
    // The name field has the keyboard here while the console is closed.
    typeOver(g, MenuPage::nameEntry, "name");
    g.key("Down Return"); // "OK"
    ASSERT_TRUE(g.waitForPage(MenuPage::scores));
    g.key("Escape");
    ASSERT_TRUE(g.waitForPage(MenuPage::main));
    // The last level of Easy cleared: the congratulations.
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
    g.key("Return");
    ASSERT_TRUE(g.waitForGame());
    ASSERT_TRUE(g.openConsole());
    g.typeLine("set level 863");
    g.typeLine("killall");
    ASSERT_TRUE(g.closeConsole());
    typeOver(g, MenuPage::congratulations, "congratulations");
    // Its OK leads to the name page, the highlight still on its OK.
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::nameEntry));
    g.key("Return");
    ASSERT_TRUE(g.waitForPage(MenuPage::scores));
}
