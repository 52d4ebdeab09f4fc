// SPDX-License-Identifier: GPL-2.0-or-later
// The command table: keyword matching, every entry's effect, the replies.
#include <cmath>
#include <cstdio>
#include <functional>

#include "ConsoleFixture.h"
#include "TextShapes.h"
#include "app/Screenshot.h"
#include "core/platform/Platform.h"
#include "support/Clock.h"

namespace {

// Replies are compared letter by letter, so this has to keep the spelling the console prints.
const char* const unknown = "Unknown command/varibale";

// The effect is a function because it must read the globals after the line has run, not when the
// table is built.
struct MatchCase {
    const char* line;
    std::function<bool()> effect; // holds after the line ran
    const char* reply;            // newest line afterwards (the echo when no reply)
};

class Matching : public ConsoleTest, public ::testing::WithParamInterface<MatchCase> {};

const std::vector<MatchCase>& matchCases() {
    // A keyword is compared by its leading characters only, so "quitting" quits and "sched 5"
    // schedules. That makes the order of entries matter: "start_x" has to meet start_bench before
    // start, and "nopause 1" has to meet nopause before nop. "exit" is the exception and must be
    // the whole line, so even "exit " with a blank is unknown. Case counts, as "Quit" and
    // "cmdQueue 1" show.
    static const std::vector<MatchCase> cases = {
        {"quitting", [] { return quitRequested == 1; }, "quitting"},
        {"quitnow", [] { return quitRequested == 1; }, "quitnow"},
        {"exit", [] { return quitRequested == 1; }, "exit"},
        {"exit now", [] { return quitRequested == 0; }, unknown},
        {"exit ", [] { return quitRequested == 0; }, unknown},
        {"sched 5", [] { return schedulePeriod == 5.0f; }, "Repeat job scheduled."},
        {"cmdQueue 1", [] { return cmdq == 1 && schedulePeriod == 0.0f; }, unknown},
        {"start_x", [] { return benchRunning && game.state == MENU; }, "start_x"},
        {"startx", [] { return !benchRunning && game.state == GAME; }, "startx"},
        {"restart", [] { return quitRequested == 1 && restartRequested == 1; }, "restart"},
        {"Quit", [] { return quitRequested == 0; }, unknown},
        {"nopause 1", [] { return nopause == 1 && console.nopPending == 0; }, "nopause 1"},
        {"nop", [] { return console.nopPending == 1 && nopause == 0; }, "nop"},
        {"# quit", [] { return quitRequested == 0; }, "# quit"},
        {"stop", [] { return true; }, unknown},
        {"livex", [] { return live == 0; }, unknown},
        {"xyzzy", [] { return true; }, unknown},
    };
    return cases;
}

TEST_P(Matching, ComparesTheKeywordsLeadingCharacters) {
    const MatchCase& c = GetParam();
    console.runNow(c.line);
    EXPECT_TRUE(c.effect()) << c.line;
    EXPECT_STREQ(console.lastLine(), c.reply) << c.line;
    EXPECT_STREQ(console.lines[0], "") << "the input line is emptied";
}

INSTANTIATE_TEST_SUITE_P(Table, Matching, ::testing::ValuesIn(matchCases()));

TEST_F(ConsoleTest, LineStartingWithABlankIsIgnoredWithoutEcho) {
    console.print("marker");
    console.runNow(" list");
    console.runNow("");
    // The result is empty only while the marker is still the newest line, so neither an echo nor a
    // reply was printed.
    EXPECT_TRUE(since("marker").empty());
}

TEST_F(ConsoleTest, EchoComesBeforeTheReply) {
    console.print("marker");
    console.runNow("set foo 1");
    // since() returns the oldest line first, so the order in this list is the order of printing.
    EXPECT_EQ(since("marker"), (std::vector<std::string>{"set foo 1", unknown}));
}

// Integer variables set by a command, read back through their owners.
struct IntCase {
    const char* line;
    // A pointer lets one test body cover variables that belong to different owners. The fixture
    // assigns a new Player into the same object, so pointers into it stay good.
    int* variable;
    int expected;
};

class IntVariables : public ConsoleTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntVariables, CommandSetsItsVariable) {
    // The variable is first set to 77, a value no row expects. Without that, "live x" would pass
    // even if the command did nothing, because live is already 0 after SetUp.
    const IntCase& c = GetParam();
    *c.variable = 77;
    console.runNow(c.line);
    EXPECT_EQ(*c.variable, c.expected) << c.line;
    EXPECT_STREQ(console.lastLine(), c.line) << "no reply";
}

