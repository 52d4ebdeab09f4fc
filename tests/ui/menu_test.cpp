// SPDX-License-Identifier: GPL-2.0-or-later
// Menu pages built from a real configuration file, driven with key events
// as the router hands them, and their actions on the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/SoundSystem.h"
#include "console/Console.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/Globals.h"
#include "core/Input.h"
#include "core/platform/Platform.h"
#include "game/Game.h"
#include "game/Player.h"
#include "game/ScoreTable.h"
#include "sim/Ball.h"
#include "sim/WorldScale.h"
#include "support/Files.h"
#include "ui/Menu.h"

namespace fs = std::filesystem;

namespace {

// The starting point for the fixture: mode 1 (800x600), full screen, sensitivity 1000, sound and
// fps on, vsync off. Its layout matters as much as its values. The trailing comments and the
// spaces in "gfov = 60 # wide" let later checks see that saving keeps them, and the leading
// comment line puts a newline before every key, which withLine searches for.
const char* const baseConfig = "# test settings\n"
                               "colorbitdepth=32\n"
                               "texFilterQuality=2\n"
                               "defVideoMode=1\n"
                               "fullScreen=1   # 1 = full screen\n"
                               "mouseSensitivity=1000\n"
                               "showfps=1\n"
                               "soundStat=1\n"
                               "useVsync=0\n"
                               "gfov = 60 # wide\n"
                               "video_mode_count=3\n"
                               "v_mode_0_x=640\n"
                               "v_mode_0_y=480\n"
                               "v_mode_1_x=800\n"
                               "v_mode_1_y=600\n"
                               "v_mode_2_x=1024\n"
                               "v_mode_2_y=768\n";

// Replaces the value text of one key line of baseConfig.
std::string withLine(const std::string& key, const std::string& line) {
    std::string text = baseConfig;
    // The newline in front and the "=" behind make the match a whole key at the start of a line. A
    // key written with a space before its "=", such as gfov, is not found and the text comes back
    // unchanged.
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return text;
    // The search starts one past the newline that was matched; starting at it would find that same
    // newline and give an empty line.
    const size_t end = text.find('\n', at + 1);
    // Everything up to the next newline is replaced, so a trailing comment goes as well:
    // "fullScreen=3" drops "# 1 = full screen". Both newlines around the line are kept.
    return text.substr(0, at + 1) + line + text.substr(end);
}

// Virtual-key code of a typed character, as the window procedure stores it.
uint32_t vkOf(char c) {
    // Letter keys have the code of the capital letter, so 'a' and 'A' both give 'A'. Upper and
    // lower case differ only in the character sent along with the code.
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint32_t(c);
    if (c == ' ') return VK_SPACE;
    // '<', '#' and '~' all share this one code, so the name field can tell them apart only by the
    // character of the event.
    return 0xBC; // punctuation keys
}

// Runs the global menuSystem against a configuration file in a private temporary directory.
// startWith writes the file, reads it and builds the pages from it; a test then sends keys with
// press, or sets selectedItem and calls actions itself, and looks at game.page, game.state and the
// settings. Since menuSystem, game, configFile and the settings are globals, a loop over cases
// calls startWith again for each case that needs fresh pages.
class MenuFixture : public ::testing::Test {
  protected:
    // Empty while no configuration is set up, which is how startWith knows whether there is an
    // earlier one to finish.
    fs::path dir;
    // The working directory from before the change into dir, restored by finish.
    fs::path home;

    void SetUp() override { startWith(baseConfig); }

