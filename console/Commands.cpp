// SPDX-License-Identifier: GPL-2.0-or-later
// The command language: word splitting, the keyword table and every command.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/Console.h"
#include "core/Bindings.h"
#include "core/Config.h"
#include "core/FrameTimer.h"
#include "core/Globals.h"
#include "core/Utf8.h"
#include "core/platform/Platform.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/Hud.h"
#include "sim/Ball.h"

namespace {

// execute() gives this answer to a line that neither a command nor a bare variable name accounts
// for, and setVariable() to an unknown name that came with a value.
const char* const unknownReply = "Unknown command/varibale";

// The variables of "set": word 1 compared over the given length.
struct SetVariable {
    const char* name;
    // Number of leading letters that must agree: with 4, "set shoo 500" already reaches shootgun.
    // The name handed to matches() still has the value behind it, so a 0 here (whole text) would
    // fail as soon as a value is given.
    int compared;
    // The int pointer is tested first, by formatValue() and setVariable() alike; when it is null
    // the float pointer is used unchecked, so a row must fill one of them.
    int* intValue; // one of the two
    float* floatValue;
};

// The first row that matches wins. complete() offers the same names after "set ", so a new row is
// completed without further work.
const SetVariable setVariables[] = {
    {"level", 5, &player.level, nullptr},
    {"hard", 4, &player.difficulty, nullptr},
    {"shootgun", 4, nullptr, &player.shotgunReload},
    {"evershot", 4, &evershot, nullptr},
};

// The console variables, read back by their name alone.
struct ConsoleVariable {
    // Compared in full by readBack(), unlike the names of "set".
    const char* name;
    int* intValue;
    float* floatValue;
};

// Reached from execute() when the line has no argument and names no command that can run without
// one. So "live 1" runs the command row, while a bare "live" lacks its required argument and ends
// up here, printing the value.
const ConsoleVariable consoleVariables[] = {
    {"draw", &draw, nullptr},
    {"input", &input, nullptr},
    {"cmdq", &cmdq, nullptr},
    {"info", &info, nullptr},
    {"usemouse", &usemouse, nullptr},
    {"floor", &floorChoice, nullptr},
    {"nopause", &nopause, nullptr},
    {"evershot", &evershot, nullptr},
    {"invisible", &invisible, nullptr},
    {"live", &live, nullptr},
    {"transpeed", nullptr, &game.fadeRate},
    {"ballg", nullptr, &ballGravity.y},
};

// "level is 3"
void formatValue(char* out, size_t size, const char* name, const int* i, const float* f) {
    if (i != nullptr)
        snprintf(out, size, "%s is %d", name, *i);
    else
        snprintf(out, size, "%s is %g", name, (double)*f);
}

// With a length, what follows the compared letters is ignored, so "nop" over three letters also
// accepts "nopause". With 0 the arguments count too: "exit" matches the exit row, "exit now" does
// not.
bool matches(const char* text, const char* keyword, int compared) {
    if (compared == 0) return strcmp(text, keyword) == 0;
    return strncmp(text, keyword, (size_t)compared) == 0;
}

// Takes null because word() returns null for a word the line does not have.
bool beginsWith(const char* text, const char* prefix) {
    return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

// I(v) "." F(v): the whole part and three truncated decimals.
void appendFixed3(char* out, size_t size, double v) {
    // Converting a double outside the range of int is undefined, and so is converting NaN or
    // infinity; such values print as 0.000. A benchmark stopped at zero elapsed time comes through
    // here.
    if (!std::isfinite(v) || v >= 2.0e9 || v <= -2.0e9) v = 0.0;
    int whole = (int)v;
    // 59.9876 leaves 987.6 here, cut to 987, and prints as 59.987: truncated, not rounded.
    double fraction = (v - (double)whole) * 1000.0;
    int decimals = (int)fraction;
    // The whole part carries the sign: -2.5 splits into -2 and -500 and prints as -2.500.
    if (decimals < 0) decimals = -decimals;
    // Writes behind the text already in the buffer, which must therefore be terminated before the
    // call.
    size_t used = strlen(out);
    snprintf(out + used, size - used, "%d.%03d", whole, decimals);
}

} // namespace

// ---- the command table ------------------------------------------------------

using A = Console::Argument;
// The rows whose commands change the game carry this: demos record them.
constexpr bool changesGame = true;

// One row a command: its keyword and how much of it is compared (0: the whole
// line), whether it needs an argument, its place and lines in "list" (0: not
// listed; places from listedLater follow the closing line), what it does, and
// whether it changes the game (demos record those lines).
// clang-format off
const Console::Command Console::commands[] = {
    {"start_bench", 6, A::none, 0, nullptr,
     [](Console&, const char*) {
         // Timer and frame count restart together, so the rate in endBenchmark() covers one and
         // the same stretch. This row and stop_bench stand ahead of "start" and "stop", whose
         // compared letters would otherwise take their lines.
         benchTimer.lap();
         benchFrames = 0;
         benchRunning = true;
     }},
    {"stop_bench", 5, A::none, 0, nullptr,
     [](Console& c, const char*) { c.endBenchmark(); }},
    {"<<", 2, A::none, 29, "<<<cmd> - puts command in queue",
     [](Console& c, const char*) { c.enqueue(c.word(0) + 2); }},
    {"#", 1, A::none, 0, nullptr, [](Console&, const char*) {}},
    // Ahead of "nop", whose three compared letters would swallow it.
    {"nopause", 7, A::required, 25, "nopause x, 1 - no timer, 0 - timer",
     [](Console&, const char* arg) { nopause = atoi(arg); }, changesGame},
    {"nop", 3, A::none, 23, "nop - skips one cycle, use from batch",
     [](Console& c, const char*) { c.nopPending = 1; }},
    {"hidecon", 7, A::none, 21, "hidecon - hides console",
     [](Console& c, const char*) { c.close(); }},
    {"showcon", 7, A::none, 0, nullptr, [](Console& c, const char*) { c.open(); }},
    {"start", 5, A::none, 13, "start - changes state to GAME",
     [](Console&, const char*) { game.state = GAME; }, changesGame},
    {"killall", 7, A::none, 2, "killall - removes all balls, switch to next level",
     [](Console&, const char*) { ballList.count = 0; }, changesGame},
    {"quit", 4, A::none, 3, "quit|exit - halts program",
     [](Console&, const char*) { quitRequested = 1; }},
    {"exit", 0, A::none, 0, nullptr, [](Console&, const char*) { quitRequested = 1; }},
    {"restart", 7, A::none, 4, "restart - restarts program",
     [](Console&, const char*) {
         // A restart is a quit with a second flag beside it; quit and exit leave that second flag
         // alone.
         quitRequested = 1;
         restartRequested = 1;
     }},
    // Ahead of "time", whose four compared letters would swallow it.
    {"timedemo", 8, A::required, listedLater + 8,
     "timedemo NAME - plays demos/NAME.demo as fast as it can, times its frames",
     [](Console&, const char* arg) { demos.play(arg, true); }},
    {"time", 4, A::none, 20,
     "time [-l] [-t] [<text] - outputs cur. time, -l -log, -t -custom text",
     [](Console& c, const char*) { c.printTime(); }},
    {"mainmenu", 8, A::none, 5, "mainmenu - return to main menu",
     [](Console&, const char*) {
         // The page is set along with the state, or the menu would come back on whichever page was
         // current last.
         game.state = MENU;
         game.page = PAGE_MAIN;
     }, changesGame},
    {"list", 4, A::none, 6, "list - this cmd list", listCommands},
    {"set", 3, A::none, 7,
     "set level x - set next level, x+1=next level\n"
     "set hard x - set hard level, x = 0..3\n"
     "set shootgun x - shootgun reload time x - in milliseconds\n"
     "set evershot 1/0 - ball realtime birth",
     [](Console& c, const char*) { c.setVariable(); }, changesGame},
    {"delay", 5, A::required, 24, "delay x - x float value, pauses batch exec for a time",
     [](Console& c, const char* arg) {
         // processQueue() takes no queued line while delay is nonzero and clears it once
         // delayTimer has run past it, so the timer has to start here. "delay 0.5" holds the queue
         // for about half a second, "delay 0" not at all.
         c.delay = (float)atof(arg);
         c.delayTimer.lap();
     }},
    {"live", 4, A::required, 11, "live 1/0 - non mortal on/off",
     [](Console&, const char* arg) { live = atoi(arg); }, changesGame},
    {"invisible", 4, A::required, 12, "invisible 1/0 - invisible for other balls on/off",
     [](Console&, const char* arg) { invisible = atoi(arg); }, changesGame},
    {"usemouse", 8, A::required, 14, "usemouse 1/0 - use mouse, on/off",
     [](Console&, const char* arg) { usemouse = atoi(arg); }, changesGame},
    {"transpeed", 5, A::required, 0, nullptr,
     [](Console&, const char* arg) { game.fadeRate = (float)atof(arg); }, changesGame},
    {"floor", 5, A::required, 0, nullptr,
     [](Console&, const char* arg) { floorChoice = atoi(arg); }, changesGame},
    {"draw", 4, A::required, 0, nullptr,
     [](Console&, const char* arg) { ::draw = atoi(arg); }, changesGame},
    {"input", 5, A::required, 27,
     "input <0,1> - disables or enables user input 0 - disable, 1 - enable, default 1",
     [](Console&, const char* arg) { ::input = atoi(arg); }, changesGame},
    {"cmdq", 4, A::required, 28, "cmdQueue <0,1> - disables/enables commad queue",
     [](Console&, const char* arg) { cmdq = atoi(arg); }},
    // Ahead of "stop", likewise.
    {"stoprecord", 10, A::none, listedLater + 6, "stoprecord - ends the demo being recorded",
     [](Console&, const char*) { demos.stopRecording(); }},
    {"stop", 4, A::required, 26, "stop <x>, x - float, program stop in seconds",
     [](Console& c, const char* arg) { c.haltFor((float)atof(arg)); }},
    {"schedule", 4, A::required, 19,
     "schedule <timef> - scheduled job, repeatly executes scheduled.kvs",
     [](Console& c, const char* arg) {
         // Restarting the timer puts the first run a full period away: after "schedule 5" it comes
         // some five seconds later, not at once.
         scheduleTimer.lap();
         // A period of 0 switches the schedule off, as processQueue() tests for it. The number is
         // read before the reply is printed, because arg points into the input line, which a reply
         // can overwrite.
         schedulePeriod = (float)atof(arg);
         c.print("Repeat job scheduled.");
     }},
    {"info", 4, A::required, 22, "info x, where x = 1|0 - draws info yes/no",
     [](Console&, const char* arg) { info = atoi(arg); }},
    {"showmouse", 5, A::required, 15, "showmouse 1/0 - shows mouse, on/off",
     [](Console&, const char* arg) { platform::showCursor(atoi(arg) >= 1); }},
    {"ballg", 5, A::required, 18, "ballg <float> - sets ball gravity, usable only in menus",
     [](Console&, const char* arg) {
         // In other states the value is dropped and nothing is printed.
         if (game.state == MENU) ballGravity.y = (float)atof(arg);
     }, changesGame},
    {"camtach", 4, A::required, 16,
     "camtach -1, 0..bumbus skaits - pievieno kameru -1 - player, 0+ bumba",
     [](Console&, const char* arg) { camera.ride(ballList, player, atoi(arg)); }, changesGame},
    {"batch", 5, A::required, 17, "batch <filename> - runs command batch from file",
     runBatch},
    {"demo", 4, A::required, 0, nullptr, runBatch},
    {"screenshot", 10, A::none, listedLater,
     "screenshot - saves the screen in screenshots/ (also F12)",
     [](Console&, const char*) { requestScreenshot(); }},
    // Ahead of "bind" and "unbind", whose letters begin them.
    {"bindlist", 8, A::none, listedLater + 3, "bindlist - every key that does something",
     [](Console& c, const char*) { c.listBindings(); }},
    {"bind", 4, A::required, listedLater + 1,
     "bind <key> <action> - forward back left right jump fire shotgun machinegun\n"
     "  pause help screenshot console; bind <key> \"<line>\" runs a console line;\n"
     "  bind <key> shows it; bind defaults brings back the game's own",
     [](Console& c, const char* arg) {
         // The reply is built in a buffer of its own because arg still points into the input line
         // while the binding is worked out. An empty reply adds no line.
         char reply[lineBytes];
         bindings.bindCommand(arg, reply, sizeof reply);
         if (reply[0] != '\0') c.print(reply);
     }},
    {"unbindall", 9, A::none, listedLater + 4, "unbindall - no key does anything (bind defaults)",
     [](Console&, const char*) { bindings.unbindAll(); }},
    {"unbind", 6, A::required, listedLater + 2, "unbind <key> - the key does nothing",
     [](Console& c, const char* arg) {
         char reply[lineBytes];
         bindings.unbindCommand(arg, reply, sizeof reply);
         if (reply[0] != '\0') c.print(reply);
     }},
    {"record", 6, A::required, listedLater + 5,
     "record NAME - records a demo to demos/NAME.demo, from the next game in menus",
     [](Console&, const char* arg) { demos.record(arg); }},
    {"playdemo", 8, A::required, listedLater + 7,
     "playdemo NAME - plays demos/NAME.demo back, Escape stops it",
     [](Console&, const char* arg) { demos.play(arg, false); }},
};
// clang-format on
const int Console::commandCount = sizeof commands / sizeof commands[0];

// Returns a pointer into the input line, running to its end and not to the next blank: for "set
// level 3", word(1) is "level 3" and word(2) is "3". Callers therefore compare prefixes or let
// atoi() stop at the blank. The pointer is good only as long as the input line is unchanged.
const char* Console::word(int n) const {
    const char* line = lines[0];
    // A line that is empty or starts with a blank has no word 0, and execute() then does nothing.
    if (n == 0) return (line[0] == '\0' || line[0] == ' ') ? nullptr : line;
    const char* p = line;
    for (int blanks = 0; blanks < n; ++blanks) {
        // Single blanks separate words, so two in a row enclose an empty one, and a blank at the
        // end of the line yields an empty string, not null.
        p = strchr(p, ' ');
        if (p == nullptr) return nullptr;
        ++p;
    }
    return p;
}

// Counts the blanks that have something after them: "time -l" gives 1 and "time " gives 0,
// although word(1) of the latter is an empty string and not null.
int Console::argCount() const {
    const char* line = lines[0];
    int count = 0;
    size_t len = strlen(line);
    for (size_t i = 0; i < len; ++i)
        if (line[i] == ' ' && i + 1 < len) ++count;
    return count;
}

void Console::endBenchmark() {
    benchRunning = false;
    // In double: a float of a hundred seconds has no room left for the
    // microseconds, and both figures print three decimals.
    const double t = benchTimer.elapsed();
    // 1500 frames in 12.5 seconds give 120, printed as 120.000 beside a time of 12.500.
    const double fps = (double)benchFrames / t;
    char text[lineBytes * 2] = "Bench finished. Middle FPS rate: ";
    appendFixed3(text, sizeof text, fps);
    // The limit of strncat() leaves out the terminator it adds, hence the 1 taken off the free
    // space.
    strncat(text, " process time(sec): ", sizeof text - strlen(text) - 1);
    appendFixed3(text, sizeof text, t);
    // "stop_bench -l" puts the result in the log as well, flushed at once so it is on file even if
    // the program dies later.
    if (beginsWith(word(1), "-l") && logFile != nullptr) {
        fprintf(logFile, "%s\n", text);
        fflush(logFile);
    }
    print(text);
}

void Console::printTime() {
    platform::LocalTime now = platform::localTime();
    char text[64];
    // The fields are not padded: five past nine and two seconds reads 9:5:2.
    snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", now.year, now.month, now.day, now.hour,
             now.minute, now.second);
    if (argCount() > 0) {
        const char* w1 = word(1);
        const char* w2 = word(2);
        const char* w3 = word(3);
        bool logged = true;
        // The short form, "time -l" with nothing behind it, logs the bare time.
        if (argCount() == 1 && beginsWith(w1, "-l") && logFile != nullptr)
            fprintf(logFile, "%s\n", text);
        // The long form, "time -l -t text". Word 3 runs to the end of the line, so "time -l -t
        // game over" logs the time followed by "game over", blank included. The console itself
        // shows just the time.
        if (w1 != nullptr && w2 != nullptr && w3 != nullptr && beginsWith(w1, "-l")) {
            if (logFile == nullptr)
                logged = false;
            else if (beginsWith(w2, "-t"))
                fprintf(logFile, "%s %s\n", text, w3);
        }
        if (logged && logFile != nullptr) fflush(logFile);
    }
    print(text);
}

