// The command language: word splitting, the keyword table and every command.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/Config.h"
#include "app/FrameTimer.h"
#include "app/Globals.h"
#include "app/Screenshot.h"
#include "app/platform/Platform.h"
#include "console/Console.h"
#include "game/Game.h"
#include "game/Player.h"
#include "render/Camera.h"
#include "render/Hud.h"
#include "render/Menu.h"
#include "sim/Ball.h"

namespace {

const char* const unknownReply = "Unknown command/varibale";

const char* const helpList[] = {
    "==static command list==",
    "killall - removes all balls, switch to next level",
    "quit|exit - halts program",
    "restart - restarts program",
    "mainmenu - return to main menu",
    "list - this cmd list",
    "set level x - set next level, x+1=next level",
    "set hard x - set hard level, x = 0..3",
    "set shootgun x - shootgun reload time x - in milliseconds",
    "set evershot 1/0 - ball realtime birth",
    "live 1/0 - non mortal on/off",
    "invisible 1/0 - invisible for other balls on/off",
    "start - changes state to GAME",
    "usemouse 1/0 - use mouse, on/off",
    "showmouse 1/0 - shows mouse, on/off",
    "camtach -1, 0..bumbus skaits - pievieno kameru -1 - player, 0+ bumba",
    "batch <filename> - runs command batch from file",
    "ballg <float> - sets ball gravity, usable only in menus",
    "schedule <timef> - scheduled job, repeatly executes scheduled.kvs",
    "time [-l] [-t] [<text] - outputs cur. time, -l -log, -t -custom text",
    "hidecon - hides console",
    "info x, where x = 1|0 - draws info yes/no",
    "nop - skips one cycle, use from batch",
    "delay x - x float value, pauses batch exec for a time",
    "nopause x, 1 - no timer, 0 - timer",
    "stop <x>, x - float, program stop in seconds",
    "input <0,1> - disables or enables user input 0 - disable, 1 - enable, default 1",
    "cmdQueue <0,1> - disables/enables commad queue",
    "<<<cmd> - puts command in queue",
    "=====================================================================",
};

// Commands added after the fixed list; their lines follow it.
const char* const moreHelp[] = {
    "screenshot - saves the screen in screenshots/ (also F12)",
};

// Commands of the table, in table order.
enum Command {
    START_BENCH,
    STOP_BENCH,
    ENQUEUE,
    COMMENT,
    NOPAUSE, // ahead of "nop", whose three compared letters would swallow it
    NOP,
    HIDECON,
    SHOWCON,
    START,
    KILLALL,
    QUIT,
    EXIT,
    RESTART,
    TIME,
    MAINMENU,
    LIST,
    SET,
    DELAY,
    LIVE,
    INVISIBLE,
    USEMOUSE,
    TRANSPEED,
    FLOOR,
    DRAW,
    INPUT,
    CMDQ,
    STOP,
    SCHEDULE,
    INFO,
    SHOWMOUSE,
    BALLG,
    CAMTACH,
    BATCH,
    DEMO,
    SCREENSHOT,
    NO_COMMAND
};

struct Entry {
    const char* keyword;
    int compared; // 0: the whole line must equal the keyword
    bool needsArgument;
    Command command;
};

const Entry commandTable[] = {
    {"start_bench", 6, false, START_BENCH},
    {"stop_bench", 5, false, STOP_BENCH},
    {"<<", 2, false, ENQUEUE},
    {"#", 1, false, COMMENT},
    {"nopause", 7, true, NOPAUSE},
    {"nop", 3, false, NOP},
    {"hidecon", 7, false, HIDECON},
    {"showcon", 7, false, SHOWCON},
    {"start", 5, false, START},
    {"killall", 7, false, KILLALL},
    {"quit", 4, false, QUIT},
    {"exit", 0, false, EXIT},
    {"restart", 7, false, RESTART},
    {"time", 4, false, TIME},
    {"mainmenu", 8, false, MAINMENU},
    {"list", 4, false, LIST},
    {"set", 3, false, SET},
    {"delay", 5, true, DELAY},
    {"live", 4, true, LIVE},
    {"invisible", 4, true, INVISIBLE},
    {"usemouse", 8, true, USEMOUSE},
    {"transpeed", 5, true, TRANSPEED},
    {"floor", 5, true, FLOOR},
    {"draw", 4, true, DRAW},
    {"input", 5, true, INPUT},
    {"cmdq", 4, true, CMDQ},
    {"stop", 4, true, STOP},
    {"schedule", 4, true, SCHEDULE},
    {"info", 4, true, INFO},
    {"showmouse", 5, true, SHOWMOUSE},
    {"ballg", 5, true, BALLG},
    {"camtach", 4, true, CAMTACH},
    {"batch", 5, true, BATCH},
    {"demo", 4, true, DEMO},
    {"screenshot", 10, false, SCREENSHOT},
};

// The variables of "set": word 1 compared over the given length.
struct SetVariable {
    const char* name;
    int compared;
    int* intValue; // one of the two
    float* floatValue;
};

const SetVariable setVariables[] = {
    {"level", 5, &player.level, nullptr},
    {"hard", 4, &player.difficulty, nullptr},
    {"shootgun", 4, nullptr, &player.shotgunReload},
    {"evershot", 4, &evershot, nullptr},
};

// The console variables, read back by their name alone.
struct ConsoleVariable {
    const char* name;
    int* intValue;
    float* floatValue;
};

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

bool matches(const char* text, const char* keyword, int compared) {
    if (compared == 0) return strcmp(text, keyword) == 0;
    return strncmp(text, keyword, (size_t)compared) == 0;
}

bool beginsWith(const char* text, const char* prefix) {
    return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

Command lookUp(const char* line) {
    for (const Entry& e : commandTable)
        if (matches(line, e.keyword, e.compared)) return e.command;
    return NO_COMMAND;
}

bool needsArgument(Command c) {
    for (const Entry& e : commandTable)
        if (e.command == c) return e.needsArgument;
    return false;
}

// I(v) "." F(v): the whole part and three truncated decimals.
void appendFixed3(char* out, size_t size, float v) {
    if (!std::isfinite(v) || v >= 2.0e9f || v <= -2.0e9f) v = 0.0f;
    int whole = (int)v;
    float fraction = (v - (float)whole) * 1000.0f;
    int decimals = (int)fraction;
    if (decimals < 0) decimals = -decimals;
    size_t used = strlen(out);
    snprintf(out + used, size - used, "%d.%03d", whole, decimals);
}

} // namespace

const char* Console::word(int n) const {
    const char* line = lines[0];
    if (n == 0) return (line[0] == '\0' || line[0] == ' ') ? nullptr : line;
    const char* p = line;
    for (int blanks = 0; blanks < n; ++blanks) {
        p = strchr(p, ' ');
        if (p == nullptr) return nullptr;
        ++p;
    }
    return p;
}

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
    float t = (float)benchTimer.elapsed();
    float fps = (float)benchFrames / t;
    char text[lineBytes * 2] = "Bench finished. Middle FPS rate: ";
    appendFixed3(text, sizeof text, fps);
    strncat(text, " process time(sec): ", sizeof text - strlen(text) - 1);
    appendFixed3(text, sizeof text, t);
    if (beginsWith(word(1), "-l") && logFile != nullptr) {
        fprintf(logFile, "%s\n", text);
        fflush(logFile);
    }
    print(text);
}

