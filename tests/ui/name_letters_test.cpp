// SPDX-License-Identifier: GPL-2.0-or-later
// The name field with the game's real fonts: letters beyond ASCII that the
// menu font draws go in, ten characters whatever their bytes, and reach the
// score table and its page whole.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/Config.h"
#include "core/Input.h"
#include "core/Utf8.h"
#include "game/Game.h"
#include "game/Player.h"
#include "game/ScoreTable.h"
#include "support/FontFixture.h"
#include "ui/Menu.h"

namespace fs = std::filesystem;

namespace {

// Feeds the menu's name page key events and typed characters, then checks the name kept, the score
// table entry and the text lines of the pages. The menu, game state, score table and settings are
// program globals, so the fixture prepares them before a test, starting from an emptied name field
// in a scratch working directory, and releases them afterwards. Typed strings are split into
// characters that go in through the same path as single keys. The parameterised cases carry a name
// through to the score page, while the backspace test stays on the name page.
class NameLetters : public FontTest {
  protected:
    fs::path dir, home;

    void SetUp() override {
        FontTest::SetUp();
        // A skip in the base SetUp only returns from that call, so the rest would still run here.
        // dir then stays empty, which tells TearDown there is nothing to undo.
        if (IsSkipped()) return;
        home = fs::current_path();
        dir = fs::temp_directory_path() / ("korvane_name_letters_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        // The temporary stream closes at the end of the statement, so the text is on file before
        // readSettings opens it.
        std::ofstream(dir / "korvane.config") << "fullScreen=0\n";
        readSettings("korvane.config");
        menuSystem.build(configFile, &fontSet);
        game.state = MENU;
        game.page = PAGE_NAME;
        scoreTable.clear();
        for (int i = 0; i < 6; ++i)
            press(VK_BACK, 0); // "player" gone
    }
    void TearDown() override {
        if (dir.empty()) return;
        scoreTable.clear();
        menuSystem.release();
        closeLog();
        configFile.reset();
        // Leave the directory before deleting it: the next SetUp asks for the current path, which
        // fails once that directory is gone.
        fs::current_path(home);
        fs::remove_all(dir);
    }
    // A key and what it typed, or (VK_PACKET) a character that came without
    // a key of its own, handed to the page as the router hands them.
    static void press(uint32_t vk, uint32_t ch) {
        InputEvent e;
        e.kind = vk == VK_PACKET ? InputEvent::character : InputEvent::key;
        e.vk = vk == VK_PACKET ? 0 : vk;
        e.ch = ch;
        menuSystem.take(e);
        menuSystem.handleKey();
        menuSystem.actions();
    }
    static void type(const std::string& text) {
        // decodeUtf8 sets n to the bytes it read, and the loop step then skips them: "Zo\xc5\x82"
        // advances by 1, 1 and 2.
        int n = 0;
        for (const char* p = text.c_str(); *p != '\0'; p += n)
            press(VK_PACKET, decodeUtf8(p, n));
    }
};

struct NameCase {
    const char* name;
    const char* typed; // as UTF-8
    const char* kept;  // the name the table gets
};

// FontTest already brings in the gtest base, so only the parameter interface is added.
class NameTyping : public NameLetters, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTyping, TheTableAndItsPageGetTheLettersTyped) {
    const NameCase& c = GetParam();
    type(c.typed);
    EXPECT_STREQ(menuSystem.playerName(), c.kept) << c.name;
    player.score = 777;
    press(VK_DOWN, 0);
    press(VK_RETURN, '\r');
    // Fatal, since the checks below mean nothing unless the name was accepted.
    ASSERT_EQ(game.page, PAGE_SCORES);
    EXPECT_STREQ(scoreTable.entries[0].name, c.kept);
    EXPECT_EQ(menuSystem.menus[PAGE_SCORES].itemTexts[0], std::string("1. ") + c.kept + " - 777");
}

// The limit counts characters: eleven euro signs are 33 bytes, and the ten kept take 30.
INSTANTIATE_TEST_SUITE_P(
    Names, NameTyping,
    ::testing::Values(
        NameCase{"polish", "Zo\xc5\x82\xc3\xb3\xc5\xba", "Zo\xc5\x82\xc3\xb3\xc5\xba"},
        NameCase{"greek", "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1",
                 "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1"},
        NameCase{"cyrillic", "\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f",
                 "\xd0\x96\xd0\xb5\xd0\xbd\xd1\x8f"},
        NameCase{"combining accent", "Jose\xcc\x81", "Jos\xc3\xa9"},
        NameCase{"combining accent with no letter of its own", "Aq\xcc\x81", "Aq"},
        NameCase{"emoji the font lacks", "Ann\xf0\x9f\x98\x80", "Ann"},
        NameCase{"ten letters of two bytes, the eleventh refused",
                 "\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96"
                 "\xd0\x96\xd0\x96",
                 "\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96"
                 "\xd0\x96"},
        NameCase{"ten of three bytes",
                 "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                 "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                 "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
                 "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                 "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
        NameCase{"the ASCII list holds", "a#b%\xc3\xa9", "ab\xc3\xa9"}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        std::string n = info.param.name;
        // gtest allows only letters, digits and underscores in these names, and they must stay
        // unique after the replacement.
        for (char& ch : n)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST_F(NameLetters, BackspaceTakesAWholeLetter) {
    type("\xc5\x81\xc3\xb3\xd0\x96");
    press(VK_BACK, '\b');
    // The last letter is two bytes, and both must go with one key.
    EXPECT_STREQ(menuSystem.playerName(), "\xc5\x81\xc3\xb3");
    press(VK_BACK, '\b');
    press(VK_BACK, '\b');
    EXPECT_STREQ(menuSystem.playerName(), "");
    // The field's line shows the name and its cursor whole.
    type("\xce\xa9");
    EXPECT_EQ(menuSystem.menus[PAGE_NAME].lineText(0), "Name: \xce\xa9_");
}

} // namespace