// Reads the input line itself instead of taking an argument, since it needs two words of it. A
// name with a value assigns, a name alone prints the current value, and a bare "set" is ignored
// silently.
void Console::setVariable() {
    const char* name = word(1);
    const char* value = word(2);
    if (name == nullptr) return;
    for (const SetVariable& v : setVariables) {
        if (!matches(name, v.name, v.compared)) continue;
        if (value == nullptr) {
            // The name alone reads the value back.
            char text[lineBytes];
            // The table's full name is printed, not what was typed: "set shoo" answers "shootgun
            // is ...".
            formatValue(text, sizeof text, v.name, v.intValue, v.floatValue);
            print(text);
        } else if (v.intValue != nullptr) {
            *v.intValue = atoi(value);
        } else {
            *v.floatValue = (float)atof(value);
        }
        return;
    }
    // An unknown name without a value stays as quiet as before.
    if (value != nullptr) print(unknownReply);
}

// Returns whether the name was in the table; on false execute() prints the unknown reply. The
// whole name has to agree: "live2" gets past findCommand() on its first four letters, but finds
// nothing here.
bool Console::readBack(const char* name) {
    for (const ConsoleVariable& v : consoleVariables) {
        if (strcmp(name, v.name) != 0) continue;
        char text[lineBytes];
        formatValue(text, sizeof text, v.name, v.intValue, v.floatValue);
        print(text);
        return true;
    }
    return false;
}

