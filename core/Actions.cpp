/*
 * Translates between the ids of actions and keys, the names they are bound by, and the codes that
 * keyboard, mouse, wheel and gamepad events carry. The keyOf functions turn an event's code into a
 * KeyId, with KEY_NONE for what cannot be bound. Names go both ways: by index from id to name, and
 * by a search that ignores case from name to id. Key names come from one table, put together on
 * first use from generated names and the list of named keys.
 */
#include "core/Actions.h"

#include <cstring>
#include <strings.h>

#include "core/Input.h"
#include "core/platform/Platform.h"

namespace {

// Indexed by Action, so the order must match the enum. An action added there without a name here
// would leave a null at the end, which actionByName() would hand to strcasecmp.
const char* const actionNames[ACTION_COUNT] = {
    "forward", "back",       "left",  "right", "jump",       "fire",
    "shotgun", "machinegun", "pause", "help",  "screenshot", "console",
};

// Names of the keys that are not letters, digits or function keys, by id.
struct NamedKey {
    int key;
    const char* name;
};

const NamedKey namedKeys[] = {
    {KEY_UP, "up"},
    {KEY_DOWN, "down"},
    {KEY_LEFT, "left"},
    {KEY_RIGHT, "right"},
    {KEY_SPACE, "space"},
    {KEY_ENTER, "enter"},
    {KEY_TAB, "tab"},
    {KEY_BACKSPACE, "backspace"},
    {KEY_SHIFT, "shift"},
    {KEY_CTRL, "ctrl"},
    {KEY_ALT, "alt"},
    {KEY_KP_0 + 0, "kp_0"},
    {KEY_KP_0 + 1, "kp_1"},
    {KEY_KP_0 + 2, "kp_2"},
    {KEY_KP_0 + 3, "kp_3"},
    {KEY_KP_0 + 4, "kp_4"},
    {KEY_KP_0 + 5, "kp_5"},
    {KEY_KP_0 + 6, "kp_6"},
    {KEY_KP_0 + 7, "kp_7"},
    {KEY_KP_0 + 8, "kp_8"},
    {KEY_KP_0 + 9, "kp_9"},
    {KEY_KP_PERIOD, "kp_period"},
    {KEY_KP_PLUS, "kp_plus"},
    {KEY_KP_MINUS, "kp_minus"},
    {KEY_KP_MULTIPLY, "kp_multiply"},
    {KEY_KP_DIVIDE, "kp_divide"},
    {KEY_KP_ENTER, "kp_enter"},
    {KEY_MOUSE1 + 0, "mouse1"},
    {KEY_MOUSE1 + 1, "mouse2"},
    {KEY_MOUSE1 + 2, "mouse3"},
    {KEY_MOUSE1 + 3, "mouse4"},
    {KEY_MOUSE1 + 4, "mouse5"},
    {KEY_MWHEELUP, "mwheelup"},
    {KEY_MWHEELDOWN, "mwheeldown"},
    {KEY_PAD_A, "pad_a"},
    {KEY_PAD_B, "pad_b"},
    {KEY_PAD_X, "pad_x"},
    {KEY_PAD_Y, "pad_y"},
    {KEY_PAD_LB, "pad_lb"},
    {KEY_PAD_RB, "pad_rb"},
    {KEY_PAD_LT, "pad_lt"},
    {KEY_PAD_RT, "pad_rt"},
    {KEY_PAD_START, "pad_start"},
    {KEY_PAD_BACK, "pad_back"},
    {KEY_PAD_UP, "pad_up"},
    {KEY_PAD_DOWN, "pad_down"},
    {KEY_PAD_LEFT, "pad_left"},
    {KEY_PAD_RIGHT, "pad_right"},
    {KEY_PAD_LS, "pad_ls"},
    {KEY_PAD_RS, "pad_rs"},
};

// Every key's name by id, built once; letters, digits and function keys are
// spelled out here so the table above stays short.
struct NameTable {
    // Four bytes hold the longest generated name, "f12", and its terminator. The zero fill
    // supplies the terminators, as the constructor writes only the visible characters.
    char generated[KEY_COUNT][4] = {};
    // Points into generated or at literals, so a plain copy of the table would still refer to the
    // original's storage. An id without a name stays null.
    const char* names[KEY_COUNT] = {};
    NameTable() {
        for (int i = 0; i < 26; ++i) {
            generated[KEY_A + i][0] = char('a' + i);
            names[KEY_A + i] = generated[KEY_A + i];
        }
        for (int i = 0; i < 10; ++i) {
            generated[KEY_0 + i][0] = char('0' + i);
            names[KEY_0 + i] = generated[KEY_0 + i];
        }
        // Function keys need one digit up to f9 and two after it: i = 8 gives '1' + 8, "f9"; i = 9
        // gives "f10"; i = 11 gives "f12".
        for (int i = 0; i < 12; ++i) {
            char* n = generated[KEY_F1 + i];
            n[0] = 'f';
            if (i < 9) {
                n[1] = char('1' + i);
            } else {
                n[1] = '1';
                n[2] = char('0' + i - 9);
            }
            names[KEY_F1 + i] = n;
        }
        for (const NamedKey& k : namedKeys)
            names[k.key] = k.name;
    }
};

// The static is built on the first call, so a lookup works even while other globals are still
// being constructed. It is handed out by reference because its pointers lead into itself.
const NameTable& nameTable() {
    static const NameTable table;
    return table;
}

} // namespace

