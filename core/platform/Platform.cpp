// SPDX-License-Identifier: GPL-2.0-or-later
// SDL2 implementation of the platform seam.
#include "core/platform/Platform.h"

#include "core/BuildInfo.h"
#include "core/Utf8.h"
#include "core/VideoModes.h"

#include "core/platform/PlatformSystem.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- keys ----------------------------------------------------------------------

namespace {

// One row of the key table. The virtual key alone does not tell left from right: both Shift keys
// have 0x10 and differ in scan code, while both Ctrl keys share 0x11 and 0x1D and differ in the
// prefix.
struct KeyEntry {
    SDL_Scancode sdl;
    uint32_t vk;
    uint32_t scan;         // PC set 1, without the extended prefix
    bool extended = false; // the key sends that prefix
};

// One table for the whole keyboard: SDL scancode -> virtual key, set-1 scan code.
const KeyEntry keyTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x01},
    {SDL_SCANCODE_1, '1', 0x02}, {SDL_SCANCODE_2, '2', 0x03}, {SDL_SCANCODE_3, '3', 0x04},
    {SDL_SCANCODE_4, '4', 0x05}, {SDL_SCANCODE_5, '5', 0x06}, {SDL_SCANCODE_6, '6', 0x07},
    {SDL_SCANCODE_7, '7', 0x08}, {SDL_SCANCODE_8, '8', 0x09}, {SDL_SCANCODE_9, '9', 0x0A},
    {SDL_SCANCODE_0, '0', 0x0B},
    {SDL_SCANCODE_MINUS, 0xBD, 0x0C}, {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E}, {SDL_SCANCODE_TAB, 0x09, 0x0F},
    {SDL_SCANCODE_Q, 'Q', 0x10}, {SDL_SCANCODE_W, 'W', 0x11}, {SDL_SCANCODE_E, 'E', 0x12},
    {SDL_SCANCODE_R, 'R', 0x13}, {SDL_SCANCODE_T, 'T', 0x14}, {SDL_SCANCODE_Y, 'Y', 0x15},
    {SDL_SCANCODE_U, 'U', 0x16}, {SDL_SCANCODE_I, 'I', 0x17}, {SDL_SCANCODE_O, 'O', 0x18},
    {SDL_SCANCODE_P, 'P', 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B},
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C}, {SDL_SCANCODE_LCTRL, 0x11, 0x1D},
    {SDL_SCANCODE_A, 'A', 0x1E}, {SDL_SCANCODE_S, 'S', 0x1F}, {SDL_SCANCODE_D, 'D', 0x20},
    {SDL_SCANCODE_F, 'F', 0x21}, {SDL_SCANCODE_G, 'G', 0x22}, {SDL_SCANCODE_H, 'H', 0x23},
    {SDL_SCANCODE_J, 'J', 0x24}, {SDL_SCANCODE_K, 'K', 0x25}, {SDL_SCANCODE_L, 'L', 0x26},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29}, {SDL_SCANCODE_LSHIFT, 0x10, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B},
    {SDL_SCANCODE_Z, 'Z', 0x2C}, {SDL_SCANCODE_X, 'X', 0x2D}, {SDL_SCANCODE_C, 'C', 0x2E},
    {SDL_SCANCODE_V, 'V', 0x2F}, {SDL_SCANCODE_B, 'B', 0x30}, {SDL_SCANCODE_N, 'N', 0x31},
    {SDL_SCANCODE_M, 'M', 0x32},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33}, {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35}, {SDL_SCANCODE_RSHIFT, 0x10, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37}, {SDL_SCANCODE_LALT, 0x12, 0x38},
    {SDL_SCANCODE_SPACE, 0x20, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},
    {SDL_SCANCODE_F1, 0x70, 0x3B}, {SDL_SCANCODE_F2, 0x71, 0x3C}, {SDL_SCANCODE_F3, 0x72, 0x3D},
    {SDL_SCANCODE_F4, 0x73, 0x3E}, {SDL_SCANCODE_F5, 0x74, 0x3F}, {SDL_SCANCODE_F6, 0x75, 0x40},
    {SDL_SCANCODE_F7, 0x76, 0x41}, {SDL_SCANCODE_F8, 0x77, 0x42}, {SDL_SCANCODE_F9, 0x78, 0x43},
    {SDL_SCANCODE_F10, 0x79, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},
    {SDL_SCANCODE_KP_7, 0x67, 0x47}, {SDL_SCANCODE_KP_8, 0x68, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B}, {SDL_SCANCODE_KP_5, 0x65, 0x4C},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F}, {SDL_SCANCODE_KP_2, 0x62, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x51}, {SDL_SCANCODE_KP_0, 0x60, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56},
    {SDL_SCANCODE_F11, 0x7A, 0x57}, {SDL_SCANCODE_F12, 0x7B, 0x58},
    // Extended keys share their 7-bit codes with the keypad keys.
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x11, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, true}, {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, true},
    {SDL_SCANCODE_RALT, 0x12, 0x38, true}, {SDL_SCANCODE_PAUSE, 0x13, 0x45, true},
    {SDL_SCANCODE_HOME, 0x24, 0x47, true}, {SDL_SCANCODE_UP, 0x26, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x49, true}, {SDL_SCANCODE_LEFT, 0x25, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 0x27, 0x4D, true}, {SDL_SCANCODE_END, 0x23, 0x4F, true},
    {SDL_SCANCODE_DOWN, 0x28, 0x50, true}, {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true},
    {SDL_SCANCODE_INSERT, 0x2D, 0x52, true}, {SDL_SCANCODE_DELETE, 0x2E, 0x53, true},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, true}, {SDL_SCANCODE_RGUI, 0x5C, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, true},
};