// Lets processQueue() see, before a line is taken off the queue, whether it would start a batch,
// of which it allows one a frame.
bool Console::opensBatch(const char* line) {
    if (line == nullptr || line[0] == '\0' || line[0] == ' ') return false;
    const Command* c = findCommand(line);
    // Comparing the handler covers both keywords that use it, "batch" and "demo". The blank is
    // required because execute() refuses these commands without an argument, and a refused line
    // starts no batch.
    return c != nullptr && c->run == runBatch && strchr(line, ' ') != nullptr;
}

// The limit is counted in characters, while the moves and the cursor are in bytes; the two differ
// as soon as the line holds anything beyond ASCII.
void Console::insertAtCursor(const char* text) {
    const size_t len = strlen(lines[0]);
    const size_t n = strlen(text);
    // What does not fit is not half inserted.
    if (utf8Length(lines[0]) + utf8Length(text) > (size_t)inputLength) return;
    const size_t at = (size_t)input.cursorAt();
    // The tail moves first, its terminator included (the + 1), to open a gap of n bytes. Source
    // and target overlap, which memcpy() does not allow.
    memmove(lines[0] + at + n, lines[0] + at, len - at + 1);
    memcpy(lines[0] + at, text, n);
    // A cursor at the end of the line is stored as -1, not as an offset.
    input.cursor = at + n >= len + n ? -1 : (int)(at + n);
}

