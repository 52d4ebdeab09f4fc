#include "core/Input.h"

#include <cstring>

KeyQueue keyQueue;
unsigned char keyDown[256] = {};
uint32_t charByScan[128] = {};
unsigned char mouseButtonDown = 0;
int mouseWheel = 0;

void KeyQueue::push(unsigned char ch, uint32_t vk, uint32_t scan) {
    writeIndex = (writeIndex + 1) & 255;
    chars[writeIndex] = ch;
    vkCodes[writeIndex] = vk;
    scanCodes[writeIndex] = scan;
}

void KeyQueue::setChar(unsigned char ch, uint32_t scan) {
    // The character joins the key event that the key-down stored just before.
    if (scanCodes[writeIndex] == scan) chars[writeIndex] = ch;
}

uint32_t KeyQueue::next() {
    emptyFlag = 0;
    if (readIndex == writeIndex) {
        emptyFlag = 1;
        return 0;
    }
    readIndex = (readIndex + 1) & 255;
    return vkCodes[readIndex];
}

void KeyQueue::reset() { *this = KeyQueue{}; }
