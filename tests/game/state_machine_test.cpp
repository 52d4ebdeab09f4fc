// SPDX-License-Identifier: GPL-2.0-or-later
// The Game's frame update: state switches by key, menu help, messages, fades,
// the game-over progression and the stall bonus expiry.
#include "GameFixture.h"
#include "sim/WorldScale.h"

namespace {

struct KeyCase {
    const char* name;
    bool escape;
    bool f1;
    bool consoleShown;
    int state;
    int menu;
};

class PlayKeys : public GameRules, public ::testing::WithParamInterface<KeyCase> {};

// The test sets no page itself, so the two rows with the console shown, which expect PAGE_MAIN,
// also depend on the fixture leaving the game on that page.
TEST_P(PlayKeys, EscapeAndF1LeaveTheGameOnlyWhileTheConsoleIsHidden) {
    const KeyCase& c = GetParam();
    game.state = GAME;
    if (c.consoleShown) console.open();
    if (c.escape) pressKey(VK_ESCAPE);
    if (c.f1) pressKey(VK_F1);
    game.update();
    EXPECT_EQ(game.state, c.state);
    EXPECT_EQ(game.page, c.menu);
}

// When both keys arrive in one frame the result is PAGE_GAME_HELP, not PAGE_PAUSED, so the order
// in which update handles Escape and F1 matters.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlayKeys,
    ::testing::Values(KeyCase{"escape", true, false, false, MENU, PAGE_PAUSED},
                      KeyCase{"f1", false, true, false, MENU, PAGE_GAME_HELP},
                      KeyCase{"both_help_wins", true, true, false, MENU, PAGE_GAME_HELP},
                      KeyCase{"escape_console_shown", true, false, true, GAME, PAGE_MAIN},
                      KeyCase{"f1_console_shown", false, true, true, GAME, PAGE_MAIN}),
    [](const auto& info) { return std::string(info.param.name); });

struct HelpCase {
    int page;
    int expectedPage;
    int expectedBefore;
};

class MenuHelp : public GameRules, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(MenuHelp, F1InTheMenusRemembersThePageAndShowsTheMenuHelp) {
    const HelpCase& c = GetParam();
    game.state = MENU;
    // A marker that is no expected page. If it is still there after the update, F1 did not write
    // menuBeforeHelp, which a real page number could not prove.
    game.menuBeforeHelp = -7;
    game.page = c.page;
    pressKey(VK_F1);
    game.update();
    EXPECT_EQ(game.state, MENU);
    EXPECT_EQ(game.page, c.expectedPage);
    EXPECT_EQ(game.menuBeforeHelp, c.expectedBefore);
}

// The first three rows store the page left behind. The last two start on a help page and must
// change nothing: storing PAGE_MENU_HELP as its own way back would lose the page the player came
// from.
INSTANTIATE_TEST_SUITE_P(Pages, MenuHelp,
                         ::testing::Values(HelpCase{PAGE_MAIN, PAGE_MENU_HELP, PAGE_MAIN},
                                           HelpCase{PAGE_OPTIONS, PAGE_MENU_HELP, PAGE_OPTIONS},
                                           HelpCase{PAGE_PAUSED, PAGE_MENU_HELP, PAGE_PAUSED},
                                           HelpCase{PAGE_MENU_HELP, PAGE_MENU_HELP, -7},
                                           HelpCase{PAGE_GAME_HELP, PAGE_GAME_HELP, -7}));

TEST_F(GameRules, StartUpLeavesTheGameInTheMenuWithFadesAtRest) {
    EXPECT_EQ(game.state, MENU);
    // Compares addresses: the game has to work on the global list that the tests fill, not on a
    // list of its own.
    EXPECT_EQ(game.balls, &ballList);
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FLOAT_EQ(game.fadeLevel, 1.0f);
    EXPECT_FLOAT_EQ(game.fadeRate, 1.0f);
    EXPECT_FALSE(game.levelEnding);
    EXPECT_FALSE(game.messageVisible);
    EXPECT_FALSE(game.messageText.has_value());
    EXPECT_EQ(game.cursorAnchor.x, windowWidth / 2);
    EXPECT_EQ(game.cursorAnchor.y, windowHeight / 2);
    EXPECT_FLOAT_EQ(game.difficultyTable.worldSize, worldSize);
}