// Collects the names that begin with what stands before the cursor. A single one is completed,
// usually with a blank after it; several are extended as far as they agree and then listed.
void Console::complete() {
    const char* line = lines[0];
    const int at = input.cursorAt();
    // The word before the cursor: the keyword, or the variable after "set ".
    int start = 0;
    bool variables = false;
    // Searched only up to the cursor: a blank further right does not matter while the first word
    // is being edited.
    const char* blank = (const char*)memchr(line, ' ', (size_t)at);
    if (blank != nullptr) {
        // A blank before the cursor is accepted just after "set", and a second one means the value
        // is being typed, where there is nothing to complete. Once the first test passes, the
        // cursor is at 4 or beyond, so at - 4 cannot go negative.
        if (strncmp(line, "set ", 4) != 0 || memchr(line + 4, ' ', (size_t)(at - 4)) != nullptr)
            return;
        start = 4;
        variables = true;
    }
    const char* typed = line + start;
    // For "set sh" with the cursor at 6 this is 2, and shootgun is the one candidate. On an empty
    // line it is 0 and every keyword qualifies.
    const size_t typedLength = (size_t)(at - start);

    // Room for every command, and the four names of "set" fit as well. As an array size it must be
    // a constant expression, so this function has to stay below the definition of commandCount.
    constexpr int most = commandCount;
    const char* found[most];
    int count = 0;
    if (variables) {
        for (const SetVariable& v : setVariables)
            if (strncmp(v.name, typed, typedLength) == 0) found[count++] = v.name;
    } else {
        for (const Command& e : commands)
            if (strncmp(e.keyword, typed, typedLength) == 0) found[count++] = e.keyword;
    }
    if (count == 0) return;

    // The part every candidate shares.
    size_t common = strlen(found[0]);
    // Candidates agree on the typed letters already, so the comparison starts behind them. "bi"
    // finds bindlist and bind: the shorter one's terminator differs from the "l" and stops the
    // count at 4, so "nd" is added.
    for (int i = 1; i < count; ++i) {
        size_t k = typedLength;
        while (k < common && found[i][k] == found[0][k])
            ++k;
        common = k;
    }
    char addition[lineBytes];
    snprintf(addition, sizeof addition, "%.*s", (int)(common - typedLength),
             found[0] + typedLength);
    if (count == 1) {
        // One blank after the word, unless the line has one there already;
        // "exit" must be the whole line and "<<" takes its text straight after.
        if (strcmp(found[0], "exit") == 0 || strcmp(found[0], "<<") == 0) {
            insertAtCursor(addition);
        } else if (line[at] == ' ') {
            insertAtCursor(addition);
            // One past the blank that was there before, now pushed right by the inserted letters.
            const int past = at + (int)strlen(addition) + 1;
            // insertAtCursor() may have refused the text for want of room, and then that place
            // need not hold the blank; the cursor moves on only if it does.
            if (line[past - 1] == ' ') input.cursor = past >= (int)strlen(line) ? -1 : past;
        } else {
            // "pl" becomes "playdemo ", ready for the argument. A word already typed in full gains
            // just the blank.
            strncat(addition, " ", sizeof addition - strlen(addition) - 1);
            insertAtCursor(addition);
        }
        return;
    }
    insertAtCursor(addition);

    // Several: the candidates, as many to a line as fit.
    char text[lineBytes];
    text[0] = '\0';
    for (int i = 0; i < count; ++i) {
        size_t used = strlen(text);
        size_t n = strlen(found[i]);
        // The 1 is the blank between names. A name that would pass the width sends the collected
        // line out and starts the next.
        if (used > 0 && used + 1 + n > (size_t)lineWidth) {
            print(text);
            text[0] = '\0';
            used = 0;
        }
        snprintf(text + used, sizeof text - used, "%s%s", used > 0 ? " " : "", found[i]);
    }
    if (text[0] != '\0') print(text);
}