    void startWith(const std::string& config) {
        // An earlier set-up has to be finished before home is taken. Otherwise home would be the
        // old temporary directory, which is about to be deleted.
        if (!dir.empty()) finish();
        home = fs::current_path();
        // The process id keeps test processes running side by side apart, and the test name keeps
        // the tests of one process apart. Repeated calls within one test get the same path, so it
        // is emptied first.
        dir = fs::temp_directory_path() /
              ("korvane_menus_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before readSettings opens the file. Binary mode keeps the line ends as they are for the
        // exact comparisons later.
        std::ofstream(dir / "korvane.config", std::ios::binary) << config;
        readSettings("korvane.config");
        // Events, quit and restart requests are global and would otherwise carry over from the
        // case before.
        menuSystem.dropEvents();
        quitRequested = 0;
        restartRequested = 0;
        // Must follow readSettings, because the option choices are made from configFile. No fonts
        // are passed, so the line gap is given by hand on the next line, and the layout checks
        // count on its 30.
        menuSystem.build(configFile, nullptr);
        menuSystem.setLineGap(30);
        // Cases such as "Continue" leave the state at GAME; without this the next case would start
        // from there.
        game.state = MENU;
    }

    // Undoes startWith in reverse. The log is closed and the working directory left before the
    // directory is removed, since a directory that is in use cannot be removed on every platform.
    // Clearing dir marks the set-up as finished.
    void finish() {
        closeLog();
        configFile.reset();
        fs::current_path(home);
        fs::remove_all(dir);
        dir.clear();
    }

    void TearDown() override { finish(); }

    // One key event as the router hands it to the page, handled by the menu
    // step like a frame would.
    static void give(uint32_t vk, unsigned char ch = 0) {
        InputEvent e;
        e.kind = InputEvent::key;
        e.vk = vk;
        e.ch = ch;
        menuSystem.take(e);
    }
    // One whole frame for one key. handleKey takes the event and may move the highlight, change a
    // choice or set selectedItem; actions then carries out the selected item. The other way round,
    // Enter would take effect only with the next press.
    void press(uint32_t vk, unsigned char ch = 0) {
        give(vk, ch);
        menuSystem.handleKey();
        menuSystem.actions();
    }
    static bool nothingWaiting() { return menuSystem.events().empty(); }
    // Each character gets its own full press, so the queue is empty again before the next one and
    // no character depends on how many events a frame takes.
    void type(const std::string& text) {
        for (char c : text)
            press(vkOf(c), (unsigned char)c);
    }

    Menu& page(int i) { return menuSystem.menus[i]; }
    // Follows game.page at the moment of the call. After a key that changes the page it means the
    // new page, so a reference kept from before would be to the old one.
    Menu& current() { return page(game.page); }
    std::string optionLine(int item) { return page(PAGE_OPTIONS).lineText(item); }
};

} // namespace

// Pages that begin with plain text lines start with the highlight on their last item, as the help
// pages do with 4 of 0..4 and 8 of 0..8. Pages whose first item can be chosen start at 0.
TEST_F(MenuFixture, PagesHaveTitlesItemsAndPresetHighlights) {
    struct Case {
        int page;
        const char* title;
        int items;
        int highlighted;
        const char* highlightedText;
    } cases[] = {
        {PAGE_MAIN, "Korvane 1.0", 5, 0, "Start New Game"},
        {PAGE_DIFFICULTY, "Choose your difficulty", 5, 0, "Easy"},
        {PAGE_PAUSED, "Game paused", 2, 0, "Continue"},
        {PAGE_OPTIONS, "Game options", 12, 0, "Resolution"},
        {PAGE_RESTART, "Restart game, to apply settings?", 2, 0, "Yes"},
        {PAGE_EXIT_CONFIRM, "Exit to main menu will lost current game, OK?", 2, 0, "Yes"},
        {PAGE_NAME, "Enter Your Name", 2, 0, "Name"},
        {PAGE_CONGRATULATIONS, "Congratulations!!!", 2, 1, "OK, You have compleat the game!"},
        {PAGE_CREDITS, "Credits", 2, 1, "back"},
        {PAGE_MENU_HELP, "Menu help", 5, 4, "Back"},
        {PAGE_GAME_HELP, "Game help", 9, 8, "ok"},
        {PAGE_SOUND, "Sound", 3, 0, "Music volume"},
        {PAGE_DISPLAY, "Display", 3, 0, "Text size"},
    };
    // The table has thirteen pages. PAGE_SCORES, whose lines depend on the score table, and
    // PAGE_CONTROLS are checked in tests of their own and make up the fifteen.
    EXPECT_EQ(menuSystem.menuCount, 15);
    EXPECT_EQ(game.page, PAGE_MAIN);
    EXPECT_EQ(menuSystem.selectedItem, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Menu& p = page(c.page);
        // title is a pointer that the next line reads through, so a missing one has to end the
        // test here.
        ASSERT_TRUE(p.title);
        EXPECT_EQ(*p.title, c.title);
        EXPECT_EQ(p.itemCount, c.items);
        EXPECT_EQ(p.highlighted, c.highlighted);
        EXPECT_EQ(p.itemTexts[size_t(p.highlighted)], c.highlightedText);
        EXPECT_FLOAT_EQ(p.lineGap, 30.0f);
        EXPECT_FLOAT_EQ(p.centreX, float(windowWidth) * 0.5f);
        EXPECT_FLOAT_EQ(p.centreY, float(windowHeight) * 0.5f);
    }
    // The credits line names the game.
    EXPECT_NE(page(PAGE_CREDITS).itemTexts[0].find("Korvane"), std::string::npos);
    EXPECT_EQ(page(PAGE_CREDITS).items[0].type, ITEM_TEXT);
    EXPECT_EQ(page(PAGE_NAME).items[0].type, ITEM_FIELD);
}

// Sets one key at a time and reads the line the options page shows for it. Several values may
// share a choice: colour depth 24 is shown as 32, and fullScreen 3 as "Yes". A value without a
// choice shows the bare label with no colon, as sensitivity 2000 and video mode 5 of three do.
TEST_F(MenuFixture, InitialOptionChoicesFollowTheConfiguration) {
    struct Case {
        const char* key;
        const char* line;
        int item;
        const char* shown;
    } cases[] = {
        {"mouseSensitivity", "mouseSensitivity=500", OPT_MOUSE_SENSITIVITY,
         "Mouse sensitivity: High"},
        {"mouseSensitivity", "mouseSensitivity=1000", OPT_MOUSE_SENSITIVITY,
         "Mouse sensitivity: Normal"},
        {"mouseSensitivity", "mouseSensitivity=1500", OPT_MOUSE_SENSITIVITY,
         "Mouse sensitivity: Low"},
        // Outside the three values nothing is shown.
        {"mouseSensitivity", "mouseSensitivity=2000", OPT_MOUSE_SENSITIVITY, "Mouse sensitivity"},
        {"colorbitdepth", "colorbitdepth=16", OPT_COLOUR_DEPTH, "Color depth(bits): 16"},
        {"colorbitdepth", "colorbitdepth=32", OPT_COLOUR_DEPTH, "Color depth(bits): 32"},
        {"colorbitdepth", "colorbitdepth=24", OPT_COLOUR_DEPTH, "Color depth(bits): 32"},
        {"defVideoMode", "defVideoMode=0", OPT_RESOLUTION, "Resolution: 640x480"},
        {"defVideoMode", "defVideoMode=2", OPT_RESOLUTION, "Resolution: 1024x768"},
        {"defVideoMode", "defVideoMode=5", OPT_RESOLUTION, "Resolution"},
        {"video_mode_count", "video_mode_count=0", OPT_RESOLUTION, "Resolution"},
        {"texFilterQuality", "texFilterQuality=0", OPT_TEXTURE_QUALITY, "Texture Quality: Low"},
        {"texFilterQuality", "texFilterQuality=1", OPT_TEXTURE_QUALITY, "Texture Quality: Middle"},
        {"fullScreen", "fullScreen=3", OPT_FULLSCREEN, "FullScreen: Yes"},
        {"fullScreen", "fullScreen=0", OPT_FULLSCREEN, "FullScreen: No"},
        {"soundStat", "soundStat=0", OPT_SOUND, "Sound: Off"},
        {"showfps", "showfps=1", OPT_DRAW_FPS, "Draw fps: On"},
        {"useVsync", "useVsync=1", OPT_VSYNC, "Vertical sync: Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The choices are set while the pages are built, so a new value needs a new file and a new
        // build; changing the setting alone would not reach the line.
        startWith(withLine(c.key, c.line));
        EXPECT_EQ(optionLine(c.item), c.shown);
    }
    startWith(baseConfig);
    // Three are the file's own modes. The monitor's modes would be added to them, so the count
    // holds while displayModeList is empty, which the test that fills it restores at its end.
    EXPECT_EQ(page(PAGE_OPTIONS).items[OPT_RESOLUTION].choiceCount, 3);
    EXPECT_EQ(optionLine(OPT_BACK), "back");
}

// Up and Down go round the page and pass over lines that cannot be chosen. On the menu help page
// only item 4 can be, so three presses of Down end at 4 again. On the options page Up goes from 0
// to OPT_BACK, and two presses of Down then go to 0 and 1.
TEST_F(MenuFixture, HighlightSkipsTextLinesAndWraps) {
    struct Case {
        int page;
        std::vector<uint32_t> keys;
        int expected;
    } cases[] = {
        {PAGE_MENU_HELP, {VK_UP}, 4},
        {PAGE_MENU_HELP, {VK_DOWN, VK_DOWN, VK_DOWN}, 4},
        {PAGE_GAME_HELP, {VK_DOWN, VK_UP, VK_UP}, 8},
        {PAGE_CONGRATULATIONS, {VK_DOWN}, 1},
        {PAGE_CREDITS, {VK_UP}, 1},
        {PAGE_MAIN, {VK_UP}, 4},
        {PAGE_MAIN, {VK_DOWN, VK_DOWN}, 2},
        {PAGE_MAIN, {VK_UP, VK_DOWN}, 0},
        {PAGE_OPTIONS, {VK_UP}, OPT_BACK},
        {PAGE_OPTIONS, {VK_UP, VK_DOWN, VK_DOWN}, 1},
        {PAGE_NAME, {VK_DOWN}, 1},
        {PAGE_NAME, {VK_DOWN, VK_DOWN}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " keys " << c.keys.size());
        startWith(baseConfig);
        game.page = c.page;
        for (uint32_t vk : c.keys) {
            // Without the call to actions, these keys can be seen to do nothing but move the
            // highlight; selectedItem has to stay at -1.
            give(vk);
            menuSystem.handleKey();
        }
        EXPECT_EQ(page(c.page).highlighted, c.expected);
        EXPECT_TRUE(nothingWaiting());
        EXPECT_EQ(menuSystem.selectedItem, -1);
    }
}

// From the base file the resolution is at choice 1 of 0..2. Right twice goes to 2 and round to 0,
// 640x480; Left twice goes to 0 and round to 2, 1024x768. Sensitivity starts at 1 (Normal), so
// Left twice gives 0 and then 2, "High".
TEST_F(MenuFixture, ChoicesWrapBothWays) {
    struct Case {
        int item;
        uint32_t key;
        int presses;
        const char* shown;
    } cases[] = {
        {OPT_SOUND, VK_RIGHT, 1, "Sound: Off"},
        {OPT_SOUND, VK_RIGHT, 2, "Sound: On"},
        {OPT_SOUND, VK_LEFT, 1, "Sound: Off"},
        {OPT_RESOLUTION, VK_RIGHT, 2, "Resolution: 640x480"},
        {OPT_RESOLUTION, VK_LEFT, 2, "Resolution: 1024x768"},
        {OPT_TEXTURE_QUALITY, VK_RIGHT, 1, "Texture Quality: Low"},
        {OPT_MOUSE_SENSITIVITY, VK_LEFT, 2, "Mouse sensitivity: High"},
        {OPT_BACK, VK_RIGHT, 1, "back"}, // no choices: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(optionLine(c.item) + " " + std::to_string(c.presses));
        startWith(baseConfig);
        game.page = PAGE_OPTIONS;
        page(PAGE_OPTIONS).highlighted = c.item;
        for (int i = 0; i < c.presses; ++i)
            press(c.key);
        EXPECT_EQ(optionLine(c.item), c.shown);
        EXPECT_EQ(page(PAGE_OPTIONS).highlighted, c.item);
    }
}

// A configured value can put currentChoice outside its range: sensitivity 100 gives 3. One step in
// either direction has to land on a real choice, so 3 goes on to 0 and -1 goes back to 2, instead
// of moving further out.
TEST_F(MenuFixture, OutOfRangeChoiceComesBackIntoRange) {
    startWith(withLine("mouseSensitivity", "mouseSensitivity=100")); // choice 3 of 0..2
    MenuItem& item = page(PAGE_OPTIONS).items[OPT_MOUSE_SENSITIVITY];
    EXPECT_EQ(item.currentChoice, 3);
    item.nextChoice();
    EXPECT_EQ(item.currentChoice, 0);
    item.currentChoice = -1;
    item.previousChoice();
    EXPECT_EQ(item.currentChoice, 2);
}

TEST_F(MenuFixture, NameFieldEditsTheNameWithinItsLimits) {
    game.page = PAGE_NAME;
    EXPECT_STREQ(menuSystem.playerName(), "player");
    EXPECT_EQ(page(PAGE_NAME).lineText(0), "Name: player_");
    // Six presses, one for each letter of "player". The press after the loop finds an empty name
    // and must leave it empty.
    for (int i = 0; i < 6; ++i)
        press(VK_BACK);
    EXPECT_STREQ(menuSystem.playerName(), "");
    press(VK_BACK); // nothing left to delete
    EXPECT_STREQ(menuSystem.playerName(), "");
    // The name holds ten characters at most, so "k" is dropped and "j" stays the last.
    type("abcdefghijk"); // the eleventh is refused
    EXPECT_STREQ(menuSystem.playerName(), "abcdefghij");
    press(VK_BACK);
    type("<");
    EXPECT_STREQ(menuSystem.playerName(), "abcdefghi<");
    // Takes the name back to nine characters. There is room for one more, so '#' and '~' are
    // refused for what they are and not because the name is full.
    press(VK_BACK);
    type("#~");     // not allowed
    press(VK_LEFT); // keys without a character change nothing
    EXPECT_STREQ(menuSystem.playerName(), "abcdefghi");
    EXPECT_TRUE(nothingWaiting());
    // Enter on the field chooses nothing page 6 acts on.
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_NAME);
    EXPECT_STREQ(menuSystem.playerName(), "abcdefghi");
    // Off the field the cursor is not shown and typing does not reach it.
    press(VK_DOWN);
    EXPECT_EQ(page(PAGE_NAME).lineText(0), "Name: abcdefghi");
    type("z");
    EXPECT_STREQ(menuSystem.playerName(), "abcdefghi");
}

TEST_F(MenuFixture, NameFieldTypesAtItsEndAndCtrlUClearsIt) {
    // The cursor is drawn after the name, so the keys that would move it or
    // delete under it leave the name alone; Ctrl+U clears it as in the console.
    game.page = PAGE_NAME;
    // Home, Delete and Left come first so that "x" shows whether one of them had an effect: a
    // moved cursor or a deleted letter would give something other than "playerx".
    press(VK_HOME);
    press(VK_DELETE);
    press(VK_LEFT);
    type("x");
    EXPECT_STREQ(menuSystem.playerName(), "playerx");
    // Ctrl+U arrives as the key 'U' with the control character 0x15, which is 'U' (0x55) with its
    // upper three bits cleared. The plain letter would have come with 'u' or 'U' as its character.
    give('U', 0x15);
    menuSystem.handleKey();
    EXPECT_STREQ(menuSystem.playerName(), "");
    type("Ann");
    EXPECT_STREQ(menuSystem.playerName(), "Ann");
    EXPECT_EQ(page(PAGE_NAME).lineText(0), "Name: Ann_");
}

// The direction buttons move the highlight, A chooses like Enter, and B and Start go back like
// Escape. On the main page Up twice goes 0, 4, 3, and A on 3 opens the credits. Right and X change
// nothing on the pages where they are pressed here, so the button after them acts as if it came
// first.
TEST_F(MenuFixture, ThePadWorksAPageAsTheArrowsEnterAndEscapeDo) {
    struct Case {
        int page;
        std::vector<int> buttons;
        int expectedPage;
        int expectedState;
    } cases[] = {
        {PAGE_MAIN, {platform::PAD_DOWN, platform::PAD_A}, PAGE_OPTIONS, MENU},
        {PAGE_MAIN, {platform::PAD_UP, platform::PAD_UP, platform::PAD_A}, PAGE_CREDITS, MENU},
        {PAGE_DIFFICULTY, {platform::PAD_B}, PAGE_MAIN, MENU},
        {PAGE_PAUSED, {platform::PAD_START}, PAGE_PAUSED, GAME}, // "Continue"
        {PAGE_EXIT_CONFIRM, {platform::PAD_RIGHT, platform::PAD_B}, PAGE_PAUSED, MENU},
        {PAGE_MAIN, {platform::PAD_X, platform::PAD_A}, PAGE_DIFFICULTY, MENU}, // X does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " buttons " << c.buttons.size());
        startWith(baseConfig);
        game.page = c.page;
        for (int b : c.buttons) {
            // A pad event carries its button number in place of a key code and character, so give
            // cannot be used. The three calls below are the same frame that press runs.
            InputEvent e;
            e.kind = InputEvent::padButton;
            e.button = b;
            menuSystem.take(e);
            menuSystem.handleKey();
            menuSystem.actions();
        }
        EXPECT_EQ(game.page, c.expectedPage);
        EXPECT_EQ(game.state, c.expectedState);
        EXPECT_TRUE(nothingWaiting());
    }
}

// handleKey takes one event from the front of the queue and leaves the others. Two Down events
// given together therefore move the highlight from 0 to 1 in the first call and to 2 in the
// second, and a third call with an empty queue changes nothing.
TEST_F(MenuFixture, OneEventPerFrameLeavesTheRestQueued) {
    give(VK_DOWN);
    give(VK_DOWN);
    menuSystem.handleKey();
    EXPECT_EQ(page(PAGE_MAIN).highlighted, 1);
    EXPECT_FALSE(nothingWaiting());
    menuSystem.handleKey();
    EXPECT_EQ(page(PAGE_MAIN).highlighted, 2);
    EXPECT_TRUE(nothingWaiting());
    menuSystem.handleKey(); // nothing waiting: nothing happens
    EXPECT_EQ(page(PAGE_MAIN).highlighted, 2);

    // The same holds while the name field takes the events.
    game.page = PAGE_NAME;
    give('A', 'a');
    give('B', 'b');
    menuSystem.handleKey();
    EXPECT_STREQ(menuSystem.playerName(), "playera");
    EXPECT_FALSE(nothingWaiting());
    menuSystem.handleKey();
    EXPECT_STREQ(menuSystem.playerName(), "playerab");
    EXPECT_TRUE(nothingWaiting());
}

// Sets selectedItem directly, so what an item does is checked apart from the keys that choose it.
// Items that do nothing, such as text lines and the name field, keep page and state. Grades 0 to 3
// of the difficulty page are left to another test, as they start a game and need balls and a
// player.
TEST_F(MenuFixture, ActionTable) {
    struct Case {
        int page;
        int item;
        int expectedPage;
        int expectedState;
        // Set by "Quit" and also by "Yes" on the restart page, which asks for both the end of this
        // run and a restart.
        int quit;
        int restart;
    } cases[] = {
        {PAGE_MAIN, 0, PAGE_DIFFICULTY, MENU, 0, 0},
        {PAGE_MAIN, 1, PAGE_OPTIONS, MENU, 0, 0},
        {PAGE_MAIN, 2, PAGE_SCORES, MENU, 0, 0},
        {PAGE_MAIN, 3, PAGE_CREDITS, MENU, 0, 0},
        {PAGE_MAIN, 4, PAGE_MAIN, MENU, 1, 0},
        {PAGE_DIFFICULTY, 4, PAGE_MAIN, MENU, 0, 0},
        {PAGE_PAUSED, 0, PAGE_PAUSED, GAME, 0, 0},
        {PAGE_PAUSED, 1, PAGE_EXIT_CONFIRM, MENU, 0, 0},
        {PAGE_OPTIONS, 0, PAGE_OPTIONS, MENU, 0, 0},
        {PAGE_OPTIONS, OPT_BACK, PAGE_MAIN, MENU, 0, 0},
        {PAGE_RESTART, 0, PAGE_RESTART, MENU, 1, 1},
        {PAGE_RESTART, 1, PAGE_MAIN, MENU, 0, 0},
        {PAGE_EXIT_CONFIRM, 0, PAGE_NAME, MENU, 0, 0},
        {PAGE_EXIT_CONFIRM, 1, PAGE_PAUSED, MENU, 0, 0},
        {PAGE_NAME, 0, PAGE_NAME, MENU, 0, 0},
        {PAGE_NAME, 1, PAGE_SCORES, MENU, 0, 0},
        {PAGE_SCORES, 0, PAGE_MAIN, MENU, 0, 0},
        {PAGE_CONGRATULATIONS, 0, PAGE_CONGRATULATIONS, MENU, 0, 0},
        {PAGE_CONGRATULATIONS, 1, PAGE_NAME, MENU, 0, 0},
        {PAGE_CREDITS, 0, PAGE_CREDITS, MENU, 0, 0},
        {PAGE_CREDITS, 1, PAGE_MAIN, MENU, 0, 0},
        {PAGE_MENU_HELP, 0, PAGE_MENU_HELP, MENU, 0, 0},
        {PAGE_MENU_HELP, 4, PAGE_CREDITS, MENU, 0, 0}, // back to menuBeforeHelp
        {PAGE_GAME_HELP, 8, PAGE_GAME_HELP, GAME, 0, 0},
        {PAGE_GAME_HELP, 7, PAGE_GAME_HELP, MENU, 0, 0},
        {PAGE_OPTIONS, OPT_CONTROLS, PAGE_CONTROLS, MENU, 0, 0},
        {PAGE_OPTIONS, OPT_SOUND_PAGE, PAGE_SOUND, MENU, 0, 0},
        {PAGE_CONTROLS, CTL_BACK, PAGE_OPTIONS, MENU, 0, 0},
        {PAGE_SOUND, SND_BACK, PAGE_OPTIONS, MENU, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " item " << c.item);
        startWith(baseConfig);
        // With no scores the way back is item 0 of the score page, which its row in the table
        // counts on. With one score in the table it would be item 1.
        scoreTable.clear();
        menuSystem.buildScorePage(scoreTable); // as it is whenever it is shown
        // The page that menu help returns to. It is neither the main page nor the help page, so a
        // return that ignored it would show.
        game.menuBeforeHelp = PAGE_CREDITS;
        game.page = c.page;
        menuSystem.selectedItem = c.item;
        menuSystem.actions();
        EXPECT_EQ(menuSystem.selectedItem, -1);
        EXPECT_EQ(game.page, c.expectedPage);
        EXPECT_EQ(game.state, c.expectedState);
        EXPECT_EQ(quitRequested, c.quit);
        EXPECT_EQ(restartRequested, c.restart);
        // Taken once: a second step does nothing more.
        const int pageAfter = game.page;
        // A selection that was kept would act again on the new page. "No" on the exit question
        // leads to PAGE_PAUSED, where the same item 1 leads straight back to the question.
        menuSystem.actions();
        EXPECT_EQ(game.page, pageAfter);
    }
}

TEST_F(MenuFixture, EnterOnMainMenuThroughTheKeyStep) {
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_OPTIONS);
    press(VK_UP); // from "Resolution" up to "back"
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_MAIN);
}

