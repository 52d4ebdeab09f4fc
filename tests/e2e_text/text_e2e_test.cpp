// SPDX-License-Identifier: GPL-2.0-or-later
// Names and console lines in other scripts, typed into the real game with
// real keys: xdotool types on the keyboard layout the private X server is
// switched to (setxkbmap), so a layout's own keys make the letters; what no
// key of the layout gives (a combining accent, an emoji) xdotool types by
// mapping a spare key to its keysym for the moment, and SDL hands the game
// the text without a key the game knows. The name goes into top.dat as
// UTF-8 and comes back onto the score page of the next start; an old table
// in the Windows code page is shown as its letters and kept byte for byte.
#include "support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// One record of top.dat, line ends translated back.
struct Record {
    int32_t score = -1;
    std::string name;
};

Record firstRecord(const std::string& file) {
    std::string image;
    for (size_t i = 0; i < file.size() && image.size() < 260; ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
        image += file[i];
    }
    Record r;
    if (image.size() < 260) return r;
    std::memcpy(&r.score, image.data(), 4);
    r.name = std::string(image.c_str() + 4);
    return r;
}

// A whole table: the record given first, the ten others empty.
std::string tableWith(int32_t score, const std::string& name) {
    std::string image;
    for (int k = 0; k < 11; ++k) {
        std::string record(260, '\0');
        const int32_t s = k == 0 ? score : -1;
        std::memcpy(record.data(), &s, 4);
        if (k == 0) std::memcpy(record.data() + 4, name.data(), std::min<size_t>(name.size(), 255));
        image += record;
    }
    std::string file;
    for (char c : image) {
        if (c == '\n') file += '\r';
        file += c;
    }
    return file;
}

void keep(const Image& im, const std::string& name) {
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR"))
        im.savePPM(std::string(dir) + "/" + name + ".ppm");
}

