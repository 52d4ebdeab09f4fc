// SPDX-License-Identifier: GPL-2.0-or-later
// The command interpreter on arbitrary command lines, one per input line, with
// the queue worked off after each. Lines that would block ("stop") or open
// files ("batch", "demo", the schedule's batch) are left out, also when they
// come wrapped in "<<" prefixes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Globals.h"
#include "console/Console.h"
#include "game/Game.h"
#include "sim/Ball.h"

namespace {

bool reachesFiles(const char* line) {
    while (strncmp(line, "<<", 2) == 0)
        line += 2;
    return strncmp(line, "stop", 4) == 0 || strncmp(line, "batch", 5) == 0 ||
           strncmp(line, "demo", 4) == 0 || strncmp(line, "sche", 4) == 0;
}

void checkInvariants() {
    for (int i = 0; i < Console::lineCount; ++i)
        if (strnlen(console.lines[i], Console::lineBytes) >= (size_t)Console::lineBytes) abort();
    for (int i = 0; i < Console::queueSlots; ++i)
        if (strnlen(console.queue[i], Console::lineBytes) >= (size_t)Console::lineBytes) abort();
    if (console.queueRead < 0 || console.queueRead > console.queueLast) abort();
    if (console.queueWrite < 0 || console.queueWrite > console.queueLast) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console.reset();
    game.state = MENU;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (reachesFiles(line.c_str())) continue;
        console.runNow(line.c_str());
        // Queued lines pass the same filter before the queue runs them.
        for (int i = console.queueRead; i != console.queueWrite;) {
            i = i >= console.queueLast ? 0 : i + 1;
            if (reachesFiles(console.queue[i])) console.queue[i][0] = '\0';
        }
        console.delay = 0.0f;
        console.processQueue();
        checkInvariants();
    }
    // Leave the program-wide flags as the next input expects them.
    schedulePeriod = 0.0f;
    quitRequested = 0;
    restartRequested = 0;
    cmdq = 1;
    draw = 1;
    input = 1;
    ballList.count = 0;
    return 0;
}