// The difficulty page's first four items start a game whose grade is the item number. The world
// scale, the ball list and the player are set up beforehand, because a new game fills the ball
// list and resets the player.
TEST_F(MenuFixture, DifficultyStartsANewGameAtThatGrade) {
    computeWorldScale();
    ballList.allocate(BallList::capacity);
    game.init(&ballList);
    player.initStartValues(&frameTimer);
    for (int grade = 0; grade < 4; ++grade) {
        SCOPED_TRACE(grade);
        // The round before left the state at GAME, so without this the check below would pass even
        // if nothing had been started.
        game.state = MENU;
        // Values a new game does not begin with, so that the reset to score 0 and 60 rounds of
        // ammo can be seen in each round.
        player.score = 999;
        player.ammo = 3;
        game.page = PAGE_DIFFICULTY;
        menuSystem.selectedItem = grade;
        menuSystem.actions();
        EXPECT_EQ(game.state, GAME);
        EXPECT_EQ(player.score, 0);
        EXPECT_EQ(player.ammo, 60);
        EXPECT_EQ(player.level, 0);
        EXPECT_EQ(player.difficulty, grade);
        EXPECT_GT(ballList.count, 0);
        EXPECT_EQ(game.page, PAGE_DIFFICULTY);
    }
}

TEST_F(MenuFixture, NameOkStoresScoreAndShowsIt) {
    // An empty table puts the new score in first place, where entries[0] and the line "1. Ann -
    // 1500" expect it.
    scoreTable.clear();
    player.score = 1500;
    game.page = PAGE_NAME;
    for (int i = 0; i < 6; ++i)
        press(VK_BACK);
    type("Ann");
    // From the name field down to item 1, which stores the score under the typed name and opens
    // the score page.
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_SCORES);
    EXPECT_EQ(scoreTable.entries[0].score, 1500);
    EXPECT_STREQ(scoreTable.entries[0].name, "Ann");
    const Menu& scores = page(PAGE_SCORES);
    // One score line and the way back. The highlight is on item 1, since the score itself is a
    // line that cannot be chosen, and the next Enter therefore returns to the main page.
    ASSERT_EQ(scores.itemCount, 2);
    EXPECT_EQ(scores.itemTexts[0], "1. Ann - 1500");
    EXPECT_EQ(scores.highlighted, 1);
    // The name stays offered for the next game.
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_MAIN);
    EXPECT_STREQ(menuSystem.playerName(), "Ann");
    // scoreTable is global, and "Ann" would otherwise still be in it for later tests.
    scoreTable.clear();
}

