// SPDX-License-Identifier: GPL-2.0-or-later
// The text reader on arbitrary bytes: every byte is read once, as part of a
// well-formed character or as a stray byte of its own; steps and cuts land
// where characters begin; what comes out for the screen (score names, console
// lines) is whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/Console.h"
#include "core/Utf8.h"
#include "game/ScoreTable.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = size > 0 ? reinterpret_cast<const char*>(data) : nullptr;
    // Bounded reading: each step takes 1 to 4 bytes and the steps add up.
    size_t at = 0, characters = 0;
    bool whole = true;
    while (at < size) {
        int n = 0;
        const uint32_t cp = decodeUtf8(bytes + at, bytes + size, n);
        check(n >= 1 && n <= utf8MaxBytes && at + (size_t)n <= size);
        if (cp == badUtf8) {
            check(n == 1);
            whole = false;
        } else {
            check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
            char again[utf8MaxBytes];
            check(encodeUtf8(cp, again) == n && std::memcmp(again, bytes + at, (size_t)n) == 0);
        }
        at += (size_t)n;
        ++characters;
    }
    check(isUtf8(bytes, size) == whole);

    // As terminated text, up to its first NUL.
    const std::string text(bytes ? bytes : "", bytes ? strnlen(bytes, size) : 0);
    const char* t = text.c_str();
    const size_t count = utf8Length(t);
    check(count <= text.size());
    size_t i = 0;
    for (size_t k = 0; k < count; ++k) {
        const size_t next = utf8Next(t, i);
        check(next > i && next <= text.size());
        check(utf8Previous(t, next) == i);
        check(utf8Prefix(t, k) == i);
        i = next;
    }
    check(i == text.size() && utf8Next(t, i) == i);

    // Cuts end at a character's end and fit their room.
    for (size_t room : {1u, 2u, 5u, 41u, 101u}) {
        char out[101];
        const size_t n = copyUtf8(out, room, t, 10);
        check(n < room && out[n] == '\0' && std::memcmp(out, t, n) == 0);
        check(utf8Length(out) <= 10);
        // Cut short only by the count or by a next character that would not fit.
        check(n == text.size() || utf8Length(out) == 10 || utf8Next(t, n) > room - 1);
    }
    // A byte cut of well-formed text, trimmed, is well-formed again.
    if (whole && !text.empty()) {
        std::string cut = text.substr(0, text.size() - 1);
        std::string copy = cut;
        trimCutUtf8(copy.data());
        check(isUtf8(copy.c_str(), std::strlen(copy.c_str())));
        check(std::strncmp(copy.c_str(), cut.c_str(), std::strlen(copy.c_str())) == 0);
    }

    // What the screen is handed is UTF-8 throughout.
    char shown[3 * 256];
    char stored[256] = {};
    std::memcpy(stored, t, std::min(text.size(), sizeof stored - 1));
    ScoreTable::shownName(stored, shown, sizeof shown);
    check(isUtf8(shown, std::strlen(shown)));
    char converted[3 * 64 + 1];
    cp1252ToUtf8(bytes, std::min<size_t>(size, 64), converted, sizeof converted);
    check(isUtf8(converted, std::strlen(converted)));

    // A console line keeps at most 100 characters, its bytes as they came.
    console.print(t);
    const char* line = console.lastLine();
    check(utf8Length(line) <= (size_t)Console::lineChars);
    check(std::strncmp(line, t, std::strlen(line)) == 0);
    check(std::strlen(line) == text.size() || utf8Length(line) == (size_t)Console::lineChars);
    return 0;
}