// The private X server's keyboard layout; xdotool types on it from then on.
bool useLayout(const GameHarness& g, const std::string& layout) {
    const std::string cmd = "setxkbmap -display " + g.display() + " " + layout + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The score lines' text (green) of the score page: where each lit pixel is.
// The background behind it moves; the text does not.
std::string scoreText(const GameHarness& g, const Image& im) {
    std::string mask;
    const int x0 = g.windowX(), y0 = g.windowY() + 290;
    for (int y = y0; y < y0 + 70; ++y)
        for (int x = x0; x < x0 + g.windowWidth(); ++x) {
            const Rgb p = im.at(x, y);
            mask += (p.g > 90 && p.r < 60 && p.b < 60) ? '#' : '.';
        }
    return mask;
}

size_t litIn(const std::string& mask) {
    size_t n = 0;
    for (char c : mask)
        n += c == '#';
    return n;
}

// Starts a game folder's game and waits for its main menu.
bool startToMainMenu(GameHarness& g) {
    return g.start() && g.waitForWindow() && g.waitForMenu() && g.closeConsole() &&
           g.waitForPage(MenuPage::main);
}

// From the main menu to the score page, which shows top.dat as loaded.
bool openScores(GameHarness& g, Image& page) {
    g.key("Down Down Return");
    return g.waitForPage(MenuPage::scores, 30, &page);
}

// Back to the main menu and Quit: from "Start New Game" one row up, from
// "Hi Scores" three.
bool quitFromScores(GameHarness& g, bool fromHiScores) {
    g.key("Return");
    if (!g.waitForPage(MenuPage::main)) return false;
    g.key(fromHiScores ? "Up Up Up Return" : "Up Return");
    return g.waitExit() == 0;
}

struct TypedName {
    const char* name;
    const char* layout; // what setxkbmap is given
    const char* typed;  // UTF-8, as xdotool is handed it
    const char* stored; // the name field as top.dat gets it
    // Between keys, in ms. A keysym xdotool maps in for the moment is mapped
    // out again after the key; the game must have read the key by then.
    int delay = 80;
};

class TypedNames : public ::testing::TestWithParam<TypedName> {};

TEST_P(TypedNames, GoIntoTopDatAndComeBackOntoTheScorePage) {
    const TypedName& c = GetParam();
    Image typedPage;
    std::string table;
    {
        GameHarness g(std::string("text-name-") + c.name);
        g.writeFile("auto", "invisible 1\nlive 1\n");
        g.writeFile("two levels", "killall\ndelay 3\nkillall\ntime -l -t cleared\n");
        ASSERT_TRUE(startToMainMenu(g));
        g.key("Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::difficulty));
        g.key("Return");
        ASSERT_TRUE(g.waitForGame());
        ASSERT_TRUE(g.openConsole());
        g.typeLine("batch two levels");
        ASSERT_TRUE(g.waitForLog(" cleared\n", 60)) << g.log();
        ASSERT_TRUE(g.closeConsole());
        ASSERT_TRUE(
            g.holdUntil("Escape", [&](const Image& im) { return g.onPage(im, MenuPage::paused); }));
        g.key("Down Return"); // "Exit to main menu"
        ASSERT_TRUE(g.waitForPage(MenuPage::exitQuestion));
        g.key("Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::nameEntry));
        g.key("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
        ASSERT_TRUE(useLayout(g, c.layout)) << "setxkbmap " << c.layout;
        g.type(c.typed, c.delay);
        // The layout stays: a switch now could reach letters the game has
        // not read yet, and every layout has the arrows and Return.
        g.key("Down Return");
        ASSERT_TRUE(g.waitForPage(MenuPage::scores, 30, &typedPage));
        keep(typedPage, std::string("typed_") + c.name);
        ASSERT_TRUE(quitFromScores(g, false));
        table = g.readFile("top.dat");
        const Record best = firstRecord(table);
        EXPECT_EQ(best.name, c.stored) << "the name as UTF-8 in its field";
        EXPECT_GT(best.score, 0);
        EXPECT_EQ(table.size() >= 2860u, true);
    }
    // The next start reads it back and shows the same line.
    GameHarness again(std::string("text-back-") + c.name);
    again.writeFile("top.dat", table);
    ASSERT_TRUE(startToMainMenu(again));
    Image shown;
    ASSERT_TRUE(openScores(again, shown));
    keep(shown, std::string("read_back_") + c.name);
    const std::string before = scoreText(again, typedPage), after = scoreText(again, shown);
    EXPECT_GT(litIn(after), 100u) << "a score line is shown";
    EXPECT_EQ(after, before) << "the line from top.dat is the line that was typed";
    ASSERT_TRUE(quitFromScores(again, true));
    EXPECT_EQ(again.readFile("top.dat"), table) << "saved back as it was read";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TypedNames,
    ::testing::Values(
        // German keys: u, o and sharp s with diaeresis on keys of their own.
        TypedName{"latin", "de", "J\xc3\xbcrgen \xc3\x96\xc3\x9f",
                  "J\xc3\xbcrgen \xc3\x96\xc3\x9f"},
        TypedName{"greek", "gr", "\xce\xa9\xce\xbc\xce\xb5\xce\xb3\xce\xb1",
                  "\xce\xa9\xce\xbc\xce\xb5\xce\xb3\xce\xb1"},
        TypedName{"cyrillic", "ru", "\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f \xd0\x96\xd1\x83\xd0\xba",
                  "\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f \xd0\x96\xd1\x83\xd0\xba"},
        // No US key types a combining acute: the mark joins its e.
        TypedName{"combining", "us", "Jose\xcc\x81 Zo\xcc\x81", "Jos\xc3\xa9 Z\xc3\xb3", 400},
        // The fonts have no emoji: it stays out of the name.
        TypedName{"emoji", "us", "An\xf0\x9f\x98\x80n", "Ann", 400}),
    [](const ::testing::TestParamInfo<TypedName>& info) { return std::string(info.param.name); });

// A table written on Windows holds its names in the code page there: shown as
// the letters they were, and saved back byte for byte.
TEST(OldTables, CodePageNamesAreShownAsTheirLettersAndKept) {
    const std::string codePage = tableWith(500, "J\xfcrgen \xd6\xdf \x80");
    const std::string utf8 = tableWith(500, "J\xc3\xbcrgen \xc3\x96\xc3\x9f \xe2\x82\xac");
    std::string masks[2];
    int i = 0;
    for (const std::string* table : {&codePage, &utf8}) {
        GameHarness g(i == 0 ? "text-old-table" : "text-new-table");
        g.writeFile("top.dat", *table);
        ASSERT_TRUE(startToMainMenu(g));
        Image page;
        ASSERT_TRUE(openScores(g, page));
        keep(page, i == 0 ? "old_table" : "new_table");
        masks[i++] = scoreText(g, page);
        ASSERT_TRUE(quitFromScores(g, true));
        EXPECT_EQ(g.readFile("top.dat"), *table) << "read unchanged, saved unchanged";
    }
    EXPECT_GT(litIn(masks[0]), 100u);
    EXPECT_EQ(masks[0], masks[1]) << "the code page's letters are the letters shown";
}

// A console line typed on a Russian layout runs as UTF-8: the log gets it,
// the history keeps it for the next start. (Lower case: over a menu page the
// page takes a key of the frame too, and xdotool sends Shift and its letter
// within one frame.)
TEST(ConsoleLetters, ALineInCyrillicRunsAndIsKept) {
    // A game folder whose path has letters beyond ASCII and blanks, and a
    // batch whose name has them too.
    GameHarness g("text console \xc5\xbc\xc3\xb3\xc5\x82w \xce\xa9");
    // Its second line in a code page: kept as its bytes stand.
    g.writeFile("partia \xc4\x87ma",
                "time -l -t Gr\xfc\xdf aus 1252\ntime -l -t z pliku \xc4\x87ma\n");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.waitForWindow());
    ASSERT_TRUE(g.waitForMenu());
    ASSERT_TRUE(g.waitForConsole(true));
    g.type("time -l -t ");
    ASSERT_TRUE(useLayout(g, "ru"));
    g.type("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", 80); // привет
    g.key("Return");
    const std::string line = " \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n";
    ASSERT_TRUE(g.waitForLog(line)) << g.log();
    // Back to US keys only once the game has read the line.
    ASSERT_TRUE(useLayout(g, "us"));
    g.type("batch partia ");
    g.type("\xc4\x87", 400); // a keysym of xdotool's on US keys
    g.typeLine("ma");
    ASSERT_TRUE(g.waitForLog(" z pliku \xc4\x87ma\n")) << g.log();
    EXPECT_NE(g.log().find(" Gr\xfc\xdf aus 1252\n"), std::string::npos) << g.log();
    keep(g.screenshot(), "console_letters");
    // A picture in the folder's screenshots/ too.
    g.typeLine("screenshot");
    ASSERT_TRUE(GameHarness::waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(g.dir() / "screenshots", ec))
                if (e.path().extension() == ".png") return true;
            return false;
        },
        30));
    g.typeLine("quit");
    ASSERT_EQ(g.waitExit(), 0);
    EXPECT_NE(g.readFile("history.txt")
                  .find("time -l -t \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"),
              std::string::npos)
        << g.readFile("history.txt");
}

} // namespace