// ---- options ------------------------------------------------------------------

namespace {

struct OptionCase {
    int item;
    uint32_t key;
    // Whether leaving the page must lead to the restart question instead of the main page.
    bool restart;
};

} // namespace

// Changes one item and then leaves through "back", since the question comes on leaving and not
// with the change itself. The last case presses Right on "back", which has no choices, and so
// stands for a visit that changed nothing. The quit request stays 0 because it needs a "Yes" on
// the question.
TEST_F(MenuFixture, RestartIsAskedOnlyForSettingsThatNeedIt) {
    const OptionCase cases[] = {
        {OPT_RESOLUTION, VK_RIGHT, true},
        {OPT_COLOUR_DEPTH, VK_LEFT, true},
        {OPT_TEXTURE_QUALITY, VK_LEFT, true},
        {OPT_FULLSCREEN, VK_RIGHT, true},
        {OPT_SOUND, VK_RIGHT, true},
        {OPT_VSYNC, VK_RIGHT, true},
        {OPT_MOUSE_SENSITIVITY, VK_RIGHT, false},
        {OPT_DRAW_FPS, VK_RIGHT, false},
        {OPT_BACK, VK_RIGHT, false}, // nothing changed
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.item);
        startWith(baseConfig);
        game.page = PAGE_OPTIONS;
        page(PAGE_OPTIONS).highlighted = c.item;
        press(c.key);
        page(PAGE_OPTIONS).highlighted = OPT_BACK;
        press(VK_RETURN);
        EXPECT_EQ(game.page, c.restart ? PAGE_RESTART : PAGE_MAIN);
        EXPECT_EQ(quitRequested, 0);
    }
}

// The setting is smaller the faster the mouse: Right goes from choice 1, Normal with 1000, to
// choice 2, High with 500. Both the running variable and the value in configFile have to change
// when the page is left, without the restart question.
TEST_F(MenuFixture, SensitivityAloneTakesEffectAtOnce) {
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_MOUSE_SENSITIVITY;
    press(VK_RIGHT); // Normal -> High
    page(PAGE_OPTIONS).highlighted = OPT_DRAW_FPS;
    press(VK_LEFT); // On -> Off
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_MAIN);
    EXPECT_EQ(mouseSensitivity, 500);
    EXPECT_EQ(showfps, 0);
    int stored = 0;
    ASSERT_TRUE(configFile.getInt("mouseSensitivity", stored));
    EXPECT_EQ(stored, 500);
}

// Compares the whole saved file, so a moved line, a lost comment or changed spacing fails as well
// as a wrong value. Only the fullScreen digit may differ, and the three spaces and the comment
// after it stay. Answering "No" still keeps the new value; it only declines the restart.
TEST_F(MenuFixture, FullScreenSwitchWritesExactlyTheExpectedFile) {
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_FULLSCREEN;
    press(VK_RIGHT); // Yes -> No
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_RESTART);
    press(VK_DOWN);
    press(VK_RETURN); // "No"
    EXPECT_EQ(game.page, PAGE_MAIN);
    EXPECT_EQ(quitRequested, 0);
    EXPECT_EQ(restartRequested, 0);

    configFile.save();
    const std::string expected = "# test settings\n"
                                 "colorbitdepth=32\n"
                                 "texFilterQuality=2\n"
                                 "defVideoMode=1\n"
                                 "fullScreen=0   # 1 = full screen\n"
                                 "mouseSensitivity=1000\n"
                                 "showfps=1\n"
                                 "soundStat=1\n"
                                 "useVsync=0\n"
                                 "gfov = 60 # wide\n"
                                 "video_mode_count=3\n"
                                 "v_mode_0_x=640\n"
                                 "v_mode_0_y=480\n"
                                 "v_mode_1_x=800\n"
                                 "v_mode_1_y=600\n"
                                 "v_mode_2_x=1024\n"
                                 "v_mode_2_y=768\n";
    EXPECT_EQ(fileText(dir / "korvane.config"), expected);
}