// Text that is no number reads as 0, as in "live x". Extra blanks before the number are skipped,
// as in "info  5". After "set" the variable's name is again matched by its beginning, so "levelx"
// sets the level.
INSTANTIATE_TEST_SUITE_P(
    Table, IntVariables,
    ::testing::Values(
        IntCase{"nopause 1", &nopause, 1}, IntCase{"live 1", &live, 1}, IntCase{"live x", &live, 0},
        IntCase{"invisible 3", &invisible, 3}, IntCase{"usemouse 0", &usemouse, 0},
        IntCase{"floor 2", &floorChoice, 2}, IntCase{"floor -1", &floorChoice, -1},
        IntCase{"draw 0", &draw, 0}, IntCase{"input 0", &input, 0}, IntCase{"cmdq 0", &cmdq, 0},
        IntCase{"info 0", &::info, 0}, IntCase{"info  5", &::info, 5},
        IntCase{"set level 4", &player.level, 4}, IntCase{"set levelx 9", &player.level, 9},
        IntCase{"set hard 3", &player.difficulty, 3}, IntCase{"set evershot 1", &evershot, 1}));

struct FloatCase {
    const char* line;
    float* variable;
    float expected;
    const char* reply; // null: the echo is the newest line
};

class FloatVariables : public ConsoleTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatVariables, CommandSetsItsVariable) {
    // As with the integers, the variable starts at 77 so that "delay x" has to write its 0. Only
    // the schedule row has a reply of its own; the others end with the echo.
    const FloatCase& c = GetParam();
    *c.variable = 77.0f;
    console.runNow(c.line);
    EXPECT_FLOAT_EQ(*c.variable, c.expected) << c.line;
    EXPECT_STREQ(console.lastLine(), c.reply ? c.reply : c.line);
}

// The ballg row works because the fixture starts in the menu; in play the command changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatVariables,
    ::testing::Values(FloatCase{"transpeed 2.5", &game.fadeRate, 2.5f, nullptr},
                      FloatCase{"set shootgun 0.75", &player.shotgunReload, 0.75f, nullptr},
                      FloatCase{"delay 1.5", &console.delay, 1.5f, nullptr},
                      FloatCase{"delay x", &console.delay, 0.0f, nullptr},
                      FloatCase{"schedule 3", &schedulePeriod, 3.0f, "Repeat job scheduled."},
                      FloatCase{"ballg -3", &ballGravity.y, -3.0f, nullptr}));

TEST_F(ConsoleTest, BallGravityChangesOnlyInTheMenu) {
    // The refused command comes first, while gravity still has the fixture's -1.68; the same line
    // then works as soon as the state is MENU.
    game.state = GAME;
    console.runNow("ballg -3");
    EXPECT_FLOAT_EQ(ballGravity.y, -1.68f);
    game.state = MENU;
    console.runNow("ballg -3");
    EXPECT_FLOAT_EQ(ballGravity.y, -3.0f);
}

TEST_F(ConsoleTest, StateCommands) {
    ballList.count = 5;
    console.runNow("killall");
    EXPECT_EQ(ballList.count, 0);

    console.runNow("start");
    EXPECT_EQ(game.state, GAME);
    // SetUp leaves the page at 0, so it is moved away first; otherwise the check after mainmenu
    // would prove nothing.
    game.page = 4;
    console.runNow("mainmenu");
    EXPECT_EQ(game.state, MENU);
    EXPECT_EQ(game.page, 0);

    console.runNow("showcon");
    EXPECT_EQ(console.closed, 0);
    EXPECT_EQ(console.fadeDone, 0);
    console.runNow("hidecon");
    EXPECT_EQ(console.closed, 1);
}

