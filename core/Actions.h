#pragma once
// What the player can do, and the names of everything that can be bound to
// it: keys by their place on a US keyboard, mouse buttons, wheel notches and
// the gamepad's buttons.
#include <cstdint>

// The actions, in the order the Controls page lists them.
enum Action : int {
    ACTION_FORWARD,
    ACTION_BACK,
    ACTION_LEFT,
    ACTION_RIGHT,
    ACTION_JUMP,
    ACTION_FIRE,
    ACTION_SHOTGUN,
    ACTION_MACHINEGUN,
    ACTION_PAUSE,
    ACTION_HELP,
    ACTION_SCREENSHOT,
    ACTION_CONSOLE,
    ACTION_COUNT
};

// "forward", "back", ...; null outside the table.
const char* actionName(int action);
// The action of a name (case-insensitive), or -1.
int actionByName(const char* name);

// Everything that can carry a binding. KEY_NONE is no key at all.
enum KeyId : int {
    KEY_NONE = 0,
    KEY_A,               // ... KEY_A + 25 is z
    KEY_0 = KEY_A + 26,  // ... KEY_0 + 9 is 9
    KEY_F1 = KEY_0 + 10, // ... KEY_F1 + 11 is f12
    KEY_UP = KEY_F1 + 12,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_SPACE,
    KEY_ENTER,
    KEY_TAB,
    KEY_BACKSPACE,
    KEY_SHIFT,
    KEY_CTRL,
    KEY_ALT,
    KEY_KP_0, // ... KEY_KP_0 + 9 is kp_9
    KEY_KP_PERIOD = KEY_KP_0 + 10,
    KEY_KP_PLUS,
    KEY_KP_MINUS,
    KEY_KP_MULTIPLY,
    KEY_KP_DIVIDE,
    KEY_KP_ENTER,
    KEY_MOUSE1, // ... KEY_MOUSE1 + 4 is mouse5
    KEY_MWHEELUP = KEY_MOUSE1 + 5,
    KEY_MWHEELDOWN,
    KEY_PAD_A,
    KEY_PAD_B,
    KEY_PAD_X,
    KEY_PAD_Y,
    KEY_PAD_LB,
    KEY_PAD_RB,
    KEY_PAD_LT,
    KEY_PAD_RT,
    KEY_PAD_START,
    KEY_PAD_BACK,
    KEY_PAD_UP,
    KEY_PAD_DOWN,
    KEY_PAD_LEFT,
    KEY_PAD_RIGHT,
    KEY_PAD_LS,
    KEY_PAD_RS,
    KEY_COUNT
};

// The name a key is bound by ("w", "f5", "mouse1", "pad_a"); null for KEY_NONE
// and anything outside the table.
const char* keyName(int key);
// The key of a name, case-insensitive; KEY_NONE when there is none.
int keyByName(const char* name);

// The key a keyboard event stands for: Windows virtual-key code, with the
// extended flag that tells the keypad's Enter from the main one. KEY_NONE for
// keys that carry no binding (Escape, the console key, ...).
int keyOfVirtualKey(uint32_t vk, bool extended);
// Mouse buttons 1 (left), 2 (right), 3 (middle), 4 and 5 (side).
int keyOfMouseButton(int button);
// One wheel notch: up (away from the player) or down.
int keyOfWheel(int notches);
// The gamepad button numbers of the platform seam (platform::PadButton).
int keyOfPadButton(int button);

inline bool isPadKey(int key) {
    return key >= KEY_PAD_A && key <= KEY_PAD_RS;
}
// Keys that type nothing into a text: the function keys, mouse and pad.
// While the console or a text field has the keyboard only these act.
inline bool typesNothing(int key) {
    return (key >= KEY_F1 && key < KEY_F1 + 12) || key >= KEY_MOUSE1;
}