// The table turned round, indexed by SDL scancode, so a key event costs one array access instead
// of a search. Scancodes without a row keep 0, and translate reads a virtual key of 0 as "no such
// key"; a new row must therefore have a virtual key other than 0.
struct KeyLookup {
    uint32_t vk[SDL_NUM_SCANCODES] = {};
    uint32_t scan[SDL_NUM_SCANCODES] = {};
    bool extended[SDL_NUM_SCANCODES] = {};
    KeyLookup() {
        for (const KeyEntry& e : keyTable) {
            vk[e.sdl] = e.vk;
            scan[e.sdl] = e.scan;
            extended[e.sdl] = e.extended;
        }
    }
};

// Built on the first call and shared from then on.
const KeyLookup& keyLookup() {
    static const KeyLookup lookup;
    return lookup;
}

// ---- state of the seam -----------------------------------------------------------

SDL_Window* window = nullptr;
// Belongs to the window above: made after it and deleted before it.
SDL_GLContext context = nullptr;
// Kept apart from the real size because a full-screen window is made as large as the desktop;
// leaveFullScreen goes back to these.
int createdWidth = 0, createdHeight = 0; // the size asked for
// True between a successful initVideo and closeDisplay; much of the seam asks it before touching
// SDL.
bool videoUp = false;
// Shows minus hides. The cursor is visible at 0 or more, so two hides need two shows.
int cursorCounter = 0;
// The mouse mode SDL is really in, as against captureWanted, which is what the game asked for.
// applyCursor brings the two together.
bool relative = false;
// The position last given to setCursorPos. Together with the motion gathered since, it makes up
// what cursorPos reports.
int anchorX = 0, anchorY = 0;
int motionX = 0, motionY = 0;
// SDL's text events carry no scancode, so typed characters borrow that of the last key pressed.
uint32_t lastScan = 0;
// Written by the signal handler, hence the type: a volatile sig_atomic_t is what a handler may set
// while the main code reads it.
volatile sig_atomic_t quitSignal = 0;
bool quitPosted = false;

// Events made from one SDL event wait here (a typed character after its key).
Event pending[64];
// A ring: the head is the oldest event and the count says how many follow it, wrapping at 64.
int pendingHead = 0, pendingCount = 0;

// With 64 events waiting the new one is dropped and the older ones stay. With the head at 62 and 3
// waiting, the next goes to (62 + 3) % 64 = slot 1.
void pushPending(const Event& e) {
    if (pendingCount == 64) return;
    pending[(pendingHead + pendingCount) % 64] = e;
    ++pendingCount;
}

// Takes the oldest event first. When the ring is empty, e is left as it was.
bool popPending(Event& e) {
    if (pendingCount == 0) return false;
    e = pending[pendingHead];
    pendingHead = (pendingHead + 1) % 64;
    --pendingCount;
    return true;
}

// Set around the SDL calls that show a box. Their own loop does not look at quitSignal, so the
// handler has to know that it is running.
volatile sig_atomic_t inModalBox = 0;

void onSignal(int) {
    // A modal box has no way back to the main loop: end at once.
    if (inModalBox) std::_Exit(0);
    quitSignal = 1;
}

void installSignals() {
    static bool done = false;
    if (done) return;
    done = true;
    catchQuitSignals(onSignal);
}

// Why the display or the window could not be had, for stderr.
char failure[512] = "";

// Copies the text, because SDL overwrites its error string at the next failure. Text beyond 511
// characters is cut off, and null becomes an empty string.
void keepFailure(const char* text) {
    std::snprintf(failure, sizeof failure, "%s", text ? text : "");
}

// ---- gamepads ----------------------------------------------------------------------

constexpr int padSlots = 8; // more pads than anyone plugs in; the rest are not opened
// Goes in step with padIds: an entry there means something only while the pointer in the same slot
// is not null.
SDL_GameController* pads[padSlots] = {};
int padIds[padSlots] = {};

// Finds a pad by SDL's instance id, or gives -1. The whole array is searched, since a pad pulled
// out leaves a gap before the others.
int padSlot(int id) {
    for (int i = 0; i < padSlots; ++i)
        if (pads[i] && padIds[i] == id) return i;
    return -1;
}