TEST_F(ConsoleTest, ShowmouseStepsTheCursorCounter) {
    // Each call moves a counter by one and returns the new value, so the only way to read it is to
    // step it. If it stands at 0, this call returns 1 and start becomes 0; the next call puts it
    // back. "showmouse 1" makes it 1 and the reading step returns 0. The two commands after that
    // make it -2 and the reading step returns -1, which is start - 1. The last call restores 0.
    const int start = platform::showCursor(true) - 1;
    platform::showCursor(false);
    console.runNow("showmouse 1");
    EXPECT_EQ(platform::showCursor(false), start) << "one step up";
    console.runNow("showmouse 0");
    // "x" reads as 0, so this hides the cursor once more.
    console.runNow("showmouse x");
    EXPECT_EQ(platform::showCursor(true), start - 1) << "two steps down";
    platform::showCursor(true);
}

TEST_F(ConsoleTest, HelpListIsThirtyLinesInOrder) {
    console.print("marker");
    console.runNow("list");
    std::vector<std::string> out = since("marker");
    // The fixed list, then the lines of the later commands in their places.
    ASSERT_EQ(out.size(), 42u);
    // Index 0 is the echo of the command, so the list itself begins at 1 and its fixed part ends
    // with the row of 69 equal signs at 30. A command added to the list shifts the indices after
    // it and the total above.
    EXPECT_EQ(out[0], "list");
    EXPECT_EQ(out[1], "==static command list==");
    EXPECT_EQ(out[16], "camtach -1, 0..bumbus skaits - pievieno kameru -1 - player, 0+ bumba");
    EXPECT_EQ(out[20], "time [-l] [-t] [<text] - outputs cur. time, -l -log, -t -custom text");
    EXPECT_EQ(out[27], "input <0,1> - disables or enables user input 0 - disable, 1 - enable, "
                       "default 1");
    EXPECT_EQ(out[29], "<<<cmd> - puts command in queue");
    EXPECT_EQ(out[30], std::string(69, '='));
    EXPECT_EQ(out[31], "screenshot - saves the screen in screenshots/ (also F12)");
    // rfind from position 0 can match only at the start, so this checks the beginning of the line
    // and leaves the rest open.
    EXPECT_EQ(out[32].rfind("bind <key> <action> - ", 0), 0u) << out[32];
    EXPECT_EQ(out[35], "unbind <key> - the key does nothing");
    EXPECT_EQ(out[36], "bindlist - every key that does something");
    EXPECT_EQ(out[37], "unbindall - no key does anything (bind defaults)");
    EXPECT_EQ(out[38],
              "record NAME - records a demo to demos/NAME.demo, from the next game in menus");
    EXPECT_EQ(out[39], "stoprecord - ends the demo being recorded");
    EXPECT_EQ(out[40], "playdemo NAME - plays demos/NAME.demo back, Escape stops it");
    EXPECT_EQ(out[41], "timedemo NAME - plays demos/NAME.demo as fast as it can, times its frames");
}

TEST_F(ConsoleTest, ScreenshotCommandAsksForTheFramesPicture) {
    struct Case {
        const char* line;
        bool shot;
        const char* reply;
    };
    // The new entry comes last: no line an older entry matched changes meaning.
    const Case cases[] = {
        {"screenshot", true, "screenshot"},
        {"screenshot now", true, "screenshot now"},
        {"screensho", false, unknown},
        {"Screenshot", false, unknown},
        {"sched 2", false, "Repeat job scheduled."},
        {"set screenshot 1", false, unknown},
    };
    for (const Case& c : cases) {
        // A request stays set until it is taken or cancelled, so without this a row expecting
        // false would see the one before it.
        cancelScreenshot();
        console.runNow(c.line);
        EXPECT_EQ(screenshotRequested(), c.shot) << c.line;
        EXPECT_STREQ(console.lastLine(), c.reply) << c.line;
    }
    cancelScreenshot();
}