TEST_F(GameRules, ANewMessageReplacesTheOldOneAndRestartsItsTime) {
    game.showMessage("first", 2.0f, 2, 1, 1, 1, 1);
    passTime(1.5, {&game.messageClock});
    // After the text come the seconds shown, the font and the colour, so 4.0f, 1 and then 1, 0, 0,
    // 0 are what the checks below read back from messageSeconds, messageFont and messageColour.
    const ClockSpan second(game.messageClock,
                           [] { game.showMessage("second", 4.0f, 1, 1, 0, 0, 0); });
    EXPECT_EQ(message(), "second");
    EXPECT_EQ(game.messageFont, 1);
    EXPECT_FLOAT_EQ(game.messageSeconds, 4.0f);
    EXPECT_FLOAT_EQ(game.messageColour[0], 1.0f);
    EXPECT_FLOAT_EQ(game.messageColour[1], 0.0f);
    // The visibility check below could not prove the restart, since 1.5 s is under the new limit
    // of 4 s even on a clock that kept running. The clock itself has to be checked.
    EXPECT_TRUE(second.restarted(game.messageClock));
    game.expireMessage();
    EXPECT_TRUE(game.messageVisible);
}

TEST_F(GameRules, AMessageRunsOutOnlyInGameFrames) {
    game.showMessage(">You get more ammo", 2.0f, 2, 1, 1, 1, 1);
    passTime(1.9, {&game.messageClock});
    const ClockSpan early(game.messageClock, [] { game.expireMessage(); });
    // Names the outcome on both sides of the 2 s limit, visible before it and hidden after it,
    // because a slow machine may cross the last 0.1 s during the step.
    EXPECT_TRUE(early.gives(game.messageVisible, true, 2.0, false));

    // Shown again, so a slow step above that ran out leaves this part whole.
    game.showMessage(">You get more ammo", 2.0f, 2, 1, 1, 1, 1);
    passTime(2.1, {&game.messageClock});
    // The message is already 0.1 s overdue when the menu frame runs, so it stays visible because
    // of the state and not for lack of time. The game frame further down then drops it with no
    // more time added.
    game.state = MENU;
    game.update();
    EXPECT_TRUE(game.messageVisible) << "menus do not expire the message";

    game.state = GAME;
    game.update();
    EXPECT_FALSE(game.messageVisible);
    EXPECT_FALSE(game.messageText.has_value());
}

struct FadeCase {
    FadeState state;
    float rate;
    float dt;
    FadeState expectedState;
    float expectedLevel;
    float expectedAlpha;
};

class Fade : public GameRules, public ::testing::WithParamInterface<FadeCase> {};

