#include "console/Console.h"

#include <cstring>

#include "app/FrameTimer.h"
#include "app/Input.h"
#include "game/Game.h"
#include "render/FontSet.h"
#include "render/Hud.h"

Console console;

const char* const Console::inputChars =
    "qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM_$@!. []()|?,0123456789-<";

namespace {
// The banner carries the build time of this file.
const char* const versionBanner = "Korvane 1.01 " __TIME__ " " __DATE__;

// Copies at most 100 characters of text into a console line buffer.
void copyLine(char* dst, const char* text) {
    size_t n = strnlen(text, Console::lineBytes - 1);
    memmove(dst, text, n);
    dst[n] = '\0';
}
} // namespace

Console::Console() {
    reset();
}

void Console::reset() {
    memset(lines, 0, sizeof lines);
    memset(queue, 0, sizeof queue);
    queueLast = queueSlots - 1;
    scrollbackSize = lineCount - 1;
    lineWidth = lineBytes - 1;
    queueRead = 0;
    queueWrite = 0;
    nopPending = 0;
    closed = 1;
    fadeDone = 1;
    targetOpacity = 1.0f;
    opacity = 0.0f;
    delay = 0.0f;
    scroll = 0;
    delayTimer.lap();
    input.blinkTimer.lap();
    input.blinkOn = 0;
    input.entered = 0;
    memset(input.displayBuffer, 0, sizeof input.displayBuffer);
    print(versionBanner);
    lines[0][0] = '\0';
}

void Console::init() {
    fontSlot = 3;
    input.fontSlot = 3;
    input.fonts = &fontSet;
    input.allowedChars = inputChars;
}

void Console::print(const char* text) {
    if (text == nullptr) return;
    copyLine(lines[0], text);
    scrollLines();
}

void Console::scrollLines() {
    for (int i = lineCount - 1; i > 0; --i)
        memcpy(lines[i], lines[i - 1], lineBytes);
}

void Console::open() {
    int h = fontSet.slotCount > fontSlot ? fontSet.slots[fontSlot].height : 0;
    input.x = (int)hudLayout.consolePos.x;
    input.y = (int)(hudLayout.consolePos.y - (float)(2 * h));
    input.text = lines[0];
    input.maxLength = 98;
    memset(input.displayBuffer, 0, sizeof input.displayBuffer);
    fadeDone = 0;
    closed = 0;
    targetOpacity = 1.0f;
}

void Console::close() {
    closed = 1;
    fadeDone = 0;
    targetOpacity = 1.0f;
}

void Console::easeOpacity() {
    if (fadeDone != 0) return;
    float dt = frameTimer.delta();
    if (opacity >= targetOpacity) {
        opacity -= dt;
        if (opacity < targetOpacity) {
            opacity = targetOpacity;
            fadeDone = 1;
        }
    } else {
        opacity += dt;
        if (opacity > targetOpacity) {
            opacity = targetOpacity;
            fadeDone = 1;
        }
    }
}

void Console::takeKeys() {
    // The toggle key: one event looked at, put back unless it is the backquote.
    keyQueue.next();
    if (keyQueue.emptyFlag == 0) {
        if (keyQueue.chars[keyQueue.readIndex] == 0x60) {
            if (closed == 0)
                close();
            else
                open();
        } else {
            keyQueue.readIndex--;
        }
    }
    if (closed == 0) {
        uint32_t vk = keyQueue.next();
        if (keyQueue.emptyFlag == 0) {
            if (vk == VK_PRIOR)
                scroll += 1;
            else
                keyQueue.readIndex--;
        }
        vk = keyQueue.next();
        if (keyQueue.emptyFlag == 0) {
            if (vk == VK_NEXT)
                scroll -= 1;
            else
                keyQueue.readIndex--;
        }
        input.update();
        if (input.entered) {
            input.entered = 0;
            execute();
            lines[0][0] = '\0';
        }
    } else if (game.state == GAME) {
        keyQueue.readIndex = keyQueue.writeIndex;
    }
}

void Console::update() {
    processQueue();
    easeOpacity();
    takeKeys();
}

void Console::runNow(const char* text) {
    if (text == nullptr) return;
    copyLine(lines[0], text);
    execute();
    lines[0][0] = '\0';
}