TEST_F(ConsoleTest, EnqueuePrefixQueuesInsteadOfRunning) {
    console.runNow("<<delay 2");
    // The delay is still 0, so nothing ran. What waits in the queue is the command without its
    // "<<".
    EXPECT_FLOAT_EQ(console.delay, 0.0f);
    EXPECT_EQ(pending(), (std::vector<std::string>{"delay 2"}));
}

// "stop" blocks the caller for at least the given time.
TEST_F(ConsoleTest, StopHaltsForTheGivenSeconds) {
    FrameTimer clock;
    // The timer is started just before the command, so the elapsed time covers the halt. Only a
    // lower limit is checked, since a busy machine may take longer.
    clock.lap();
    console.runNow("stop 0.2");
    EXPECT_GE(clock.elapsed(), 0.2);
    console.runNow("stop -5"); // returns at once: the suite would hang otherwise
    console.runNow("stop x");
    // Text that is no number still counts as an argument and gets no reply, while "stop" alone is
    // an unknown command.
    EXPECT_STREQ(console.lastLine(), "stop x");
}

// The benchmark's time as printed, in milliseconds: three decimals cut off.
long printedMs(double seconds) {
    // Whole seconds and the fraction are converted apart and both are cut, not rounded: 2.0457
    // gives 2000 + 45 = 2045.
    const int whole = (int)seconds;
    return 1000L * whole + (int)((seconds - whole) * 1000.0);
}

TEST_F(ConsoleTest, BenchmarkLineAndLog) {
    openTestLog();
    console.runNow("start_bench");
    EXPECT_TRUE(benchRunning);
    EXPECT_EQ(benchFrames, 0);
    benchFrames = 150;
    // Turning the timer back makes the benchmark look two seconds long without waiting. With 150
    // frames the rate comes out a little under 75.
    benchTimer.rewind(2.0);
    // The command runs while this object is being built, so the checks below already see its
    // result.
    const ClockSpan stop(benchTimer, [] { console.runNow("stop_bench -l"); });
    EXPECT_FALSE(benchRunning);

    std::string line = console.lastLine();
    double fps = 0, t = 0;
    ASSERT_TRUE(shapes::benchLine(line, fps, t)) << line;
    // The time was read back from text as a double; rounding gives the whole milliseconds that
    // were printed, where a plain cast could land one too low.
    EXPECT_TRUE(stop.fits(std::lround(t * 1000.0), printedMs));
    // The rate was worked out from the exact time, but t has lost up to a millisecond. That shifts
    // 150 / t by about 150 / t² × 0.001, or 0.0375 at two seconds; 0.01 more allows for the digits
    // cut from the rate.
    EXPECT_NEAR(fps, 150.0 / t, 0.01 + 150.0 / (t * t) * 0.001);
    EXPECT_EQ(logText(), line + "\n");

    // Without -l nothing more reaches the log.
    console.runNow("stop_bench");
    // The log still holds just the first line, though the console printed a second result.
    EXPECT_EQ(logText(), line + "\n");
}

TEST_F(ConsoleTest, BenchmarkDecimalsKeepLeadingZeros) {
    // 5 frames in a little over 100 s: 0.04x frames per second.
    console.runNow("start_bench");
    benchFrames = 5;
    // Slightly more than 100 seconds pass, so the rate is just under 5 / 100 = 0.05 and is cut to
    // 0.04 and one more digit. Dropping the zero after the point would make it look ten times as
    // fast.
    benchTimer.rewind(100.0);
    const ClockSpan stop(benchTimer, [] { console.runNow("stop_bench"); });
    std::string line = console.lastLine();
    double fps = 0, t = 0;
    EXPECT_TRUE(shapes::benchLine(line, fps, t)) << line;
    // The text before the rate has 33 characters, so 37 take in "0.04". The third decimal stands
    // at index 37 and is left open, which is why the time is compared from 38 on.
    EXPECT_EQ(line.substr(0, 37), "Bench finished. Middle FPS rate: 0.04") << line;
    // 100.0xx, or a little more after a slow step: the decimals of the time
    // keep their leading zero too.
    char time[32];
    std::snprintf(time, sizeof time, " process time(sec): %.3f", t);
    EXPECT_EQ(line.substr(38), time) << line;
    EXPECT_TRUE(stop.fits(std::lround(t * 1000.0), printedMs));
}