void Console::printTime() {
    platform::LocalTime now = platform::localTime();
    char text[64];
    snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", now.year, now.month, now.day, now.hour,
             now.minute, now.second);
    if (argCount() > 0) {
        const char* w1 = word(1);
        const char* w2 = word(2);
        const char* w3 = word(3);
        bool logged = true;
        if (argCount() == 1 && beginsWith(w1, "-l") && logFile != nullptr)
            fprintf(logFile, "%s\n", text);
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

void Console::setVariable() {
    const char* name = word(1);
    const char* value = word(2);
    if (name == nullptr) return;
    for (const SetVariable& v : setVariables) {
        if (!matches(name, v.name, v.compared)) continue;
        if (value == nullptr) {
            // The name alone reads the value back.
            char text[lineBytes];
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

bool Console::opensBatch(const char* line) {
    if (line == nullptr || line[0] == '\0' || line[0] == ' ') return false;
    Command c = lookUp(line);
    return (c == BATCH || c == DEMO) && strchr(line, ' ') != nullptr;
}

void Console::printKeepingInput(const char* text) {
    char typed[lineBytes];
    memcpy(typed, lines[0], lineBytes);
    print(text);
    memcpy(lines[0], typed, lineBytes);
}

void Console::insertAtCursor(const char* text) {
    const size_t len = strlen(lines[0]);
    const size_t n = strlen(text);
    if (len + n > (size_t)inputLength) return; // what does not fit is not half inserted
    const size_t at = (size_t)input.cursorAt();
    memmove(lines[0] + at + n, lines[0] + at, len - at + 1);
    memcpy(lines[0] + at, text, n);
    input.cursor = at + n >= len + n ? -1 : (int)(at + n);
}

void Console::complete() {
    const char* line = lines[0];
    const int at = input.cursorAt();
    // The word before the cursor: the keyword, or the variable after "set ".
    int start = 0;
    bool variables = false;
    const char* blank = (const char*)memchr(line, ' ', (size_t)at);
    if (blank != nullptr) {
        if (strncmp(line, "set ", 4) != 0 || memchr(line + 4, ' ', (size_t)(at - 4)) != nullptr)
            return;
        start = 4;
        variables = true;
    }
    const char* typed = line + start;
    const size_t typedLength = (size_t)(at - start);

    constexpr int most = sizeof commandTable / sizeof commandTable[0];
    const char* found[most];
    int count = 0;
    if (variables) {
        for (const SetVariable& v : setVariables)
            if (strncmp(v.name, typed, typedLength) == 0) found[count++] = v.name;
    } else {
        for (const Entry& e : commandTable)
            if (strncmp(e.keyword, typed, typedLength) == 0) found[count++] = e.keyword;
    }
    if (count == 0) return;

    // The part every candidate shares.
    size_t common = strlen(found[0]);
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
            const int past = at + (int)strlen(addition) + 1;
            if (line[past - 1] == ' ') input.cursor = past >= (int)strlen(line) ? -1 : past;
        } else {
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
        if (used > 0 && used + 1 + n > (size_t)lineWidth) {
            printKeepingInput(text);
            text[0] = '\0';
            used = 0;
        }
        snprintf(text + used, sizeof text - used, "%s%s", used > 0 ? " " : "", found[i]);
    }
    if (text[0] != '\0') printKeepingInput(text);
}

void Console::attachCamera() {
    int n = atoi(word(1));
    // The camera never rides a record that is not a live ball.
    if (n >= 0 && (n >= ballList.count || ballList.items == nullptr)) return;
    if (camera.attachedToBall && camera.ball != nullptr) camera.ball->visible = true;
    if (n < 0) {
        camera.attachToPlayer(player, 0);
    } else {
        camera.attachToBall(ballList.items[n], n);
        ballList.items[n].visible = false;
    }
}

void Console::haltFor(float seconds) {
    if (!(seconds > 0.0f)) return;
    FrameTimer halt;
    halt.lap();
    // Nothing else runs meanwhile; short sleeps keep the wait off the CPU.
    // A quit (signal, close button) ends the halt early, so the game can
    // still shut down normally.
    while (halt.elapsed() < (double)seconds && !platform::quitPending()) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void Console::execute() {
    const char* line = word(0);
    if (line == nullptr) return;
    scrollLines();

    Command c = lookUp(line);
    if (c == NO_COMMAND || (needsArgument(c) && word(1) == nullptr)) {
        // A console variable's bare name shows its value.
        if (word(1) != nullptr || !readBack(line)) print(unknownReply);
        return;
    }
    const char* arg = word(1);
    switch (c) {
    case START_BENCH:
        benchTimer.lap();
        benchFrames = 0;
        benchRunning = true;
        break;
    case STOP_BENCH:
        endBenchmark();
        break;
    case ENQUEUE:
        enqueue(line + 2);
        break;
    case COMMENT:
        break;
    case NOPAUSE:
        nopause = atoi(arg);
        break;
    case NOP:
        nopPending = 1;
        break;
    case HIDECON:
        close();
        break;
    case SHOWCON:
        open();
        break;
    case START:
        game.state = GAME;
        break;
    case KILLALL:
        ballList.count = 0;
        break;
    case QUIT:
    case EXIT:
        quitRequested = 1;
        break;
    case RESTART:
        quitRequested = 1;
        restartRequested = 1;
        break;
    case TIME:
        printTime();
        break;
    case MAINMENU:
        game.state = MENU;
        menuSystem.currentMenu = 0;
        break;
    case LIST:
        for (const char* text : helpList)
            print(text);
        for (const char* text : moreHelp)
            print(text);
        break;
    case SET:
        setVariable();
        break;
    case DELAY:
        delay = (float)atof(arg);
        delayTimer.lap();
        break;
    case LIVE:
        live = atoi(arg);
        break;
    case INVISIBLE:
        invisible = atoi(arg);
        break;
    case USEMOUSE:
        usemouse = atoi(arg);
        break;
    case TRANSPEED:
        game.fadeRate = (float)atof(arg);
        break;
    case FLOOR:
        floorChoice = atoi(arg);
        break;
    case DRAW:
        ::draw = atoi(arg);
        break;
    case INPUT:
        ::input = atoi(arg);
        break;
    case CMDQ:
        cmdq = atoi(arg);
        break;
    case STOP:
        haltFor((float)atof(arg));
        break;
    case SCHEDULE:
        scheduleTimer.lap();
        schedulePeriod = (float)atof(arg);
        print("Repeat job scheduled.");
        break;
    case INFO:
        info = atoi(arg);
        break;
    case SHOWMOUSE:
        platform::showCursor(atoi(arg) >= 1);
        break;
    case BALLG:
        if (game.state == MENU) ballGravity.y = (float)atof(arg);
        break;
    case CAMTACH:
        attachCamera();
        break;
    case BATCH:
    case DEMO: {
        // The name is copied out: a reply would overwrite the input line.
        char name[lineBytes];
        snprintf(name, sizeof name, "%s", arg);
        runBatchFile(name);
        break;
    }
    case SCREENSHOT:
        requestScreenshot();
        break;
    case NO_COMMAND:
        break;
    }
}