const char* actionName(int action) {
    return action >= 0 && action < ACTION_COUNT ? actionNames[action] : nullptr;
}

// A null or unknown name gives -1, which cannot be mistaken for an action since those start at 0.
int actionByName(const char* name) {
    if (name == nullptr) return -1;
    for (int a = 0; a < ACTION_COUNT; ++a)
        if (strcasecmp(name, actionNames[a]) == 0) return a;
    return -1;
}

const char* keyName(int key) {
    return key > KEY_NONE && key < KEY_COUNT ? nameTable().names[key] : nullptr;
}

int keyByName(const char* name) {
    if (name == nullptr || *name == '\0') return KEY_NONE;
    const NameTable& t = nameTable();
    // Starts after KEY_NONE, whose name is null; the null test also covers an id that was given no
    // name.
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k)
        if (t.names[k] != nullptr && strcasecmp(name, t.names[k]) == 0) return k;
    return KEY_NONE;
}

// Letters, digits, function keys and keypad digits are runs in the same order on both sides, so an
// offset is enough: 'C' is 'A' + 2 and gives KEY_A + 2, and 0x65 gives KEY_KP_0 + 5. The rest go
// one by one through the switch.
int keyOfVirtualKey(uint32_t vk, bool extended) {
    if (vk >= 'A' && vk <= 'Z') return KEY_A + int(vk - 'A');
    if (vk >= '0' && vk <= '9') return KEY_0 + int(vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return KEY_F1 + int(vk - VK_F1);
    if (vk >= 0x60 && vk <= 0x69) return KEY_KP_0 + int(vk - 0x60);
    switch (vk) {
    case VK_UP:
        return KEY_UP;
    case VK_DOWN:
        return KEY_DOWN;
    case VK_LEFT:
        return KEY_LEFT;
    case VK_RIGHT:
        return KEY_RIGHT;
    case VK_SPACE:
        return KEY_SPACE;
    case VK_RETURN:
        // The one place where the extended flag matters; for other codes it is ignored.
        return extended ? KEY_KP_ENTER : KEY_ENTER;
    case VK_TAB:
        return KEY_TAB;
    case VK_BACK:
        return KEY_BACKSPACE;
    case VK_SHIFT:
        return KEY_SHIFT;
    case VK_CONTROL:
        return KEY_CTRL;
    case VK_MENU:
        return KEY_ALT;
    case 0x6A:
        return KEY_KP_MULTIPLY;
    case 0x6B:
        return KEY_KP_PLUS;
    case 0x6D:
        return KEY_KP_MINUS;
    case 0x6E:
        return KEY_KP_PERIOD;
    case 0x6F:
        return KEY_KP_DIVIDE;
    default:
        return KEY_NONE;
    }
}

int keyOfMouseButton(int button) {
    return button >= 1 && button <= 5 ? KEY_MOUSE1 + button - 1 : KEY_NONE;
}

// Only the sign counts: 3 notches give the same single key as 1, and 0 gives none.
int keyOfWheel(int notches) {
    if (notches > 0) return KEY_MWHEELUP;
    if (notches < 0) return KEY_MWHEELDOWN;
    return KEY_NONE;
}

// Mapped case by case, so the platform's button numbers need not follow the order of the KEY_PAD
// ids.
int keyOfPadButton(int button) {
    using namespace platform;
    switch (button) {
    case PAD_A:
        return KEY_PAD_A;
    case PAD_B:
        return KEY_PAD_B;
    case PAD_X:
        return KEY_PAD_X;
    case PAD_Y:
        return KEY_PAD_Y;
    case PAD_LB:
        return KEY_PAD_LB;
    case PAD_RB:
        return KEY_PAD_RB;
    case PAD_LT:
        return KEY_PAD_LT;
    case PAD_RT:
        return KEY_PAD_RT;
    case PAD_START:
        return KEY_PAD_START;
    case PAD_BACK:
        return KEY_PAD_BACK;
    case PAD_UP:
        return KEY_PAD_UP;
    case PAD_DOWN:
        return KEY_PAD_DOWN;
    case PAD_LEFT:
        return KEY_PAD_LEFT;
    case PAD_RIGHT:
        return KEY_PAD_RIGHT;
    case PAD_LS:
        return KEY_PAD_LS;
    case PAD_RS:
        return KEY_PAD_RS;
    default:
        return KEY_NONE;
    }
}