TEST_F(ConsoleTest, TimeLineHasNoLeadingZeros) {
    // Only the year and month are compared with this reading; the day and the clock move on too
    // readily between the two readings.
    platform::LocalTime before = platform::localTime();
    console.runNow("time");
    std::string line = console.lastLine();
    std::vector<long> numbers;
    ASSERT_TRUE(shapes::timeText(line, &numbers)) << line;
    EXPECT_EQ(numbers[0], before.year);
    EXPECT_EQ(numbers[1], before.month);
    // These two lines test the checker itself: if it let "07" through, its success above would say
    // nothing about leading zeros. A single 0 is a plain number and passes.
    EXPECT_FALSE(shapes::timeText("2004-11-07 9:5:0")) << "a leading zero";
    EXPECT_TRUE(shapes::timeText("2004-11-7 9:5:0"));
}

// An empty string and null differ here: the first means the time was logged with nothing after it,
// the second that the log stayed empty.
struct TimeLogCase {
    const char* line;
    const char* logged; // what follows the time in the log; null = nothing logged
};

class TimeLog : public ConsoleTest, public ::testing::WithParamInterface<TimeLogCase> {};

TEST_P(TimeLog, OptionsDecideWhatIsLogged) {
    const TimeLogCase& c = GetParam();
    openTestLog();
    console.runNow(c.line);
    // The expected log line is built from the time the console printed, so the test does not
    // depend on when it runs.
    std::string t = console.lastLine();
    if (c.logged == nullptr)
        EXPECT_EQ(logText(), "") << c.line;
    else
        EXPECT_EQ(logText(), t + c.logged + "\n") << c.line;
}

// An option is matched by its beginning, so "-log" works as "-l". Any other word after "-l"
// cancels the logging, and a text is logged only behind "-t".
INSTANTIATE_TEST_SUITE_P(Table, TimeLog,
                         ::testing::Values(TimeLogCase{"time", nullptr}, TimeLogCase{"time -l", ""},
                                           TimeLogCase{"time -log", ""},
                                           TimeLogCase{"time -l x", nullptr},
                                           TimeLogCase{"time x", nullptr},
                                           TimeLogCase{"time -l -t level two", " level two"},
                                           TimeLogCase{"time -l -x level two", nullptr}));

TEST_F(ConsoleTest, TimeWithoutLogStillPrints) {
    // SetUp left logFile null, so there is nowhere to write; the command must still print its
    // line.
    console.runNow("time -l -t level two");
    EXPECT_TRUE(shapes::timeText(console.lastLine()));
}

// Gives the camera real balls to ride and puts it back on the player afterwards, as the camera and
// the ball list are shared by all tests.
class CamtachTest : public ConsoleTest {
  protected:
    static void SetUpTestSuite() {
        // This runs once for the suite, and the list is global, so it is allocated only if nothing
        // has done so yet.
        if (ballList.items == nullptr) ballList.allocate(BallList::capacity);
    }
    void SetUp() override {
        ConsoleTest::SetUp();
        ballList.count = 5;
        // Six records are filled though only five are live. Record 5 lies just past the end and
        // looks like a ball, so only the count can rule it out.
        for (int i = 0; i < 6; ++i) {
            ballList.items[i].visible = true;
            ballList.items[i].pos = Vec3((float)i, 1.0f, 2.0f);
        }
        camera.attachToPlayer(player, 0);
    }
    void TearDown() override {
        // The camera is taken off the ball before the list is emptied, so it is not left riding a
        // record that is no longer live.
        camera.attachToPlayer(player, 0);
        ballList.count = 0;
        ConsoleTest::TearDown();
    }
};

