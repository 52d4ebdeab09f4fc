#pragma once
#include <cstdint>

// Ring of key events filled by the window procedure and read by the console
// and the menus. Readers step back by decrementing readIndex (-1 is the
// position before slot 0) and may peek at the slot after readIndex.
struct KeyQueue {
    unsigned char chars[256] = {};
    uint32_t vkCodes[256] = {};
    uint32_t scanCodes[256] = {};
    int readIndex = 0;
    int writeIndex = 0;
    int emptyFlag = 0;

    void push(unsigned char ch, uint32_t vk, uint32_t scan);
    void setChar(unsigned char ch, uint32_t scan);
    uint32_t next();
    bool empty() const { return readIndex == writeIndex; }
    // Slot after readIndex, wrapping.
    int peekSlot() const { return (readIndex + 1) & 255; }
    void reset();
};

extern KeyQueue keyQueue;
extern unsigned char keyDown[256];  // indexed by virtual-key code, 1 while held
extern uint32_t charByScan[128];    // last character of each scan code
extern unsigned char mouseButtonDown;
extern int mouseWheel; // wheel notches since the console last took them, positive = up

// Windows virtual-key codes the game reads.
enum VirtualKey : uint32_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21, // Page Up
    VK_NEXT = 0x22,  // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,  // screenshot
    VK_OEM_3 = 0xC0 // backquote / tilde
};