TEST_F(MenuFixture, AllEightKeysAreWrittenFromTheChoices) {
    // 1200 is shown as Normal. Left from there gives Low and writes 1500, and the comment behind
    // the value has to survive the change.
    startWith(withLine("mouseSensitivity", "mouseSensitivity=1200 # odd"));
    game.page = PAGE_OPTIONS;
    // Seven of the eight settings are moved and full screen is left alone, so its line must come
    // out as it went in. Some of the moves go round the end: from choice 1, Right takes fps to 0.
    const std::pair<int, uint32_t> moves[] = {
        {OPT_RESOLUTION, VK_RIGHT},     {OPT_COLOUR_DEPTH, VK_LEFT},
        {OPT_TEXTURE_QUALITY, VK_LEFT}, {OPT_MOUSE_SENSITIVITY, VK_LEFT},
        {OPT_SOUND, VK_LEFT},           {OPT_DRAW_FPS, VK_RIGHT},
        {OPT_VSYNC, VK_RIGHT},
    };
    for (const auto& [item, key] : moves) {
        page(PAGE_OPTIONS).highlighted = item;
        press(key);
    }
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_RESTART);
    configFile.save();
    const std::string text = fileText(dir / "korvane.config");
    // The newline at the front ties each text to the start of a line, so a key that merely ends
    // with the same letters cannot match.
    for (const char* line :
         {"\ncolorbitdepth=16\n", "\ntexFilterQuality=1\n", "\ndefVideoMode=2\n",
          "\nfullScreen=1   # 1 = full screen\n", "\nmouseSensitivity=1500 # odd\n", "\nshowfps=0\n",
          "\nsoundStat=0\n", "\nuseVsync=1\n", "\ngfov = 60 # wide\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(useVsync, 1);
    // Vertical sync waits for the next start, so the question comes again.
    press(VK_DOWN);
    press(VK_RETURN);
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_RESTART);
}

// 2000 belongs to no choice, so the page has no choice to write for it. Leaving the page untouched
// has to keep the number both in configFile and in the running setting, and must not ask for a
// restart.
TEST_F(MenuFixture, UnlistedSettingsAreWrittenBackUnchanged) {
    startWith(withLine("mouseSensitivity", "mouseSensitivity=2000"));
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_MAIN);
    int stored = 0;
    ASSERT_TRUE(configFile.getInt("mouseSensitivity", stored));
    EXPECT_EQ(stored, 2000);
    EXPECT_EQ(mouseSensitivity, 2000);
}

// Each offered choice and the value it writes stand for each other, and the
// keys are written in their fixed order.
TEST(OptionSettings, EveryChoiceAndItsValueStandForEachOther) {
    struct Offered {
        int item;
        std::vector<int> values; // by choice
    } offered[] = {
        {OPT_COLOUR_DEPTH, {16, 32}}, {OPT_TEXTURE_QUALITY, {0, 1, 2}},
        {OPT_FULLSCREEN, {0, 1}},     {OPT_MOUSE_SENSITIVITY, {1500, 1000, 500}},
        {OPT_SOUND, {0, 1}},          {OPT_DRAW_FPS, {0, 1}},
        {OPT_VSYNC, {0, 1}},          {OPT_RESOLUTION, {0, 1, 2, 3}},
    };
    // Collected in table order, because the order is checked along with the names.
    std::vector<std::string> keys;
    for (const OptionSetting& o : optionSettings)
        keys.push_back(o.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"colorbitdepth", "defVideoMode", "texFilterQuality",
                                              "mouseSensitivity", "fullScreen", "soundStat",
                                              "showfps", "useVsync"}));
    for (const Offered& o : offered) {
        // Stays null if the table has no row for the item. The assertion after the search ends the
        // test in that case, before the pointer is used.
        const OptionSetting* setting = nullptr;
        for (const OptionSetting& s : optionSettings)
            if (s.item == o.item) setting = &s;
        ASSERT_NE(setting, nullptr) << o.item;
        for (int c = 0; c < (int)o.values.size(); ++c) {
            SCOPED_TRACE(std::string(setting->key) + " choice " + std::to_string(c));
            // Both directions are checked for each pair: sensitivity choice 0 gives 1500, and 1500
            // gives choice 0 again. If the two disagreed, opening and leaving the page could
            // change a setting nobody touched.
            EXPECT_EQ(setting->valueOf(c), o.values[size_t(c)]);
            EXPECT_EQ(setting->choiceOf(o.values[size_t(c)]), c);
        }
    }
}