void startPads() {
    // The game controller layer also takes SDL_GAMECONTROLLERCONFIG now; pads
    // already plugged in arrive as added events.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The ids stay behind, which does no harm to the search: padSlot skips slots whose pointer is
// null.
void closePads() {
    for (int i = 0; i < padSlots; ++i) {
        if (pads[i]) SDL_GameControllerClose(pads[i]);
        pads[i] = nullptr;
    }
}

// The seam's button numbers are SDL's for the buttons every pad has.
constexpr bool same(int a, int b) { return a == b; }
// translatePad passes button and axis numbers on unchanged, so a number that drifted from SDL's
// would mix up the controls. These checks stop the build instead.
static_assert(same(PAD_A, SDL_CONTROLLER_BUTTON_A) && same(PAD_GUIDE, SDL_CONTROLLER_BUTTON_GUIDE) &&
              same(PAD_LS, SDL_CONTROLLER_BUTTON_LEFTSTICK) &&
              same(PAD_LB, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) &&
              same(PAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
static_assert(same(PAD_LEFT_X, SDL_CONTROLLER_AXIS_LEFTX) &&
              same(PAD_TRIGGER_R, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) &&
              same(PAD_AXIS_COUNT, SDL_CONTROLLER_AXIS_MAX));
// SDL numbers further buttons, such as paddles, after the D-pad; they give -1 and translatePad
// drops them.
int padButtonOf(int sdlButton) {
    return sdlButton >= SDL_CONTROLLER_BUTTON_A && sdlButton <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT
               ? sdlButton
               : -1;
}

// The player's pad mappings (gamecontrollerdb.txt). SDL takes each new
// mapping in a time that grows with the mappings it holds, and such a file
// may hold tens of thousands: only the lines for joysticks plugged in are
// handed to it, at start-up and as they come.
std::string playerMappings;
struct MappingLine {
    uint8_t guid[16];
    uint32_t at, length;
};
std::vector<MappingLine> mappingLines;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// SDL takes a line of such a file only when its "platform:" field names
// this platform, a comma after it.
bool forThisPlatform(const char* line, size_t length) {
    const std::string_view text(line, length);
    const size_t field = text.find("platform:");
    if (field == std::string_view::npos) return false;
    const size_t from = field + 9;
    const size_t comma = text.find(',', from);
    const char* platform = SDL_GetPlatform();
    return comma != std::string_view::npos && comma - from == std::strlen(platform) &&
           SDL_strncasecmp(line + from, platform, comma - from) == 0;
}

// The lines that begin with a GUID and are for this platform; their number.
int indexPlayerMappings(const char* text, size_t size) {
    playerMappings.assign(text, size);
    mappingLines.clear();
    const char* all = playerMappings.data();
    for (size_t at = 0; at < size;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(all + at, '\n', size - at));
        const size_t end = lineEnd ? (size_t)(lineEnd - all) : size;
        const char* line = all + at;
        const size_t length = end - at;
        MappingLine m{};
        bool ok = length > 33 && line[32] == ',';
        for (int i = 0; ok && i < 16; ++i) {
            const int high = hexDigit(line[2 * i]), low = hexDigit(line[2 * i + 1]);
            ok = high >= 0 && low >= 0;
            m.guid[i] = (uint8_t)(high << 4 | low);
        }
        if (ok && forThisPlatform(line, length)) {
            m.at = (uint32_t)at;
            m.length = (uint32_t)length;
            mappingLines.push_back(m);
        }
        at = end + 1;
    }
    return (int)mappingLines.size();
}

// SDL matches a mapping to a joystick also without the check sum of its
// name (bytes 2 and 3) and without its version (bytes 12 and 13): every such
// line is handed over, and SDL chooses.
int handMappingsFor(const SDL_JoystickGUID& guid) {
    int handed = 0;
    for (const MappingLine& m : mappingLines) {
        bool same = true;
        for (int i = 0; same && i < 16; ++i)
            same = i == 2 || i == 3 || i == 12 || i == 13 || m.guid[i] == guid.data[i];
        if (!same) continue;
        const std::string line = playerMappings.substr(m.at, m.length);
        if (SDL_GameControllerAddMapping(line.c_str()) >= 0) ++handed;
    }
    return handed;
}

// SDL tells of no joystick that a new mapping makes a pad: the game looks
// itself, and such a pad arrives as one plugged in.
void announceNewPads() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i) || padSlot((int)SDL_JoystickGetDeviceInstanceID(i)) >= 0)
            continue;
        SDL_Event added{};
        added.type = SDL_CONTROLLERDEVICEADDED;
        added.cdevice.which = i;
        SDL_PushEvent(&added);
    }
}