// The level falls from 1 by rate times dt. Fading in, the alpha equals the level; fading out, it
// is 1 minus the level. FADE_OUT at rate 1 for 0.25 s gives level 0.75 and alpha 0.25. A level
// that reaches zero or passes it ends the fade as FADE_NONE and goes back to 1, so the next fade
// starts full.
TEST_P(Fade, EachDrawnFrameAdvancesTheFadeUntilItEnds) {
    const FadeCase& c = GetParam();
    game.fadeState = c.state;
    game.fadeLevel = 1.0f;
    game.fadeRate = c.rate;
    game.advanceFade(c.dt);
    EXPECT_EQ(game.fadeState, c.expectedState);
    EXPECT_NEAR(game.fadeLevel, c.expectedLevel, 1e-6);
    EXPECT_NEAR(game.fadeAlpha(), c.expectedAlpha, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Frames, Fade,
                         ::testing::Values(FadeCase{FADE_IN, 1.0f, 0.25f, FADE_IN, 0.75f, 0.75f},
                                           FadeCase{FADE_OUT, 1.0f, 0.25f, FADE_OUT, 0.75f, 0.25f},
                                           FadeCase{FADE_OUT, 2.0f, 0.25f, FADE_OUT, 0.5f, 0.5f},
                                           FadeCase{FADE_IN, 1.0f, 1.0f, FADE_NONE, 1.0f, 1.0f},
                                           FadeCase{FADE_OUT, 1.0f, 1.5f, FADE_NONE, 1.0f, 1.0f},
                                           FadeCase{FADE_NONE, 1.0f, 0.25f, FADE_NONE, 1.0f, 1.0f}));

class GameOver : public GameRules {
  protected:
    void SetUp() override {
        GameRules::SetUp();
        // The order counts: newGame puts health back to 100 and the life state to ALIVE, so it has
        // to come before the death below. The level start leaves a fade-in running, which the
        // tests either clear or rely on.
        game.newGame();
        game.startLevel(0, 0);
        game.state = GAME;
        ballList.count = 0; // nothing to touch the fallen body
        player.health = 0;
        // The update turns zero health into DYING_STATE, so the tests start from a death reached
        // through the player's own code and not from an assigned state.
        player.update();
        ASSERT_EQ(player.lifeState, DYING_STATE);
    }
};

TEST_F(GameOver, FiveSecondsAfterDeathTheScreenFadesOutAndTheNamePageFollows) {
    game.fadeState = FADE_NONE; // the level's fade-in is over
    passTime(4.9, {&player.deathClock});
    // At 4.9 s the step should change nothing, but if it runs late and crosses 5 s, the fade-out
    // with levelEnding set is accepted instead.
    const ClockSpan early(player.deathClock, [] {
        game.playerInput();
    });
    EXPECT_TRUE(early.gives(game.fadeState, FADE_NONE, 5.0, FADE_OUT));
    EXPECT_TRUE(early.gives(game.levelEnding, false, 5.0, true));

    // Brings the clock to at least 5.1 s. If the step above already began the fade-out, the checks
    // below hold just the same.
    passTime(0.2, {&player.deathClock});
    game.playerInput();
    EXPECT_EQ(game.fadeState, FADE_OUT);
    EXPECT_TRUE(game.levelEnding);
    EXPECT_EQ(game.state, GAME);
    game.playerInput(); // the fade-out has to finish first
    EXPECT_EQ(game.state, GAME);
    EXPECT_EQ(game.fadeState, FADE_OUT);

    // Just over the one second that a full fade takes at rate 1. With levelEnding set, the
    // finished fade sends the next playerInput to the name page; with it clear, the same FADE_NONE
    // led to the fade-out.
    game.advanceFade(1.01f);
    ASSERT_EQ(game.fadeState, FADE_NONE);
    game.playerInput();
    EXPECT_EQ(game.state, MENU);
    EXPECT_EQ(game.page, PAGE_NAME);
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FALSE(game.levelEnding);
}

TEST_F(GameOver, ADeathDuringTheFadeInWaitsForItToFinish) {
    ASSERT_EQ(game.fadeState, FADE_IN);
    // 6 s is well past the 5 s limit, so only the running fade-in can hold the ending back. The
    // overdue clock is not lost: the first input after the fade starts the fade-out.
    passTime(6.0, {&player.deathClock});
    game.playerInput();
    EXPECT_EQ(game.fadeState, FADE_IN);
    EXPECT_FALSE(game.levelEnding);

    game.advanceFade(1.01f);
    game.playerInput();
    EXPECT_EQ(game.fadeState, FADE_OUT);
    EXPECT_TRUE(game.levelEnding);
}

TEST_F(GameOver, TheClearedLevelCheckIgnoresADeadPlayer) {
    // With no fade running and an empty ball list, the level looks cleared, which leaves the
    // player's death as the reason why nothing starts.
    game.fadeState = FADE_NONE;
    game.checkLevelEnd();
    EXPECT_EQ(game.fadeState, FADE_NONE);
    EXPECT_FALSE(game.levelEnding);
    EXPECT_EQ(player.level, 0);
}

TEST_F(GameRules, NewGameRestoresThePlayerButKeepsTheRunCounters) {
    // The values differ from those a new game gives, so a field that newGame skipped would show.
    // Of the three bonus counters only impressiveCount is cleared; excellentCount and hitRun must
    // come through as 6.
    player.health = 12;
    player.score = 500;
    player.level = 7;
    player.weapon = SHOTGUN;
    player.lifeState = DEAD_STATE;
    player.shotgunReload = 0.2f;
    player.excellentCount = 6;
    player.hitRun = 6;
    player.impressiveCount = 4;
    game.newGame();
    EXPECT_EQ(player.health, 100);
    EXPECT_EQ(player.score, 0);
    EXPECT_EQ(player.level, 0);
    EXPECT_EQ(player.ammo, 60);
    EXPECT_EQ(player.weapon, MACHINE_GUN);
    EXPECT_FLOAT_EQ(player.shotRadius, S(20.0f));
    EXPECT_EQ(player.lifeState, ALIVE);
    EXPECT_FLOAT_EQ(player.shotgunReload, 1.0f);
    EXPECT_EQ(player.impressiveCount, 0);
    EXPECT_EQ(player.excellentCount, 6);
    EXPECT_EQ(player.hitRun, 6);
}

} // namespace