// A value the page offers no choice for, or one it shows under a choice
// that stands for another value, survives the page as long as the player
// leaves that item alone; a choice made on it writes the choice's value.
TEST_F(MenuFixture, ValuesThePageDidNotChangeAreWrittenBackAsTheyWere) {
    struct Case {
        const char* key;
        const char* line;
        int item;
        uint32_t press; // 0: the item is left alone
        // The value expected in configFile afterwards. The lowest int is written as -2147483647 -
        // 1 in the table because the literal 2147483648 does not fit an int.
        int written;
        bool restart;
        const char* shown; // the item's line when the page is left
    } cases[] = {
        {"mouseSensitivity", "mouseSensitivity=300", OPT_MOUSE_SENSITIVITY, 0, 300, false,
         "Mouse sensitivity"},
        {"mouseSensitivity", "mouseSensitivity=300", OPT_MOUSE_SENSITIVITY, VK_RIGHT, 1500, false,
         "Mouse sensitivity: Low"},
        {"mouseSensitivity", "mouseSensitivity=1200", OPT_MOUSE_SENSITIVITY, 0, 1200, false,
         "Mouse sensitivity: Normal"},
        {"mouseSensitivity", "mouseSensitivity=0", OPT_MOUSE_SENSITIVITY, 0, 0, false,
         "Mouse sensitivity"},
        {"colorbitdepth", "colorbitdepth=40", OPT_COLOUR_DEPTH, 0, 40, false, "Color depth(bits)"},
        {"colorbitdepth", "colorbitdepth=40", OPT_COLOUR_DEPTH, VK_RIGHT, 16, true,
         "Color depth(bits): 16"},
        {"colorbitdepth", "colorbitdepth=24", OPT_COLOUR_DEPTH, 0, 24, false,
         "Color depth(bits): 32"},
        {"colorbitdepth", "colorbitdepth=-2147483648", OPT_COLOUR_DEPTH, 0, -2147483647 - 1, false,
         "Color depth(bits)"},
        {"fullScreen", "fullScreen=2", OPT_FULLSCREEN, 0, 2, false, "FullScreen: No"},
        {"fullScreen", "fullScreen=2", OPT_FULLSCREEN, VK_RIGHT, 1, true, "FullScreen: Yes"},
        {"texFilterQuality", "texFilterQuality=7", OPT_TEXTURE_QUALITY, 0, 7, false,
         "Texture Quality"},
        {"defVideoMode", "defVideoMode=5", OPT_RESOLUTION, 0, 5, false, "Resolution"},
        {"defVideoMode", "defVideoMode=5", OPT_RESOLUTION, VK_RIGHT, 0, true,
         "Resolution: 640x480"},
        {"soundStat", "soundStat=3", OPT_SOUND, 0, 3, false, "Sound"},
        {"showfps", "showfps=2", OPT_DRAW_FPS, 0, 2, false, "Draw fps"},
        {"useVsync", "useVsync=-1", OPT_VSYNC, 0, -1, false, "Vertical sync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.press ? " changed" : " left alone"));
        startWith(withLine(c.key, c.line));
        game.page = PAGE_OPTIONS;
        // With no key the item keeps its odd value. With Right, a value without a choice goes to
        // choice 0: sensitivity 300 becomes Low, 1500, and colour depth 40 becomes 16.
        if (c.press) {
            page(PAGE_OPTIONS).highlighted = c.item;
            press(c.press);
        }
        EXPECT_EQ(optionLine(c.item), c.shown);
        page(PAGE_OPTIONS).highlighted = OPT_BACK;
        press(VK_RETURN);
        EXPECT_EQ(game.page, c.restart ? PAGE_RESTART : PAGE_MAIN);
        // A number that no case expects, so it cannot be taken for a value read from the file.
        int stored = -12345;
        ASSERT_TRUE(configFile.getInt(c.key, stored));
        EXPECT_EQ(stored, c.written);
        // Every other setting of the page is written back with its value too.
        ConfigFile base;
        // A second file next to the first one, read into its own ConfigFile, gives the untouched
        // values to compare with. It lies in dir and is removed along with it.
        std::ofstream(dir / "base.config", std::ios::binary) << baseConfig;
        base.load((dir / "base.config").string().c_str());
        for (const OptionSetting& o : optionSettings) {
            // Made into a string so that the texts are compared; comparing the two character
            // pointers would compare addresses.
            if (std::string(o.key) == c.key) continue;
            int value = -12345, before = -12345;
            configFile.getInt(o.key, value);
            base.getInt(o.key, before);
            EXPECT_EQ(value, before) << o.key;
        }
    }
    // The running sensitivity is the kept one, not 0.
    startWith(withLine("mouseSensitivity", "mouseSensitivity=300"));
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(mouseSensitivity, 300);
}

// The page is built once; each visit starts from what the last one wrote.
TEST_F(MenuFixture, EachVisitOfTheOptionsPageStartsFromTheLastOne) {
    startWith(withLine("mouseSensitivity", "mouseSensitivity=300"));
    // One visit to the page: an optional key on the sensitivity item, then "back". Key 0 leaves
    // the item alone. startWith is not called between visits, so each one begins with the value
    // and choice the last one left: 300 has no choice, Right gives 1500, Right again 1000, and
    // Left 1500.
    const auto leave = [&](uint32_t key) {
        game.page = PAGE_OPTIONS;
        page(PAGE_OPTIONS).highlighted = OPT_MOUSE_SENSITIVITY;
        if (key) press(key);
        page(PAGE_OPTIONS).highlighted = OPT_BACK;
        press(VK_RETURN);
        int stored = 0;
        configFile.getInt("mouseSensitivity", stored);
        // The value in the configuration and the one in use must agree after each visit, whether
        // or not the item was changed.
        EXPECT_EQ(stored, mouseSensitivity);
        return stored;
    };
    EXPECT_EQ(leave(0), 300);
    EXPECT_EQ(leave(0), 300);
    EXPECT_EQ(leave(VK_RIGHT), 1500); // no choice -> Low
    EXPECT_EQ(leave(0), 1500);
    EXPECT_EQ(leave(VK_RIGHT), 1000);
    EXPECT_EQ(leave(VK_LEFT), 1500);
}

// x is the centre less half the width in whole pixels: 512 - 201 / 2 = 412. Lines are 60 apart,
// the height of 30 plus the gap of 30, and the middle one of the five has its y at the centre.
// Item 0 is thus at 384 - 120 and item 4 at 384 + 120.
TEST_F(MenuFixture, LineLayoutIsCentredOnThePage) {
    Menu& p = page(PAGE_MAIN); // five items, gap 30
    // Set by hand so that the expected numbers do not depend on the window size.
    p.centreX = 512;
    p.centreY = 384;
    struct Case {
        int item, w, h, x, y;
    } cases[] = {
        {0, 201, 30, 412, 384 - 2 * 60},
        {2, 100, 30, 462, 384},
        {4, 101, 30, 462, 384 + 2 * 60},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        p.lineOrigin(c.item, c.w, c.h, x, y);
        EXPECT_EQ(x, c.x) << c.item;
        EXPECT_EQ(y, c.y) << c.item;
    }
    // Compares addresses, as lineColour returns a reference to one of the page's own colours. This
    // tells which colour was picked even if two of them have equal values.
    EXPECT_EQ(&p.lineColour(0), &p.highlightColour);
    EXPECT_EQ(&p.lineColour(1), &p.normalColour);
    EXPECT_EQ(&page(PAGE_CREDITS).lineColour(0), &page(PAGE_CREDITS).textLineColour);
}

TEST_F(MenuFixture, TheDisplayPageSavesTextSizeAndFieldOfViewAtOnce) {
    // Reached from the options page's "Display", back to the options page.
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_DISPLAY;
    EXPECT_EQ(page(PAGE_OPTIONS).itemTexts[OPT_DISPLAY], "Display");
    EXPECT_EQ(page(PAGE_OPTIONS).itemTexts[OPT_BACK], "back");
    press(VK_RETURN);
    ASSERT_EQ(game.page, PAGE_DISPLAY);
    // The text size starts from the picture's height (no key in the file).
    EXPECT_EQ(current().lineText(DISPLAY_TEXT_SIZE),
              "Text size: " + std::to_string(defaultTextSize(windowHeight)) + "%");
    EXPECT_EQ(current().lineText(DISPLAY_FIELD_OF_VIEW), "Field of view: 60");

    // Cleared first, so that finding it true afterwards can only come from the key press.
    layoutWanted = false;
    current().highlighted = DISPLAY_TEXT_SIZE;
    press(VK_RIGHT);
    EXPECT_TRUE(layoutWanted) << "shown from the next frame";
    EXPECT_EQ(textSize, 125);
    // In the file already, a line of its own after the field of view's.
    std::string text = fileText(dir / "korvane.config");
    EXPECT_NE(text.find("gfov = 60 # wide\ntextSize=125\n"), std::string::npos) << text;

    current().highlighted = DISPLAY_FIELD_OF_VIEW;
    press(VK_LEFT);
    press(VK_LEFT);
    EXPECT_FLOAT_EQ(gfov, 50.0f);
    text = fileText(dir / "korvane.config");
    // Two steps of 5 down from 60. The value is replaced within its line, and the spaces and the
    // comment stay.
    EXPECT_NE(text.find("gfov = 50 # wide\n"), std::string::npos) << text;

    // The ends of both ranges, wrapping as every choice list does.
    current().highlighted = DISPLAY_TEXT_SIZE;
    // Three steps lead from 125 to 200 and one more goes round to 100. The field of view goes from
    // 50 to 30 in four steps of 5, and one more takes it round to 110.
    for (int i = 0; i < 3; ++i)
        press(VK_RIGHT);
    EXPECT_EQ(textSize, 200);
    press(VK_RIGHT);
    EXPECT_EQ(textSize, 100);
    current().highlighted = DISPLAY_FIELD_OF_VIEW;
    for (int i = 0; i < 4; ++i)
        press(VK_LEFT);
    EXPECT_FLOAT_EQ(gfov, 30.0f);
    press(VK_LEFT);
    EXPECT_FLOAT_EQ(gfov, 110.0f);

    current().highlighted = DISPLAY_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_OPTIONS);
    layoutWanted = false;
    // 0 leaves the size to the picture's height, so after relayout the page shows the size that
    // belongs to 1080 rows and not the last one chosen.
    textSize = 0;
    gfov = 45.0f;
    // Left to the picture's height, the shown size follows a new picture.
    menuSystem.relayout(1920.0f, 1080.0f, 42.0f);
    EXPECT_EQ(page(PAGE_DISPLAY).lineText(DISPLAY_TEXT_SIZE), "Text size: 125%");
    EXPECT_FLOAT_EQ(page(PAGE_MAIN).centreX, 960.0f);
    // Half of the 42 passed to relayout, while centreX above is half of the picture's width.
    EXPECT_FLOAT_EQ(page(PAGE_SCORES).lineGap, 21.0f);
}

TEST_F(MenuFixture, AMonitorModeIsOfferedAfterTheFilesAndWrittenAsANewPair) {
    // Has to be filled before startWith, since the resolution choices are put together while the
    // pages are built.
    displayModeList = DisplayModeList{};
    displayModeList.desktop = VideoMode{1920, 1080};
    displayModeList.modes[0] = VideoMode{1920, 1080};
    displayModeList.modes[1] = VideoMode{1024, 768}; // the file has it
    displayModeList.modes[2] = VideoMode{1280, 720};
    displayModeList.count = 3;
    startWith(baseConfig);
    MenuItem& res = page(PAGE_OPTIONS).items[OPT_RESOLUTION];
    // Three modes of the file and two of the monitor's three, because 1024x768 is in the file
    // already and is not offered twice. The monitor's modes take choices 3 and 4 in their own
    // order.
    ASSERT_EQ(res.choiceCount, 5);
    EXPECT_STREQ(res.choices[3].data(), "1920x1080");
    EXPECT_STREQ(res.choices[4].data(), "1280x720");
    EXPECT_EQ(menuSystem.fileModeCount(), 3);

    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).highlighted = OPT_RESOLUTION;
    press(VK_LEFT); // 800x600 -> 640x480
    press(VK_LEFT); // -> 1280x720, the last
    EXPECT_EQ(optionLine(OPT_RESOLUTION), "Resolution: 1280x720");
    page(PAGE_OPTIONS).highlighted = OPT_BACK;
    press(VK_RETURN);
    EXPECT_EQ(game.page, PAGE_RESTART);
    configFile.save();
    const std::string text = fileText(dir / "korvane.config");
    // The file's modes and their order stay; the new pair follows them.
    EXPECT_NE(text.find("defVideoMode=3\n"), std::string::npos) << text;
    // Only the chosen mode is added, as number 3, and the count goes from 3 to 4. 1920x1080 was
    // offered but not chosen, so it is not written.
    EXPECT_NE(text.find("video_mode_count=4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("v_mode_2_x=1024\nv_mode_2_y=768\nv_mode_3_x=1280\nv_mode_3_y=720\n"),
              std::string::npos)
        << text;
    // Chosen again it is the file's mode 3 now, still shown.
    EXPECT_EQ(optionLine(OPT_RESOLUTION), "Resolution: 1280x720");
    EXPECT_EQ(menuSystem.fileModeCount(), 4);
    // The list is global; left filled, it would add choices to the resolution item in tests that
    // count on the file's modes alone.
    displayModeList = DisplayModeList{};
}