void translatePad(const SDL_Event& s, Event& e) {
    e.type = Event::other;
    switch (s.type) {
    case SDL_JOYDEVICEADDED:
        // A joystick plugged in now gets the player's mappings for it.
        if (handMappingsFor(SDL_JoystickGetDeviceGUID(s.jdevice.which)) > 0) announceNewPads();
        return;
    case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* pad = SDL_GameControllerOpen(s.cdevice.which);
        if (!pad) return;
        const int id = (int)SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (padSlot(id) >= 0) {
            // Reported twice (a new mapping for a pad already open).
            SDL_GameControllerClose(pad);
            return;
        }
        int slot = -1;
        for (int i = 0; i < padSlots && slot < 0; ++i)
            if (!pads[i]) slot = i;
        if (slot < 0) {
            SDL_GameControllerClose(pad);
            return;
        }
        pads[slot] = pad;
        padIds[slot] = id;
        e.type = Event::padAdded;
        e.pad = id;
        return;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        const int slot = padSlot((int)s.cdevice.which);
        if (slot < 0) return;
        SDL_GameControllerClose(pads[slot]);
        pads[slot] = nullptr;
        e.type = Event::padRemoved;
        e.pad = (int)s.cdevice.which;
        return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int button = padButtonOf(s.cbutton.button);
        if (button < 0 || padSlot((int)s.cbutton.which) < 0) return;
        e.type = s.type == SDL_CONTROLLERBUTTONDOWN ? Event::padDown : Event::padUp;
        e.pad = (int)s.cbutton.which;
        e.button = button;
        return;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (s.caxis.axis >= PAD_AXIS_COUNT || padSlot((int)s.caxis.which) < 0) return;
        e.type = Event::padAxis;
        e.pad = (int)s.caxis.which;
        e.axis = s.caxis.axis;
        e.value = s.caxis.value;
        return;
    default:
        return;
    }
}

// One driver, by name (nullptr: SDL's choice, which SDL_VIDEODRIVER steers).
bool startVideo(const char* driver) {
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

// The desktop finds the game's entry and icon by one name: the X11 WM_CLASS
// and the Wayland app id, which SDL reads from these variables when the video
// starts. A player's own choice stays.
void nameTheWindowClass() {
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", appId, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId, 0);
}

bool videoFailed = false; // tried once and none started: no use trying again

bool initVideo() {
    if (videoUp) return true;
    if (videoFailed) return false;
    nameTheWindowClass();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "0");
    installSignals();
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named && *named) {
        // The player's own choice, whatever it is.
        videoUp = startVideo(nullptr);
        videoFailed = !videoUp;
        if (videoFailed) keepFailure(SDL_GetError());
        if (videoUp) startPads();
        return videoUp;
    }
    // Left to itself SDL falls back to an off-screen driver: a game nobody
    // can see or end. Only drivers that show a window will do.
    std::string reasons;
    for (const char* const* d = windowDrivers(); *d != nullptr; ++d) {
        const char* driver = *d;
        if (startVideo(driver)) {
            videoUp = true;
            startPads();
            return true;
        }
        if (!reasons.empty()) reasons += "; ";
        reasons += driver;
        reasons += ": ";
        reasons += SDL_GetError();
    }
    keepFailure(reasons.c_str());
    videoFailed = true;
    return false;
}

// Captured while the game says it is being played and the window has the focus.
bool captureWanted = false;

// The one place where cursor visibility and mouse capture are brought in line with what is wanted.
// It runs when the counter, the capture wish, the focus or the window changes, and it reads the
// focus from the window itself rather than from an event.
void applyCursor() {
    if (!window) return;
    SDL_ShowCursor(cursorCounter < 0 ? SDL_DISABLE : SDL_ENABLE);
    bool wantRelative = captureWanted && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
    // Leaves before the motion is cleared, so a showCursor in the middle of play does not swallow
    // a movement.
    if (wantRelative == relative) return;
    // Either way the gathered motion goes: play starts from a clean anchor,
    // and what was moved outside play never reaches the view.
    motionX = motionY = 0;
    // Motion still queued from before the capture would otherwise be added as soon as relative is
    // true, and the view would jump.
    if (wantRelative) SDL_FlushEvent(SDL_MOUSEMOTION);
    // When SDL refuses the capture this stays false, so the next call tries again. Nothing is
    // gathered until it succeeds.
    relative = SDL_SetRelativeMouseMode(wantRelative ? SDL_TRUE : SDL_FALSE) == 0 && wantRelative;
}

void fitWhole(); // the window kept whole on the desktop, below

