#include <cstdio>
#include <cstring>

#include "app/Input.h"
#include "console/Console.h"
#include "render/FontSet.h"

void TextField::update() {
    if (blinkTimer.elapsed() > 0.3) {
        blinkTimer.lap();
        blinkOn = !blinkOn;
    }
    if (keyQueue.empty()) return;
    uint32_t vk = keyQueue.next();
    unsigned char c = keyQueue.chars[keyQueue.readIndex & 255];
    if (text == nullptr) return;
    size_t len = strlen(text);
    if (vk == VK_BACK) {
        if (len > 0) text[len - 1] = '\0';
    } else if (vk == VK_RETURN) {
        entered = 1;
    } else if ((int)len < maxLength && vk != 0 && c != 0 && allowedChars != nullptr &&
               strchr(allowedChars, c) != nullptr) {
        text[len] = (char)c;
        text[len + 1] = '\0';
    }
}

void TextField::draw() {
    if (fonts == nullptr) return;
    snprintf(displayBuffer, sizeof displayBuffer, "%s%s", text ? text : "", blinkOn ? "_" : "");
    fonts->printText(x, y, fontSlot, displayBuffer);
}