TEST_F(CamtachTest, RidesABallAndHidesIt) {
    console.runNow("camtach 3");
    EXPECT_EQ(camera.attachedToBall, 1);
    EXPECT_EQ(camera.ballIndex, 3);
    // The camera holds a pointer to the ball's own coordinate, not a copy, so it follows the ball
    // without being told of each move.
    EXPECT_EQ(camera.eyeX, &ballList.items[3].pos.x);
    EXPECT_FALSE(ballList.items[3].visible);

    console.runNow("camtach 1");
    EXPECT_TRUE(ballList.items[3].visible) << "the ball left behind is drawn again";
    EXPECT_FALSE(ballList.items[1].visible);

    // A negative number means the player; the ball ridden last has to become visible again here
    // too.
    console.runNow("camtach -1");
    EXPECT_EQ(camera.attachedToBall, 0);
    EXPECT_EQ(camera.eyeX, &player.position.x);
    EXPECT_TRUE(ballList.items[1].visible);
}

TEST_F(CamtachTest, IgnoresRecordsThatAreNotLiveBalls) {
    console.runNow("camtach 2");
    // With five balls the valid numbers are 0 to 4. A refused number leaves everything alone: the
    // camera stays on ball 2, which stays hidden, and record 5 stays visible.
    console.runNow("camtach 5");
    EXPECT_EQ(camera.ballIndex, 2);
    EXPECT_FALSE(ballList.items[2].visible);
    EXPECT_TRUE(ballList.items[5].visible);
    console.runNow("camtach");
    EXPECT_STREQ(console.lastLine(), unknown);
}

TEST_F(ConsoleTest, PrintKeepsPercentSignsAndCutsAt100) {
    // The text must be printed as it is and never used as a format: %s and %n would read arguments
    // that were not given, and %n would even write through one.
    console.print("100% %s %d %n");
    EXPECT_STREQ(console.lastLine(), "100% %s %d %n");
    std::string longText(150, 'x');
    // Index 99 is the last character that fits. Marking it shows that exactly 100 are kept, which
    // a row of equal letters would show less clearly.
    longText[99] = 'y';
    console.print(longText.c_str());
    EXPECT_EQ(std::string(console.lastLine()), longText.substr(0, 100));
    EXPECT_STREQ(console.lines[2], "100% %s %d %n");
}

TEST_F(ConsoleTest, BannerIsTheFirstLine) {
    // In the pattern 9, A, a and _ stand for kinds of characters: the time, the month's short
    // name, the day with a blank or digit in front, and the year. The 'a' in the program's name is
    // read that way too and matches any lower-case letter.
    EXPECT_TRUE(
        shapes::shaped(console.lines[1], "Korvane " KORVANE_VERSION " 99:99:99 Aaa _9 9999"))
        << console.lines[1];
    EXPECT_STREQ(console.lines[0], "");
    EXPECT_STREQ(console.lines[2], "");
    EXPECT_EQ(console.closed, 1);
    EXPECT_FLOAT_EQ(console.opacity, 0.0f);
}

TEST_F(ConsoleTest, ScrollBackKeepsTheNewestHundred) {
    for (int i = 0; i < 130; ++i)
        console.print(std::to_string(i).c_str());
    EXPECT_STREQ(console.lines[1], "129");
    EXPECT_STREQ(console.lines[100], "30");
}

// A variable's name alone, or "set" with only a variable, shows its value; the
// echo comes first. Lines with an argument keep doing what they did.
struct ReadBackCase {
    const char* line;
    // Null leaves the variable at the value the fixture gave it.
    std::function<void()> setUp;
    const char* reply;               // null: no reply, the echo is the newest line
    std::function<bool()> unchanged; // holds afterwards
};

class ReadBack : public ConsoleTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBack, NameAloneShowsTheValue) {
    const ReadBackCase& c = GetParam();
    // The value is set before the marker is printed and the line runs, so it is the value the
    // reply has to show.
    if (c.setUp) c.setUp();
    console.print("marker");
    console.runNow(c.line);
    std::vector<std::string> expected{c.line};
    if (c.reply != nullptr) expected.push_back(c.reply);
    EXPECT_EQ(since("marker"), expected) << c.line;
    if (c.unchanged) {
        EXPECT_TRUE(c.unchanged()) << c.line;
    }
}