// lineStep gives height plus gap as long as the page fits, and a smaller step when it does not.
// Twelve options at a step of 120 would need eleven steps, 1320 pixels, on a picture of 600 rows.
// The closed-up page has to keep its first line at 100 or lower and end its last line within the
// 600 rows.
TEST_F(MenuFixture, ALongPageClosesUpItsLinesToFitThePicture) {
    // 1024 x 768, 30-pixel lines 30 apart: five items fit as they are.
    Menu& few = page(PAGE_DIFFICULTY);
    few.recentre(1024, 768, 30);
    EXPECT_FLOAT_EQ(few.lineStep(30), 60.0f);
    Menu& p = page(PAGE_OPTIONS);
    // Twice the text size on a 600-row picture would not: closed up, the
    // first line below the title, the last above the lower edge.
    p.recentre(800, 600, 60);
    const float step = p.lineStep(60);
    EXPECT_LT(step, 120.0f);
    int x = 0, first = 0, last = 0;
    p.lineOrigin(0, 100, 60, x, first);
    p.lineOrigin(p.itemCount - 1, 100, 60, x, last);
    EXPECT_GE(first, 40 + 60);
    EXPECT_LE(last + 60, 600);
}

// ---- the way back, the Controls page, the Sound page ------------------------

TEST_F(MenuFixture, EscapeTakesEachPagesWayBack) {
    struct Case {
        int page;
        int expectedPage;
        int expectedState;
    } cases[] = {
        {PAGE_MAIN, PAGE_MAIN, MENU}, // nothing
        {PAGE_DIFFICULTY, PAGE_MAIN, MENU},
        {PAGE_PAUSED, PAGE_PAUSED, GAME}, // "Continue"
        {PAGE_OPTIONS, PAGE_MAIN, MENU},  // "back" applies the options
        {PAGE_RESTART, PAGE_MAIN, MENU},  // "No"
        {PAGE_EXIT_CONFIRM, PAGE_PAUSED, MENU},
        {PAGE_NAME, PAGE_NAME, MENU}, // the score is not given up by a key
        {PAGE_SCORES, PAGE_MAIN, MENU},
        {PAGE_CONGRATULATIONS, PAGE_NAME, MENU},
        {PAGE_CREDITS, PAGE_MAIN, MENU},
        {PAGE_MENU_HELP, PAGE_CREDITS, MENU}, // back to where help was asked for
        {PAGE_GAME_HELP, PAGE_GAME_HELP, GAME},
        {PAGE_CONTROLS, PAGE_OPTIONS, MENU},
        {PAGE_SOUND, PAGE_OPTIONS, MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page);
        startWith(baseConfig);
        scoreTable.clear();
        menuSystem.buildScorePage(scoreTable);
        game.menuBeforeHelp = PAGE_CREDITS;
        game.page = c.page;
        press(VK_ESCAPE);
        EXPECT_EQ(game.page, c.expectedPage);
        EXPECT_EQ(game.state, c.expectedState);
        EXPECT_TRUE(nothingWaiting());
        EXPECT_EQ(quitRequested, 0);
    }
}

namespace {

// Opens the Controls page on top of MenuFixture with the default keys. The key bindings and the
// input feed are global, so both are reset before each test and again after it. Rows show what
// bindings holds, and a new key reaches them in three steps: Enter on a row makes the input feed
// wait, the feed captures a key, and the next call to actions binds it.
class ControlsPage : public MenuFixture {
  protected:
    void SetUp() override {
        MenuFixture::SetUp();
        bindings.setDefaults();
        inputFeed.reset();
        // Comes last, as the rows are to show the default keys set just before. It also makes the
        // page the current one.
        menuSystem.showControls();
    }
    void TearDown() override {
        bindings.setDefaults();
        inputFeed.reset();
        // These tests change settings such as the look speed and the rumble, which would otherwise
        // keep their new values in later tests.
        resetSettings();
        MenuFixture::TearDown();
    }
    static int key(const char* name) { return keyByName(name); }
    std::string line(int item) { return page(PAGE_CONTROLS).lineText(item); }
    void highlight(int item) {
        // Goes there with real key presses, so the scrolling follows as it does for a player. Down
        // goes round the page, so a row above is reached too, but the item must be one the
        // highlight can stop on, or the loop would not end.
        while (page(PAGE_CONTROLS).highlighted != item)
            press(VK_DOWN);
    }
    // Enter on the row, then the key the player gives.
    void bindRow(int item, int k) {
        highlight(item);
        press(VK_RETURN);
        // A failed ASSERT returns from this function only, which is why it returns nothing; the
        // test that called it goes on.
        ASSERT_EQ(menuSystem.waitingItem(), item);
        ASSERT_TRUE(inputFeed.capturing());
        inputFeed.capture(k);
        // Takes the captured key and binds it to the row. Only after that is waitingItem -1 again,
        // meaning that no row is waiting.
        menuSystem.actions();
        EXPECT_EQ(menuSystem.waitingItem(), -1);
    }
};

} // namespace

TEST_F(ControlsPage, EveryActionShowsItsKeys) {
    ASSERT_EQ(game.page, PAGE_CONTROLS);
    EXPECT_EQ(line(ACTION_FORWARD), "forward: w, up");
    EXPECT_EQ(line(ACTION_FIRE), "fire: mouse1, pad_rt");
    EXPECT_EQ(line(ACTION_PAUSE), "pause: Escape, pad_start");
    EXPECT_EQ(line(ACTION_CONSOLE), "console: `");
    EXPECT_EQ(line(CTL_RESET), "Reset to defaults");
    // This row counts upwards with speed, while the setting behind it goes down: 1000 is shown as
    // 100 and 952 as 105, the product of the two staying near 100000.
    EXPECT_EQ(line(CTL_MOUSE_SENSITIVITY), "Mouse sensitivity: 100");
    EXPECT_EQ(line(CTL_MOUSE_INVERT), "Invert mouse: Off");
    EXPECT_EQ(line(CTL_PAD_LOOK_SPEED), "Gamepad look speed: 180");
    EXPECT_EQ(line(CTL_PAD_RUMBLE), "Gamepad rumble: On");
    EXPECT_EQ(line(CTL_FOCUS_PAUSE), "Pause on focus loss: On");
    EXPECT_EQ(line(CTL_BACK), "back");
    // A change made elsewhere (the console) shows at the next frame.
    char reply[Bindings::replySize];
    bindings.bindCommand("g console", reply, sizeof reply);
    // The key was bound without the page being involved; its rows are brought up to date by
    // actions, even with no item selected.
    menuSystem.actions();
    EXPECT_EQ(line(ACTION_CONSOLE), "console: `, g");
}

TEST_F(ControlsPage, EnterAndAKeyBindItBackspaceClearsEscapeCancels) {
    // forward has two keys of the keyboard: a third takes the place of both.
    bindRow(ACTION_FORWARD, key("e"));
    EXPECT_EQ(line(ACTION_FORWARD), "forward: e");
    // -1 means the key is bound to no action. Taking the place of both keys frees "up" as well as
    // "w".
    EXPECT_EQ(bindings.actionOf(key("w")), -1);
    bindRow(ACTION_FORWARD, key("r"));
    EXPECT_EQ(line(ACTION_FORWARD), "forward: e, r");
    // A pad button is of the other kind: it joins them.
    bindRow(ACTION_FORWARD, key("pad_up"));
    EXPECT_EQ(line(ACTION_FORWARD), "forward: e, r, pad_up");
    // A key bound elsewhere moves here.
    bindRow(ACTION_JUMP, key("e"));
    EXPECT_EQ(line(ACTION_FORWARD), "forward: r, pad_up");
    // "e" was bound last but stands before "space", so the order of a row's keys is not the order
    // in which they were bound.
    EXPECT_EQ(line(ACTION_JUMP), "jump: e, space, pad_a");

    // While waiting the row says so; Escape (the window's) cancels.
    highlight(ACTION_FIRE);
    press(VK_RETURN);
    EXPECT_EQ(line(ACTION_FIRE), "fire: press a key or button (Escape: cancel)");
    // Cancelling ends the wait in the input feed; the row returns to its keys in the following
    // call to actions, with the binding as it was.
    inputFeed.cancelCapture();
    menuSystem.actions();
    EXPECT_EQ(line(ACTION_FIRE), "fire: mouse1, pad_rt");
    EXPECT_FALSE(inputFeed.capturing());

    // Backspace or Delete on a row clears it; the page carries on.
    press(VK_BACK);
    EXPECT_EQ(line(ACTION_FIRE), "fire: none");
    EXPECT_EQ(bindings.actionOf(key("mouse1")), -1);
    highlight(ACTION_JUMP);
    press(VK_DELETE);
    EXPECT_EQ(line(ACTION_JUMP), "jump: none");
    EXPECT_EQ(game.page, PAGE_CONTROLS);

    // "Reset to defaults" brings every key back.
    highlight(CTL_RESET);
    press(VK_RETURN);
    EXPECT_TRUE(bindings.isDefault());
    EXPECT_EQ(line(ACTION_FORWARD), "forward: w, up");
    EXPECT_EQ(line(ACTION_FIRE), "fire: mouse1, pad_rt");
}

