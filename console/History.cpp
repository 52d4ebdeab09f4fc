// SPDX-License-Identifier: GPL-2.0-or-later
// The typed-line history: Up and Down walk it, and it outlives the run in a
// small text file, one line each, oldest first.
#include <cerrno>
#include <cstring>

#include "console/Console.h"
#include "core/PlayerFile.h"
#include "core/SafeSave.h"
#include "core/platform/System.h"
#include "core/Utf8.h"

void Console::remember(const char* line) {
    if (line == nullptr || line[0] == '\0') return;
    char copy[lineBytes];
    const size_t n = copyUtf8(copy, sizeof copy, line, lineChars);
    // Distinct lines only: an old copy moves up to the newest place.
    for (int i = 0; i < historyCount; ++i) {
        if (strcmp(history[i], copy) != 0) continue;
        memmove(history[i], history[i + 1], (size_t)(historyCount - 1 - i) * lineBytes);
        --historyCount;
        break;
    }
    if (historyCount == historySize) {
        memmove(history[0], history[1], (size_t)(historySize - 1) * lineBytes);
        --historyCount;
    }
    memcpy(history[historyCount], copy, n + 1);
    ++historyCount;
    historyChanged = true;
}

void Console::recallOlder() {
    if (historyPos + 1 >= historyCount) return;
    if (historyPos < 0) memcpy(draft, lines[0], lineBytes);
    ++historyPos;
    memcpy(lines[0], history[historyCount - 1 - historyPos], lineBytes);
    input.cursor = -1;
}

void Console::recallNewer() {
    if (historyPos < 0) return;
    --historyPos;
    memcpy(lines[0], historyPos < 0 ? draft : history[historyCount - 1 - historyPos], lineBytes);
    lines[0][lineBytes - 1] = '\0';
    input.cursor = -1;
}

bool Console::loadHistory(const char* path) {
    historyCount = 0;
    historyPos = -1;
    historyChanged = false;
    historyKept = false;
    if (path == nullptr) return false;
    PlayerFile file = openPlayerFile(path, PlayerFileUse::readToSave, historyByteLimit);
    if (!file.opened()) {
        historyKept = file.refusal != PlayerFileRefusal::absent;
        return false;
    }
    char buffer[historyByteLimit + 1];
    long size = 0;
    while (size < (long)sizeof buffer) {
        const long long n =
            platform::readSome(file.fd, buffer + size, sizeof buffer - (size_t)size);
        if (n <= 0) break;
        size += (long)n;
    }
    platform::closeFile(file.fd);
    if (size > historyByteLimit) {
        historyKept = true; // it grew past the limit while it was read
        return false;
    }

    // Every line must be one the console line could have held; anything else
    // means the file is not what we wrote, and none of it is taken.
    for (long start = 0; start < size;) {
        long end = start;
        while (end < size && buffer[end] != '\n')
            ++end;
        long length = end - start;
        if (length > 0 && buffer[end - 1] == '\r') --length;
        // Beyond ASCII any byte is kept as it is, UTF-8 or not: a letter the
        // font cannot draw shows as its placeholder, and nothing is lost.
        for (long i = start; i < start + length; ++i) {
            const unsigned char b = (unsigned char)buffer[i];
            if (b == '\0' || (b < 0x80 && strchr(inputChars, b) == nullptr)) {
                historyCount = 0;
                return false;
            }
        }
        buffer[start + length] = '\0';
        if (utf8Length(buffer + start) > (size_t)inputLength) {
            historyCount = 0;
            return false;
        }
        if (length > 0) remember(buffer + start);
        start = end + 1;
    }
    historyPos = -1;
    historyChanged = false;
    return true;
}

bool Console::saveHistory(const char* path) {
    if (!historyChanged || historyKept || path == nullptr) return false;
    char text[historySize * lineBytes];
    size_t used = 0;
    for (int i = 0; i < historyCount; ++i) {
        size_t n = strnlen(history[i], lineBytes - 1);
        memcpy(text + used, history[i], n);
        used += n;
        text[used++] = '\n';
    }
    if (!saveFileSafely(path, text, used)) return false;
    historyChanged = false;
    return true;
}
