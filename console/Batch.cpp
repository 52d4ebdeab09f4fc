// SPDX-License-Identifier: GPL-2.0-or-later
// Batch files, the command queue, delays and the repeating schedule.
#include <cstdio>
#include <cstring>

#include "console/Console.h"
#include "core/FrameTimer.h"
#include "core/PlayerFile.h"
#include "core/Utf8.h"

int cmdq = 1;
float schedulePeriod = 0.0f;

const char* const Console::queueFullReply = "Command queue full, line dropped";

void Console::putInQueue(const char* text) {
    queueWrite = nextSlot(queueWrite);
    copyUtf8(queue[queueWrite], lineBytes, text, lineChars);
}

void Console::queueOverflow() {
    // Said once until the queue has drained, not once for every lost line.
    if (queueFullSaid) return;
    queueFullSaid = true;
    print(queueFullReply);
}

void Console::enqueue(const char* text) {
    if (text == nullptr) return;
    // Behind a batch still being read, the text waits its turn.
    if (sourceCount > 0) {
        if (!addSource(nullptr, text)) queueOverflow();
        return;
    }
    if (queueFull()) {
        queueOverflow();
        return;
    }
    putInQueue(text);
}

bool Console::addSource(std::FILE* file, const char* line) {
    if (sourceCount == batchSources) return false;
    BatchSource& s = sources[(sourceHead + sourceCount) % batchSources];
    s.file = file;
    s.bytes = 0;
    s.line[0] = '\0';
    if (line != nullptr) copyUtf8(s.line, sizeof s.line, line, lineChars);
    ++sourceCount;
    return true;
}

void Console::closeSources() {
    for (int i = 0; i < sourceCount; ++i) {
        BatchSource& s = sources[(sourceHead + i) % batchSources];
        if (s.file != nullptr) std::fclose(s.file);
        s.file = nullptr;
    }
    sourceHead = 0;
    sourceCount = 0;
}

bool Console::readBatchLine(BatchSource& source, char* line) {
    // A line ends at LF, and a CR right before the LF goes with it. Longer lines
    // are cut at 100 characters, never inside one; the rest up to the line end
    // is dropped. The bytes kept hold those 100 whatever they are: a
    // character is at most four of them.
    constexpr long maxBytes = lineBytes - 1;
    long total = 0; // bytes of the current line so far
    bool lastWasCR = false;
    int c;
    auto finish = [&](long length) {
        length = length < maxBytes ? length : maxBytes;
        line[utf8PrefixOf(line, (size_t)length, lineChars)] = '\0';
    };
    while (source.bytes < batchByteLimit && (c = std::fgetc(source.file)) != EOF) {
        ++source.bytes;
        if (c == '\n') {
            // A CR past the bytes kept was never stored.
            finish(total - (lastWasCR && total <= maxBytes ? 1 : 0));
            return true;
        }
        if (total < maxBytes) line[total] = (char)c;
        ++total;
        lastWasCR = c == '\r';
    }
    if (total > 0) {
        finish(total);
        return true;
    }
    return false;
}

void Console::refillQueue() {
    char line[lineBytes];
    while (sourceCount > 0 && !queueFull()) {
        BatchSource& s = sources[sourceHead];
        if (s.file == nullptr) {
            putInQueue(s.line);
        } else if (readBatchLine(s, line)) {
            putInQueue(line);
            continue;
        } else {
            std::fclose(s.file);
            s.file = nullptr;
        }
        sourceHead = (sourceHead + 1) % batchSources;
        --sourceCount;
    }
}

void Console::addBatchStream(std::FILE* file) {
    if (file == nullptr) return;
    // Its lines come after everything queued or waiting before it.
    if (!addSource(file, nullptr)) {
        std::fclose(file);
        queueOverflow();
        return;
    }
    refillQueue();
}

void Console::runBatchFile(const char* name) {
    // Only plain files of a batch's size are batches: a folder or a device
    // would read as nothing or never end, and the log says why one is refused;
    // for the schedule's batch, tried every period, once until it is taken.
    const bool quiet = runningSchedule_ && scheduleRefusalSaid_;
    PlayerFile opened;
    std::FILE* file =
        name != nullptr
            ? openPlayerStream(name, PlayerFileUse::read, batchByteLimit,
                               quiet ? PlayerFileReport::quiet : PlayerFileReport::inLog, &opened)
            : nullptr;
    if (runningSchedule_)
        scheduleRefusalSaid_ = file == nullptr && opened.refusal != PlayerFileRefusal::absent;
    if (file == nullptr) {
        print("file not found");
        return;
    }
    addBatchStream(file);
}

void Console::processQueue() {
    // Queued commands run through the input line; what the player is typing
    // there is kept and put back afterwards.
    char typed[lineBytes];
    memcpy(typed, lines[0], lineBytes);
    bool ran = false;

    if (delay == 0.0f) {
        bool paused = false;
        bool batchRan = false;
        // A frame's work is bounded: one batch started from the queue per frame
        // (a batch that runs itself goes round once a frame), and at most
        // commandsPerFrame commands.
        for (int taken = 0; taken < commandsPerFrame; ++taken) {
            refillQueue();
            if (cmdq == 0 || queueEmpty()) break;
            const int slot = nextSlot(queueRead);
            if (opensBatch(queue[slot])) {
                if (batchRan) break;
                batchRan = true;
            }
            queueRead = slot;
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
        refillQueue();
    }
    if (queueEmpty() && sourceCount == 0) queueFullSaid = false;

    if (delay != 0.0f && delayTimer.elapsed() > (double)delay) delay = 0.0f;

    if (scheduleTimer.elapsed() > (double)schedulePeriod && schedulePeriod != 0.0f) {
        runningSchedule_ = true;
        runNow("batch schedule.kvs");
        runningSchedule_ = false;
        scheduleTimer.lap();
        ran = true;
    }

    if (ran) memcpy(lines[0], typed, lineBytes);
}
