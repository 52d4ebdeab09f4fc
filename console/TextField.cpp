#include <cstdio>
#include <cstring>

#include "console/Console.h"
#include "core/Input.h"
#include "render/FontSet.h"

namespace {
// What Ctrl+U types: it clears the line, as in a terminal.
constexpr unsigned char clearLineChar = 0x15;
} // namespace

int TextField::cursorAt() const {
    int len = text != nullptr ? (int)strlen(text) : 0;
    return cursor < 0 || cursor > len ? len : cursor;
}

void TextField::blink() {
    if (blinkTimer.elapsed() > 0.3) {
        blinkTimer.lap();
        blinkOn = !blinkOn;
    }
}

bool TextField::take(uint32_t vk, uint32_t ch) {
    // The allowed characters are single bytes; a larger code types nothing here.
    const unsigned char c = ch <= 0xFF ? (unsigned char)ch : 0;
    if (text == nullptr) return false;
    const int len = (int)strlen(text);
    const int at = cursorAt();
    // A cursor that reaches the end follows the end again.
    auto place = [&](int i, int newLength) { cursor = i >= newLength ? -1 : i; };

    if (vk == VK_BACK) {
        if (at == 0) return false;
        memmove(text + at - 1, text + at, (size_t)(len - at + 1));
        place(at - 1, len - 1);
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
            place(at - 1, len);
            return true;
        case VK_RIGHT:
            if (at == len) return false;
            place(at + 1, len);
            return true;
        case VK_HOME:
            place(0, len);
            return true;
        case VK_END:
            cursor = -1;
            return true;
        case VK_DELETE:
            if (at == len) return false;
            memmove(text + at, text + at + 1, (size_t)(len - at));
            place(at, len - 1);
            return true;
        default:
            break;
        }
    }
    if (len < maxLength && vk != 0 && c != 0 && allowedChars != nullptr &&
        strchr(allowedChars, c) != nullptr) {
        memmove(text + at + 1, text + at, (size_t)(len - at + 1));
        text[at] = (char)c;
        place(at + 1, len + 1);
        return true;
    }
    return false;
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
        snprintf(before, sizeof before, "%.*s", at, shown);
        fonts->printText(x + fonts->measure(before, fontSlot).width, y, fontSlot, "_");
    }
}
