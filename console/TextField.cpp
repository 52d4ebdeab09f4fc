#include <cstdio>
#include <cstring>

#include "console/Console.h"
#include "core/Input.h"
#include "core/Utf8.h"
#include "render/FontSet.h"

namespace {
// What Ctrl+U types: it clears the line, as in a terminal.
constexpr unsigned char clearLineChar = 0x15;
} // namespace

int TextField::cursorAt() const {
    int len = text != nullptr ? (int)strlen(text) : 0;
    if (cursor < 0 || cursor >= len) return len;
    // Never inside a character, whatever changed the text under the cursor.
    int at = 0;
    while (at < len) {
        const int next = (int)utf8Next(text, (size_t)at);
        if (next > cursor) break;
        at = next;
    }
    return at;
}

void TextField::blink() {
    if (blinkTimer.elapsed() > 0.3) {
        blinkTimer.lap();
        blinkOn = !blinkOn;
    }
}

bool TextField::take(uint32_t vk, uint32_t c) {
    if (text == nullptr) return false;
    const int len = (int)strlen(text);
    const int at = cursorAt();
    // A cursor that reaches the end follows the end again.
    auto place = [&](int i, int newLength) { cursor = i >= newLength ? -1 : i; };

    // The cursor is a byte index that always stands at a character's start:
    // every step and every removal takes whole characters.
    if (vk == VK_BACK) {
        if (at == 0) return false;
        const int from = (int)utf8Previous(text, (size_t)at);
        memmove(text + from, text + at, (size_t)(len - at + 1));
        place(from, len - (at - from));
        return true;
    }
    if (vk == VK_RETURN) {
        entered = 1;
        return true;
    }
    if (c == clearLineChar) {
        text[0] = '\0';
        cursor = -1;
        return true;
    }
    if (cursorKeys) {
        switch (vk) {
        case VK_LEFT:
            if (at == 0) return false;
            place((int)utf8Previous(text, (size_t)at), len);
            return true;
        case VK_RIGHT:
            if (at == len) return false;
            place((int)utf8Next(text, (size_t)at), len);
            return true;
        case VK_HOME:
            place(0, len);
            return true;
        case VK_END:
            cursor = -1;
            return true;
        case VK_DELETE: {
            if (at == len) return false;
            const int to = (int)utf8Next(text, (size_t)at);
            memmove(text + at, text + to, (size_t)(len - to + 1));
            place(at, len - (to - at));
            return true;
        }
        default:
            break;
        }
    }
    if (vk == 0 || c == 0) return false;
    // A combining mark joins the letter before it, where the two are one
    // letter the font draws (e and an acute accent are an e acute).
    if (at > 0 && c >= 0x300 && c <= 0x36F) {
        const int from = (int)utf8Previous(text, (size_t)at);
        int n = 0;
        const uint32_t composed = composeMark(decodeUtf8(text + from, n), c);
        char bytes[utf8MaxBytes];
        const int k = composed != 0 && accepts(composed) ? encodeUtf8(composed, bytes) : 0;
        const int room = textBytes > 0 ? textBytes : maxLength + 1;
        if (k > 0 && len - n + k < room) {
            memmove(text + from + k, text + at, (size_t)(len - at + 1));
            memcpy(text + from, bytes, (size_t)k);
            place(from + k, len - n + k);
            return true;
        }
    }
    if (!accepts(c)) return false;
    char bytes[utf8MaxBytes];
    const int n = encodeUtf8(c, bytes);
    const int room = textBytes > 0 ? textBytes : maxLength + 1;
    if (n == 0 || (int)utf8Length(text) >= maxLength || len + n >= room) return false;
    memmove(text + at + n, text + at, (size_t)(len - at + 1));
    memcpy(text + at, bytes, (size_t)n);
    place(at + n, len + n);
    return true;
}

bool TextField::accepts(uint32_t c) const {
    if (c == 0) return false;
    // ASCII as the list says; beyond it every letter the font can draw.
    if (c < 0x80) return allowedChars != nullptr && strchr(allowedChars, (int)c) != nullptr;
    return fonts != nullptr && fonts->canDraw(c, fontSlot);
}

void TextField::draw() {
    if (fonts == nullptr) return;
    const char* shown = text ? text : "";
    const int at = cursorAt();
    const bool atEnd = shown[at] == '\0';
    snprintf(displayBuffer, sizeof displayBuffer, "%s%s", shown, blinkOn && atEnd ? "_" : "");
    fonts->printText(x, y, fontSlot, displayBuffer);
    if (blinkOn && !atEnd) {
        // Inside the text the cursor sits under the character it is at.
        char before[displaySize];
        // The width of the first `at` characters is how far right of x the underscore goes.
        snprintf(before, sizeof before, "%.*s", at, shown);
        fonts->printText(x + fonts->measure(before, fontSlot).width, y, fontSlot, "_");
    }
}