TEST_F(ControlsPage, TheSettingsAreWrittenAtOnce) {
    highlight(CTL_MOUSE_INVERT);
    press(VK_RIGHT);
    EXPECT_EQ(mouseInvert, 1);
    highlight(CTL_MOUSE_SENSITIVITY);
    press(VK_RIGHT); // 100 -> 105: a little faster
    EXPECT_EQ(line(CTL_MOUSE_SENSITIVITY), "Mouse sensitivity: 105");
    // One step of 5 faster: 100000 / 105 is about 952. The page shows the round number and the
    // setting holds the result.
    EXPECT_EQ(mouseSensitivity, 952);
    highlight(CTL_PAD_LOOK_SPEED);
    press(VK_LEFT);
    EXPECT_EQ(padLookSpeed, 150);
    highlight(CTL_PAD_RUMBLE);
    press(VK_LEFT);
    EXPECT_EQ(padRumble, 0);
    highlight(CTL_FOCUS_PAUSE);
    press(VK_RIGHT);
    EXPECT_EQ(focusPause, 0);
    highlight(CTL_PAD_INVERT);
    press(VK_RIGHT);
    EXPECT_EQ(padInvert, 1);
    // In the file on disk, without waiting for the end of the run; keys the
    // file had no line for get one.
    const std::string saved = fileText("korvane.config");
    for (const char* line : {"mouseInvert=1\n", "mouseSensitivity=952\n", "padLookSpeed=150\n",
                             "padRumble=0\n", "focusPause=0\n", "padInvert=1\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
    // The old line has to be replaced; a second line for the same key would leave two values in
    // the file.
    EXPECT_EQ(saved.find("mouseSensitivity=1000"), std::string::npos) << saved;

    // The options page leaves the fine value as it is.
    press(VK_ESCAPE);
    ASSERT_EQ(game.page, PAGE_OPTIONS);
    // 952 is none of the three values the options page offers, so applying that page without a
    // change has to leave it alone.
    menuSystem.applyOptions();
    EXPECT_EQ(mouseSensitivity, 952);
    configFile.save();
    EXPECT_NE(fileText("korvane.config").find("mouseSensitivity=952\n"), std::string::npos);
    // and the fine value follows a step chosen there.
    game.page = PAGE_OPTIONS;
    page(PAGE_OPTIONS).items[OPT_MOUSE_SENSITIVITY].currentChoice = 0; // "Low": 1500
    menuSystem.applyOptions();
    menuSystem.showControls();
    // 1500 is about 66.7 on this row's scale, but the row goes in steps of 5 and shows 65.
    EXPECT_EQ(line(CTL_MOUSE_SENSITIVITY), "Mouse sensitivity: 65");
}

// Unlike the choice lists, number rows stop at their ends. From 100 to 500 takes 80 steps of 5 and
// from there to 10 another 98, so 120 presses run past both ends. The look speed needs 18 steps of
// 30 up to 720 and 23 down to 30. The cases build on each other, as nothing is reset between them.
TEST_F(ControlsPage, TheFineStepsStopAtTheirEnds) {
    struct Case {
        int item;
        uint32_t vk;
        int presses;
        const char* shown;
    } cases[] = {
        {CTL_MOUSE_SENSITIVITY, VK_RIGHT, 120, "Mouse sensitivity: 500"},
        {CTL_MOUSE_SENSITIVITY, VK_LEFT, 120, "Mouse sensitivity: 10"},
        {CTL_PAD_LOOK_SPEED, VK_RIGHT, 40, "Gamepad look speed: 720"},
        {CTL_PAD_LOOK_SPEED, VK_LEFT, 40, "Gamepad look speed: 30"},
        {CTL_MOUSE_INVERT, VK_RIGHT, 2, "Invert mouse: Off"}, // On and Off go round
    };
    for (const Case& c : cases) {
        highlight(c.item);
        for (int i = 0; i < c.presses; ++i)
            press(c.vk);
        EXPECT_EQ(line(c.item), c.shown);
    }
    EXPECT_EQ(mouseSensitivity, 10000);
    EXPECT_EQ(padLookSpeed, 30);
}

// The page has more rows than it shows, and firstRow is the topmost row in view. Going to the last
// item moves firstRow just far enough to put that item on the last shown row, and going round the
// end in either direction brings the view along.
TEST_F(ControlsPage, TheLongPageScrollsWithTheHighlight) {
    Menu& p = page(PAGE_CONTROLS);
    ASSERT_EQ(p.itemCount, CTL_ITEM_COUNT);
    EXPECT_EQ(p.shownRows(), MenuSystem::controlsRows);
    EXPECT_EQ(p.firstRow, 0);
    highlight(CTL_BACK);
    EXPECT_EQ(p.firstRow, CTL_ITEM_COUNT - MenuSystem::controlsRows);
    // The last row sits where the last shown row of the page sits.
    int x0 = 0, yFirst = 0, yLast = 0;
    p.lineOrigin(p.firstRow, 0, 30, x0, yFirst);
    p.lineOrigin(CTL_BACK, 0, 30, x0, yLast);
    // (One step apart, closed up as far as the picture needs.)
    EXPECT_NEAR(yLast - yFirst, (MenuSystem::controlsRows - 1) * p.lineStep(30), 1.0f);
    int yBefore = 0;
    p.lineOrigin(p.firstRow - 1, 0, 30, x0, yBefore);
    EXPECT_NEAR(yFirst - yBefore, p.lineStep(30), 1.0f) << "the rows out of view go on above";
    press(VK_DOWN); // round to the top
    EXPECT_EQ(p.highlighted, 0);
    EXPECT_EQ(p.firstRow, 0);
    press(VK_UP);
    EXPECT_EQ(p.highlighted, CTL_BACK);
    EXPECT_EQ(p.firstRow, CTL_ITEM_COUNT - MenuSystem::controlsRows);
}

// The volumes go in steps of 5 from 0 to 100 and stop at the ends. Right at 100 changes nothing,
// four times Left gives 80, and thirty times Left, 150 in all, stops at 0. Each change reaches the
// setting, the file and the sound system, which holds the volume as a fraction: 80 becomes 0.8.
TEST_F(MenuFixture, TheSoundPageSetsBothVolumesAtOnce) {
    game.page = PAGE_OPTIONS;
    menuSystem.selectedItem = OPT_SOUND_PAGE;
    menuSystem.actions();
    ASSERT_EQ(game.page, PAGE_SOUND);
    EXPECT_EQ(current().lineText(SND_MUSIC), "Music volume: 100");
    EXPECT_EQ(current().lineText(SND_EFFECTS), "Effects volume: 100");
    press(VK_RIGHT); // at the top already
    EXPECT_EQ(musicVolume, 100);
    for (int i = 0; i < 4; ++i)
        press(VK_LEFT);
    EXPECT_EQ(musicVolume, 80);
    EXPECT_FLOAT_EQ(soundSystem.musicVolume, 0.8f);
    press(VK_DOWN);
    for (int i = 0; i < 30; ++i)
        press(VK_LEFT);
    EXPECT_EQ(effectsVolume, 0);
    EXPECT_FLOAT_EQ(soundSystem.effectsVolume, 0.0f);
    EXPECT_EQ(current().lineText(SND_EFFECTS), "Effects volume: 0");
    const std::string saved = fileText("korvane.config");
    EXPECT_NE(saved.find("musicVolume=80\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("effectsVolume=0\n"), std::string::npos) << saved;
    press(VK_ESCAPE);
    EXPECT_EQ(game.page, PAGE_OPTIONS);
    // The sound system keeps its own copies of the volumes, so they are restored separately from
    // the settings.
    soundSystem.setVolumes(1.0f, 1.0f);
    resetSettings();
}
