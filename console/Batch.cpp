// Batch files, the command queue, delays and the repeating schedule.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "app/FrameTimer.h"
#include "console/Console.h"

int cmdq = 1;
float schedulePeriod = 0.0f;

void Console::enqueue(const char* text) {
    if (text == nullptr) return;
    queueWrite = queueWrite >= queueLast ? 0 : queueWrite + 1;
    size_t n = strnlen(text, lineBytes - 1);
    memmove(queue[queueWrite], text, n);
    queue[queueWrite][n] = '\0';
}

void Console::enqueueBatchStream(std::FILE* file) {
    constexpr long maxChars = lineBytes - 1;
    // A line ends at LF, and a CR right before the LF goes with it. Longer lines
    // are cut at 100 characters; the rest up to the line end is dropped.
    char line[lineBytes];
    long total = 0; // characters of the current line so far
    bool lastWasCR = false;
    long bytes = 0;
    int c;
    while (bytes < batchByteLimit && (c = std::fgetc(file)) != EOF) {
        ++bytes;
        if (c == '\n') {
            long length = total - (lastWasCR ? 1 : 0);
            line[length < maxChars ? length : maxChars] = '\0';
            enqueue(line);
            total = 0;
            lastWasCR = false;
            continue;
        }
        if (total < maxChars) line[total] = (char)c;
        ++total;
        lastWasCR = c == '\r';
    }
    if (total > 0) {
        line[total < maxChars ? total : maxChars] = '\0';
        enqueue(line);
    }
}

void Console::runBatchFile(const char* name) {
    std::FILE* file = name != nullptr ? std::fopen(name, "rb") : nullptr;
    // Only plain files are batches: a folder or a device would read as nothing
    // or never end.
    struct stat info;
    if (file != nullptr && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    if (file == nullptr) {
        print("file not found");
        return;
    }
    enqueueBatchStream(file);
    std::fclose(file);
}

void Console::processQueue() {
    // Queued commands run through the input line; what the player is typing
    // there is kept and put back afterwards.
    char typed[lineBytes];
    memcpy(typed, lines[0], lineBytes);
    bool ran = false;

    if (delay == 0.0f) {
        bool paused = false;
        for (;;) {
            if (cmdq == 0 || queueEmpty()) break;
            queueRead = queueRead >= queueLast ? 0 : queueRead + 1;
            memcpy(lines[0], queue[queueRead], lineBytes);
            lines[0][lineBytes - 1] = '\0';
            execute();
            lines[0][0] = '\0';
            ran = true;
            if (nopPending == 1 || delay > 0.0f) {
                paused = true;
                break;
            }
        }
        if (paused && delay == 0.0f) nopPending = 0;
    }

    if (delay != 0.0f && delayTimer.elapsed() > (double)delay) delay = 0.0f;

    if (scheduleTimer.elapsed() > (double)schedulePeriod && schedulePeriod != 0.0f) {
        runNow("batch schedule.kvs");
        scheduleTimer.lap();
        ran = true;
    }

    if (ran) memcpy(lines[0], typed, lineBytes);
}