// Translates one SDL event; returns false when it has no counterpart at all.
bool translate(const SDL_Event& s, Event& e) {
    e = Event{};
    switch (s.type) {
    case SDL_QUIT:
        e.type = Event::quit;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const KeyLookup& k = keyLookup();
        int sc = s.key.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES || k.vk[sc] == 0) {
            // What such a key types (a keysym a tool mapped in for the
            // moment) belongs to no key the game knows.
            if (s.type == SDL_KEYDOWN) lastScan = 0;
            e.type = Event::other;
            return true;
        }
        e.type = s.type == SDL_KEYDOWN ? Event::keyDown : Event::keyUp;
        e.vk = k.vk[sc];
        e.scan = k.scan[sc] & 0x7F;
        e.extended = k.extended[sc];
        e.repeat = s.key.repeat != 0;
        if (s.type == SDL_KEYDOWN) {
            lastScan = e.scan;
            // These keys produce a character of their own on a PC keyboard.
            uint32_t ch = 0;
            if (e.vk == 0x08 || e.vk == 0x09 || e.vk == 0x0D || e.vk == 0x1B) ch = e.vk;
            // Ctrl with a letter types its control character (Ctrl+U is 21).
            if ((s.key.keysym.mod & KMOD_CTRL) && e.vk >= 'A' && e.vk <= 'Z') ch = e.vk - 'A' + 1;
            if (ch) {
                Event c;
                c.type = Event::character;
                c.ch = ch;
                c.scan = e.scan;
                pushPending(c);
            }
        }
        return true;
    }
    case SDL_TEXTINPUT: {
        // Every character the layout typed, whole; the game decides which it
        // takes. A character joins the key that made it (the console key is
        // known by its scan code).
        const char* p = s.text.text;
        bool first = true;
        int n = 0;
        for (; *p != '\0'; p += n) {
            const uint32_t cp = decodeUtf8(p, n);
            if (cp == badUtf8) continue;
            Event c;
            c.type = Event::character;
            c.ch = cp;
            c.scan = lastScan;
            if (first) {
                e = c;
                first = false;
            } else {
                pushPending(c);
            }
        }
        if (first) e.type = Event::other;
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Numbered as games name them: 1 left, 2 right, 3 middle, then the side buttons.
        int button = 0;
        switch (s.button.button) {
        case SDL_BUTTON_LEFT: button = 1; break;
        case SDL_BUTTON_RIGHT: button = 2; break;
        case SDL_BUTTON_MIDDLE: button = 3; break;
        case SDL_BUTTON_X1: button = 4; break;
        case SDL_BUTTON_X2: button = 5; break;
        default: break;
        }
        if (button == 0) { e.type = Event::other; return true; }
        e.type = s.type == SDL_MOUSEBUTTONDOWN ? Event::mouseDown : Event::mouseUp;
        e.button = button;
        return true;
    }
    case SDL_MOUSEWHEEL:
        e.type = Event::wheel;
        e.notches = s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -s.wheel.y : s.wheel.y;
        return true;
    case SDL_MOUSEMOTION:
        if (relative) {
            motionX += s.motion.xrel;
            motionY += s.motion.yrel;
        }
        e.type = Event::mouseMove;
        return true;
    case SDL_WINDOWEVENT:
        switch (s.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            e.type = Event::activate;
            e.active = 0;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            e.type = Event::activate;
            e.active = 1;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            applyCursor();
            e.type = Event::focus;
            e.active = s.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
            return true;
        case SDL_WINDOWEVENT_MOVED:
            // The window manager's frame arrives after the window.
            fitWhole();
            e.type = Event::other;
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.type = Event::size;
            e.width = s.window.data1;
            e.height = s.window.data2;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            e.type = Event::close;
            return true;
        default:
            e.type = Event::other;
            return true;
        }
    case SDL_JOYDEVICEADDED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        translatePad(s, e);
        return true;
    default:
        e.type = Event::other;
        return true;
    }
}

} // namespace

// Gives 0 for both codes when the scancode is out of range or has no row in the table.
void keyCodes(int sdlScancode, uint32_t& vk, uint32_t& scan) {
    vk = scan = 0;
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return;
    vk = keyLookup().vk[sdlScancode];
    scan = keyLookup().scan[sdlScancode];
}

// ---- window ------------------------------------------------------------------------

bool openDisplay() {
    // The first call does the work; later ones return the remembered result.
    return initVideo();
}

// Points to the seam's own buffer, so the text changes with the next failure. It is empty while
// nothing has failed.
const char* displayError() {
    return failure;
}

// Window and pads go first, because SDL_Quit takes down the systems their handles belong to.
void closeDisplay() {
    destroyWindow();
    closePads();
    if (videoUp) SDL_Quit();
    videoUp = false;
}

// Measured against the first display. Also false when there is no display to ask.
bool desktopFits(int width, int height) {
    if (!initVideo()) return false;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    return width > 0 && height > 0 && width <= desktop.w && height <= desktop.h;
}