const std::vector<ReadBackCase>& readBackCases() {
    // A name typed alone must be whole: "lives" and "invi" are unknown. After "set" a longer word
    // still matches, as "set levelx" shows, while "set foo" and "set lev" print nothing but the
    // echo. "nopause" alone shows the value and must not be taken for "nop", which would leave
    // nopPending set. Not every keyword reads back: "delay" alone is unknown.
    static const std::vector<ReadBackCase> cases = {
        {"live", [] { live = 1; }, "live is 1", [] { return live == 1; }},
        {"draw", nullptr, "draw is 1", nullptr},
        {"input", [] { input = 0; }, "input is 0", [] { return input == 0; }},
        {"cmdq", nullptr, "cmdq is 1", nullptr},
        {"info", [] { ::info = 0; }, "info is 0", nullptr},
        {"usemouse", nullptr, "usemouse is 1", nullptr},
        {"floor", nullptr, "floor is -1", nullptr},
        {"nopause", nullptr, "nopause is 0", [] { return console.nopPending == 0; }},
        {"evershot", [] { evershot = 1; }, "evershot is 1", nullptr},
        {"invisible", nullptr, "invisible is 0", nullptr},
        {"transpeed", [] { game.fadeRate = 2.5f; }, "transpeed is 2.5", nullptr},
        {"ballg", nullptr, "ballg is -1.68", nullptr},
        {"set level", [] { player.level = 3; }, "level is 3", [] { return player.level == 3; }},
        {"set levelx", [] { player.level = 4; }, "level is 4", nullptr},
        {"set hard", [] { player.difficulty = 2; }, "hard is 2", nullptr},
        {"set shootgun", [] { player.shotgunReload = 0.75f; }, "shootgun is 0.75", nullptr},
        {"set evershot", nullptr, "evershot is 0", nullptr},
        // Unchanged: no bare name, or an argument.
        {"set foo", nullptr, nullptr, nullptr},
        {"set", nullptr, nullptr, nullptr},
        {"set lev", nullptr, nullptr, nullptr},
        {"invi", nullptr, unknown, nullptr},
        {"lives", nullptr, unknown, nullptr},
        {"evershot 1", nullptr, unknown, [] { return evershot == 0; }},
        {"nop", nullptr, nullptr, [] { return console.nopPending == 1; }},
        {"delay", nullptr, unknown, nullptr},
        {"live 1", nullptr, nullptr, [] { return live == 1; }},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, ReadBack, ::testing::ValuesIn(readBackCases()));

// Tab: the word before the cursor against the keywords, or against the
// variables of "set".
struct CompletionCase {
    const char* line;
    int cursor; // -1: at the end
    const char* completed;
    int cursorAfter;
    // The candidate lines shown when several keywords fit; empty when one or none does.
    std::vector<std::string> printed;
};

class Completion : public ConsoleTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, CompletesTheWordBeforeTheCursor) {
    const CompletionCase& c = GetParam();
    console.init();
    console.open();
    console.print("marker");
    // The line is written straight into the input buffer, as if it had been typed.
    std::snprintf(console.lines[0], Console::lineBytes, "%s", c.line);
    console.input.cursor = c.cursor;
    console.complete();
    EXPECT_STREQ(console.lines[0], c.completed) << c.line;
    // cursorAt() turns the stored -1, meaning the end, into a real position, so every row can be
    // compared as a number.
    EXPECT_EQ(console.input.cursorAt(), c.cursorAfter) << c.line;
    EXPECT_EQ(since("marker"), c.printed) << c.line;
}