void Console::haltFor(float seconds) {
    // Written as a negation so that NaN is refused too, along with zero and negative times.
    if (!(seconds > 0.0f)) return;
    FrameTimer halt;
    halt.lap();
    // Nothing else runs meanwhile; short sleeps keep the wait off the CPU.
    // A quit (signal, close button) ends the halt early, so the game can
    // still shut down normally.
    while (halt.elapsed() < (double)seconds && !platform::quitPending()) {
        // One millisecond, which is also roughly how often a pending quit is noticed.
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// Lines of "list" before and after the commands' own.
namespace {
const char* const listHeader = "==static command list==";
const char* const listFooter =
    "=====================================================================";
} // namespace

// Has the signature of a table handler; opensBatch() recognises batch commands by its address, so
// another command that starts batches should use this same function.
void Console::runBatch(Console& c, const char* arg) {
    // The name is copied out: a reply would overwrite the input line.
    char name[lineBytes];
    snprintf(name, sizeof name, "%s", arg);
    c.runBatchFile(name);
}

// Prints by place and not by table order, because the table's order is bound to keyword matching.
// Rows sharing a place would come out in table order.
void Console::listCommands(Console& c, const char*) {
    int last = 0;
    for (const Command& e : commands)
        last = e.listed > last ? e.listed : last;
    c.print(listHeader);
    bool footerDone = false;
    // Starting at 1 leaves out the rows with place 0. Gaps in the numbering, such as 8 to 10,
    // print nothing.
    for (int place = 1; place <= last; ++place)
        for (const Command& e : commands) {
            if (e.listed != place) continue;
            // The closing line goes out once, just ahead of the first later row; without such a
            // row it follows the list.
            if (place >= listedLater && !footerDone) {
                c.print(listFooter);
                footerDone = true;
            }
            c.printLines(e.help);
        }
    if (!footerDone) c.print(listFooter);
}

// The first match in table order wins, so a keyword that begins with another row's compared
// letters must come before that row: "stoprecord" before "stop", "bindlist" before "bind". Check
// this whenever a row is added or its compared length changes.
const Console::Command* Console::findCommand(const char* line) {
    for (const Command& e : commands)
        if (matches(line, e.keyword, e.compared)) return &e;
    return nullptr;
}

// Runs whatever is in the input line, whether typed or copied there by processQueue(). The line
// goes to the scroll-back first, then the command is looked up, checked for its argument and, if
// it changes the game, checked against a playing demo and noted for a recording.
void Console::execute() {
    const char* line = word(0);
    if (line == nullptr) return;
    // line still points at the input line and is read again below, so scrolling has to leave that
    // text in place.
    scrollLines();

    const Command* c = findCommand(line);
    if (c == nullptr || (c->argument == Argument::required && word(1) == nullptr)) {
        // A console variable's bare name shows its value.
        if (word(1) != nullptr || !readBack(line)) print(unknownReply);
        return;
    }
    if (c->changesGame) {
        // While a demo plays, a command from outside would make the game drift from the recording,
        // so it is refused; replaying_ lets the demo's own lines through.
        if (demos.playing() && !replaying_) {
            char text[lineBytes];
            // A result as large as the buffer means the text was cut. snprintf() cuts by bytes and
            // may split a character, which trimCutUtf8() then tidies up.
            if (snprintf(text, sizeof text, "Demo %s is playing; Escape stops it", demos.name()) >=
                (int)sizeof text)
                trimCutUtf8(text);
            print(text);
            return;
        }
        // Noted before the command runs, while the input line still holds the text; a reply could
        // overwrite it.
        demos.noteLine(line);
    }
    c->run(*this, word(1));
}

void Console::listBindings() {
    int shown = 0;
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        // A key is listed if it has an action or a console line; a negative action stands for
        // none.
        if (bindings.actionOf(k) < 0 && bindings.lineOf(k) == nullptr) continue;
        char text[lineBytes * 2];
        // Eight bytes more than text, so "bind " and the terminator fit in front of even a full
        // description.
        char line[sizeof text + 8];
        bindings.describe(k, text, sizeof text);
        snprintf(line, sizeof line, "bind %s", text);
        print(line);
        ++shown;
    }
    if (shown == 0) print("No key is bound (bind defaults brings them back)");
}

// For a key bound to a console line. runNow() works through the input line, so both the text being
// typed and its cursor are put back afterwards; restoring the text alone could leave the cursor at
// an offset that does not belong to it.
void Console::runKeyLine(const char* text) {
    // The line being typed stays as it was.
    char typed[lineBytes];
    memcpy(typed, lines[0], lineBytes);
    const int cursor = input.cursor;
    runNow(text);
    memcpy(lines[0], typed, lineBytes);
    input.cursor = cursor;
}

void Console::printLines(const char* text) {
    // One scroll-back line per line of text.
    char line[lineBytes];
    while (text != nullptr && *text != '\0') {
        const char* end = strchr(text, '\n');
        // The last line has no newline and runs to the terminator. The help of "set" goes out as
        // four lines this way.
        const size_t n = end ? (size_t)(end - text) : strlen(text);
        snprintf(line, sizeof line, "%.*s", (int)n, text);
        print(line);
        // Null ends the loop after the last line. A newline at the very end leaves an empty rest,
        // which ends it as well without printing a blank line.
        text = end ? end + 1 : nullptr;
    }
}