// The result names the step that failed. Whatever was made before that step stays in window and
// context, where destroyWindow finds it.
WindowStep createWindow(const char* title, int width, int height, int colourBits, bool fullScreen) {
    if (!initVideo()) return WindowStep::window;
    // 16 bits or fewer ask for 5-6-5, with the extra bit for green; anything more asks for 8-8-8.
    // These attributes must be set before the window is created, since SDL picks the window's
    // pixel format from them.
    int bits = colourBits <= 16 ? 5 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colourBits <= 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The compatibility profile keeps the old fixed-function GL calls available.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    // Desktop full screen: the monitor keeps its mode, the game scales its
    // picture to it. The window itself is made desktop-sized and borderless
    // too, so it also covers the screen where no window manager acts on the
    // full-screen request.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    int x = 0, y = 0, w = width, h = height;
    SDL_Rect desktop;
    // If the display's bounds cannot be read, an ordinary window of the asked size is made
    // instead.
    if (fullScreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = desktop.x;
        y = desktop.y;
        w = desktop.w;
        h = desktop.h;
    }
    createdWidth = width;
    createdHeight = height;
    window = SDL_CreateWindow(title, x, y, w, h, flags);
    if (!window) {
        keepFailure(SDL_GetError());
        return WindowStep::window;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        const char* err = SDL_GetError();
        keepFailure(err);
        // SDL has no error codes, so the wording decides: a message about a "visual" means that no
        // suitable pixel format was found.
        return (err && std::strstr(err, "visual")) ? WindowStep::pixelFormat : WindowStep::renderContext;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        keepFailure(SDL_GetError());
        return WindowStep::makeCurrent;
    }
    // Small enough for any desktop, large enough that the picture stays one.
    SDL_SetWindowMinimumSize(window, 160, 120);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    // Without this SDL sends no text events, and translate would have just the control characters
    // to report.
    SDL_StartTextInput();
    // Calls made before the window existed returned without effect; what they asked for is applied
    // now.
    applyCursor();
    return WindowStep::ok;
}

void setWindowIcon(const std::vector<IconPicture>& pictures) {
    if (!window || pictures.empty()) return;
    const IconPicture* one = &pictures[0];
    for (const IconPicture& p : pictures)
        if (std::abs(p.size - 64) < std::abs(one->size - 64)) one = &p;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceFrom((void*)one->argb.data(), one->size, one->size, 32, one->size * 4,
                                 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    // Where SDL sets one picture only, the system's side gives the desktop every size.
    setEverySize(window, pictures);
}

// Undoes what createWindow did for full screen. Full screen is left first, so that the border and
// the size apply to an ordinary window.
void leaveFullScreen() {
    if (!window) return;
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, createdWidth, createdHeight);
}

// Both sizes are 0 when this fails, so a caller need not prepare them.
bool desktopSize(int& width, int& height) {
    width = height = 0;
    if (!initVideo()) return false;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    width = desktop.w;
    height = desktop.h;
    return width > 0 && height > 0;
}

// Keeps SDL's order, which is largest first. The capacity counts different sizes, not the modes
// looked through, and an error from SDL gives a negative count, so the loop does not run.
int displayModes(ModeSize* out, int capacity) {
    if (!initVideo()) return 0;
    int n = 0;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count && n < capacity; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        // One entry per size: the display lists each at every refresh rate.
        bool seen = false;
        for (int k = 0; k < n && !seen; ++k)
            seen = out[k].width == m.w && out[k].height == m.h;
        if (!seen) out[n++] = ModeSize{m.w, m.h};
    }
    return n;
}

bool usableArea(int& x, int& y, int& width, int& height) {
    x = y = width = height = 0;
    if (!initVideo()) return false;
    SDL_Rect r;
    // Where the area without panels is not known, the whole display is taken.
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return false;
    x = r.x;
    y = r.y;
    width = r.w;
    height = r.h;
    return width > 0 && height > 0;
}

// No window, or a system that cannot tell, counts as no frame at all.
void frameBorders(int& top, int& left, int& bottom, int& right) {
    top = left = bottom = right = 0;
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
}

// Takes the values as they are; the fitting is done by the function of the same name outside this
// namespace.
void placeWindow(int x, int y, int width, int height) {
    if (!window) return;
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x, y);
}

namespace {

// The window being kept whole: the size asked for, the size last given, and
// until when the window manager may still be settling its frame.
int wholeWidth = 0, wholeHeight = 0;
// Compared with the window's real size to tell the player's resizing from the program's own.
int givenWidth = 0, givenHeight = 0;
// In the nanoseconds of counterValue; past this moment fitWhole stops adjusting.
int64_t wholeUntil = 0;

// Called once by keepWindowWhole and again on each move event. Setting wholeWidth to 0 ends the
// watch: when the time is up, or when the player has resized the window. Full screen and maximized
// merely skip this round.
void fitWhole() {
    if (!window || wholeWidth <= 0 || counterValue() > wholeUntil) {
        wholeWidth = 0;
        return;
    }
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // The player's own size is left alone.
    if (w != givenWidth || h != givenHeight) {
        wholeWidth = 0;
        return;
    }
    ScreenRect usable;
    if (!usableArea(usable.x, usable.y, usable.width, usable.height)) return;
    FrameBorders frame;
    frameBorders(frame.top, frame.left, frame.bottom, frame.right);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // Fits the size first asked for, not the present one, so repeated rounds do not shrink it step
    // by step. For 1920 x 1080 on a desktop of that size with a 30-pixel title bar, the room is
    // 1920 x 1050 and the window becomes 1866 x 1050 at (0, 30).
    const WindowPlacement p =
        ::placeWindow(VideoMode{wholeWidth, wholeHeight}, usable, frame, x, y);
    // Acts when something differs and not otherwise: placing the window causes another move event,
    // which leads back here.
    if (p.moved || p.size.width != w || p.size.height != h) {
        // Noted before the window is placed, so the next round takes the new size for the
        // program's own.
        givenWidth = p.size.width;
        givenHeight = p.size.height;
        placeWindow(p.x, p.y, p.size.width, p.size.height);
    }
}

} // namespace