// For "liv 1" with the cursor at 3, the "e" goes in before the blank already there and the cursor
// moves past it to 5. "tim" fits both timedemo and time, so it grows to their common part "time"
// and gets no blank. "exi" gets none either, since "exit " would no longer be the exit command. "
// tim" is left alone, as a line that starts with a blank is ignored.
INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    ::testing::Values(
        // One match: completed and one blank.
        CompletionCase{"mainm", -1, "mainmenu ", 9, {}}, CompletionCase{"q", -1, "quit ", 5, {}},
        CompletionCase{"set l", -1, "set level ", 10, {}},
        CompletionCase{"set sh", -1, "set shootgun ", 13, {}},
        CompletionCase{"live", -1, "live ", 5, {}},
        // The blank is there already: the cursor steps over it.
        CompletionCase{"liv 1", 3, "live 1", 5, {}},
        // A keyword that begins another: the common part is the keyword itself.
        CompletionCase{"tim", -1, "time", 4, {"timedemo time"}},
        CompletionCase{"ti -l", 2, "time -l", 4, {"timedemo time"}},
        // No blank where it would change the meaning.
        CompletionCase{"exi", -1, "exit", 4, {}}, CompletionCase{"<", -1, "<<", 2, {}},
        // Several: the common part, and the candidates in table order.
        CompletionCase{"sta", -1, "start", 5, {"start_bench start"}},
        CompletionCase{"st", -1, "st", 2, {"start_bench stop_bench start stoprecord stop"}},
        CompletionCase{"sh", -1, "show", 4, {"showcon showmouse"}},
        CompletionCase{"set ", -1, "set ", 4, {"level hard shootgun evershot"}},
        // None.
        CompletionCase{"xyz", -1, "xyz", 3, {}}, CompletionCase{"set xyz", -1, "set xyz", 7, {}},
        CompletionCase{"time -", -1, "time -", 6, {}}, CompletionCase{" tim", -1, " tim", 4, {}}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) {
        // Test names may hold only letters, digits and underscores, so everything else becomes
        // '_'. The index keeps them unique after that: the row "liv 1" is named 5_liv_1.
        std::string n = std::to_string(info.index) + "_";
        for (const char* p = info.param.line; *p; ++p)
            n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

TEST_F(ConsoleTest, CompletingAnEmptyLineListsEveryKeywordInLinesThatFit) {
    console.init();
    console.open();
    console.print("marker");
    console.complete();
    EXPECT_STREQ(console.lines[0], "");
    std::string all;
    for (const std::string& line : since("marker")) {
        EXPECT_LE(line.size(), 100u);
        // The printed lines are joined with blanks again, so the check below does not depend on
        // where the list was broken.
        all += (all.empty() ? "" : " ") + line;
    }
    // This is the order of the command table, which also decides what a line matches: start_bench
    // stands before start, nopause before nop, bindlist before bind.
    EXPECT_EQ(all, "start_bench stop_bench << # nopause nop hidecon showcon start killall quit "
                   "exit restart timedemo time mainmenu list set delay live invisible usemouse "
                   "transpeed floor draw input cmdq stoprecord stop schedule info showmouse ballg "
                   "camtach batch demo screenshot bindlist bind unbindall unbind record playdemo");
    // The whole list is far longer than 100 characters, so a single line would mean that it had
    // been cut.
    EXPECT_GT(since("marker").size(), 1u);
}

TEST_F(ConsoleTest, CompletionThatDoesNotFitChangesNothing) {
    console.init();
    console.open();
    struct Case {
        int tail; // characters after the cursor
        // Completing turns the three letters before the cursor into "quit ", five characters. With
        // 93 behind it the line has 98 and fits; with 94 it would have 99 and is refused. The line
        // must then stay exactly as typed, without even the missing letter.
        bool fits;
    } cases[] = {{93, true}, {94, false}, {95, false}};
    for (const Case& c : cases) {
        std::string line = "qui" + std::string((size_t)c.tail, 'x');
        std::snprintf(console.lines[0], Console::lineBytes, "%s", line.c_str());
        // The cursor is set right after "qui", so the x characters behind it are kept and are not
        // part of the word.
        console.input.cursor = 3;
        console.complete();
        EXPECT_EQ(std::string(console.lines[0]),
                  c.fits ? "quit " + std::string((size_t)c.tail, 'x') : line)
            << c.tail;
    }
}

} // namespace