// Starts from the size the window really has, which may differ from the one asked for. The first
// fit is made at once, and move events repeat it for the next 3 seconds.
void keepWindowWhole(int width, int height) {
    if (!window) return;
    wholeWidth = width;
    wholeHeight = height;
    SDL_GetWindowSize(window, &givenWidth, &givenHeight);
    wholeUntil = counterValue() + 3 * counterFrequency();
    fitWhole();
}

bool isFullScreen() {
    // The desktop kind of full screen includes this bit, so both kinds are recognised.
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The pointer is released while the window still exists, and the context goes before its window.
// What the game asked for about cursor and capture is kept, so the next window takes it over.
void destroyWindow() {
    if (relative) SDL_SetRelativeMouseMode(SDL_FALSE);
    relative = false;
    motionX = motionY = 0;
    if (context) SDL_GL_DeleteContext(context);
    context = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
}

bool hasWindow() { return window != nullptr; }

void windowSize(int& width, int& height) {
    width = height = 0;
    // The size of the GL surface in pixels, which is what the picture is drawn to; 0 x 0 without a
    // window.
    if (window) SDL_GL_GetDrawableSize(window, &width, &height);
}

void swapBuffers() {
    if (window) SDL_GL_SwapWindow(window);
}

// False also when the driver refuses the interval, so the caller can try another.
bool setSwapInterval(int interval) { return window && SDL_GL_SetSwapInterval(interval) == 0; }

void* glProcAddress(const char* name) { return videoUp ? SDL_GL_GetProcAddress(name) : nullptr; }

// ---- message boxes ---------------------------------------------------------------------

void messageBox(const char* text, const char* title, BoxIcon icon, const char* detail) {
    // Goes to stderr before a box is tried, so the message is on record even if no box can be
    // shown. The detail appears here alone.
    if (detail && *detail)
        std::fprintf(stderr, "%s: %s (%s)\n", title, text, detail);
    else
        std::fprintf(stderr, "%s: %s\n", title, text);
    // Without a display there is nothing to show a box on.
    if (!initVideo()) return;
    Uint32 flags = icon == BoxIcon::information ? SDL_MESSAGEBOX_INFORMATION
                   : icon == BoxIcon::stop      ? SDL_MESSAGEBOX_ERROR
                                                : SDL_MESSAGEBOX_WARNING;
    installSignals();
    // From here a SIGTERM or Ctrl+C ends the program at once.
    inModalBox = 1;
    int failed = SDL_ShowSimpleMessageBox(flags, title, text, nullptr);
    inModalBox = 0;
    if (failed != 0)
        std::fprintf(stderr, "%s: the box could not be shown (%s)\n", title, SDL_GetError());
}

bool askYesNo(const char* text, const char* title, bool withoutBox) {
    std::fprintf(stderr, "%s: %s [Yes/No]\n", title, text);
    // Escape answers No and Return answers Yes; the numbers are what comes back in chosen.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_WARNING;
    data.title = title;
    data.message = text;
    data.numbuttons = 2;
    data.buttons = buttons;
    int chosen = 0; // a box closed without a button: No, as Escape
    // Stays -1 if there is no display, so that case takes the same way as a box that failed.
    int failed = -1;
    if (initVideo()) {
        installSignals();
        inModalBox = 1;
        failed = SDL_ShowMessageBox(&data, &chosen);
        inModalBox = 0;
    }
    if (failed != 0) {
        // An unanswerable question must not decide for the player: take the
        // answer the caller called safe.
        std::fprintf(stderr, "%s: the question could not be shown (%s); taking %s\n", title,
                     videoUp ? SDL_GetError() : "no display", withoutBox ? "Yes" : "No");
        return withoutBox;
    }
    std::fprintf(stderr, "%s: answered %s\n", title, chosen == 1 ? "Yes" : "No");
    // Any value other than 1 is No, including the -1 SDL gives for a box closed without a button.
    return chosen == 1;
}

// ---- events -------------------------------------------------------------------------------

bool pollEvent(Event& event) {
    // Done here too, so that signals also reach a program running without a display.
    installSignals();
    // A request to quit goes ahead of everything queued. Several requests before one poll become a
    // single event.
    if (quitSignal || quitPosted) {
        quitSignal = 0;
        quitPosted = false;
        event = Event{};
        event.type = Event::quit;
        return true;
    }
    // Before SDL's queue, so a character comes directly after the key that made it.
    if (popPending(event)) return true;
    if (!videoUp) return false;
    SDL_Event s;
    if (!SDL_PollEvent(&s)) return false;
    // The result is not needed: an event without a counterpart comes out as "other", and true here
    // means that there may be more to fetch.
    translate(s, event);
    return true;
}

void waitEvent() {
    // Does not wait when pollEvent already has something to give, or when there is no video to
    // wait for. The wait below passes null, so the event that ends it stays in the queue.
    if (quitSignal || quitPosted || pendingCount > 0 || !videoUp) return;
    // Short waits so a signal is noticed without an X event.
    while (!quitSignal && SDL_WaitEventTimeout(nullptr, 100) == 0) {
    }
}

void postQuit() { quitPosted = true; }

// For long work that must notice a wish to quit without handling events. The flags are read but
// not cleared, so pollEvent still delivers the quit.
bool quitPending() {
    if (quitSignal || quitPosted) return true;
    if (!videoUp) return false;
    // Looked at, not taken: the events stay queued for pollEvent.
    SDL_PumpEvents();
    // Null with a count of 0 asks merely whether such an event is there.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    SDL_Event events[16];
    int n = SDL_PeepEvents(events, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

// ---- gamepads -------------------------------------------------------------------------------

int addPadMappings(const char* text, size_t size) {
    if (!videoUp || text == nullptr || size == 0 || size > (size_t)INT32_MAX) return -1;
    const int taken = indexPlayerMappings(text, size);
    int handed = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        handed += handMappingsFor(SDL_JoystickGetDeviceGUID(i));
    if (handed > 0) announceNewPads();
    return taken;
}

int padCount() {
    int n = 0;
    for (SDL_GameController* pad : pads)
        n += pad != nullptr;
    return n;
}

// An id that is not in a slot and a pad without a name both give an empty string, so the result is
// not null.
const char* padName(int pad) {
    const int slot = padSlot(pad);
    const char* name = slot >= 0 ? SDL_GameControllerName(pads[slot]) : nullptr;
    return name ? name : "";
}

// Both motors run at 0xC000 of 0xFFFF, about three quarters. A pad that cannot rumble does not
// stop the others; the result is true if at least one took it.
bool rumblePads(int milliseconds) {
    bool any = false;
    for (SDL_GameController* pad : pads)
        if (pad && SDL_GameControllerRumble(pad, 0xC000, 0xC000, (Uint32)milliseconds) == 0)
            any = true;
    return any;
}

// ---- cursor -----------------------------------------------------------------------------------

int showCursor(bool show) {
    // The new count is returned so that a caller can tell how many calls are outstanding: from 0,
    // two hides give -2, and one show then gives -1, still hidden.
    cursorCounter += show ? 1 : -1;
    applyCursor();
    return cursorCounter;
}

void setPointerCaptured(bool captured) {
    if (captured == captureWanted) return;
    captureWanted = captured;
    // Without the focus the wish is just remembered, and the focus event applies it later.
    applyCursor();
}


// A reckoned position, not the real pointer's: with the anchor at (320, 240) and a motion of (5,
// -3) it is (325, 237).
void cursorPos(int& x, int& y) {
    x = anchorX + motionX;
    y = anchorY + motionY;
}

// Does not move the pointer on the screen. It sets a new anchor and drops the gathered motion, so
// the next cursorPos shows just what was moved since.
void setCursorPos(int x, int y) {
    anchorX = x;
    anchorY = y;
    motionX = motionY = 0;
}

void windowOrigin(int& x, int& y) {
    x = y = 0;
    if (window) SDL_GetWindowPosition(window, &x, &y);
}

// ---- images --------------------------------------------------------------------------------------

bool readBMP(const char* path, int& width, int& height, std::vector<unsigned char>& rgb) {
    if (!path) return false;
    SDL_Surface* loaded = SDL_LoadBMP(path);
    if (!loaded) return false;
    // Whatever the file's depth or palette, the result has three bytes per pixel in the order red,
    // green, blue.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!conv) return false;
    // The caller's values are first touched here, after loading and converting have succeeded; on
    // failure they stay as they were.
    width = conv->w;
    height = conv->h;
    // The rows are packed without gaps, whereas SDL may pad its own: 5 pixels take 15 bytes here
    // but can take 16 there. That is why the rows are copied singly, by pitch on one side and by
    // width on the other.
    rgb.assign((size_t)width * height * 3, 0);
    SDL_LockSurface(conv);
    const unsigned char* px = (const unsigned char*)conv->pixels;
    for (int row = 0; row < height; ++row) {
        // Bottom row first, as GL wants it.
        const unsigned char* src = px + (size_t)(height - 1 - row) * conv->pitch;
        std::memcpy(&rgb[(size_t)row * width * 3], src, (size_t)width * 3);
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return true;
}

} // namespace platform
