// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The platform seam: everything the game needs from the operating system,
// window system and GL context layer. The SDL2 implementation lives in
// Platform.cpp; nothing else in the program includes SDL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// ---- clock -----------------------------------------------------------------
int64_t counterFrequency(); // ticks per second of the high-resolution counter
int64_t counterValue();     // monotonic

struct LocalTime {
    int year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
LocalTime localTime();

// ---- window and GL context -------------------------------------------------
// Failure points of window creation, in the order they can happen.
enum class WindowStep {
    ok,
    modeSwitch,     // the full-screen display mode was refused
    window,         // the window could not be created
    deviceContext,  // no drawable
    pixelFormat,    // no visual matching the requested buffers
    setPixelFormat, // the visual could not be applied
    renderContext,  // no GL context
    makeCurrent     // the context could not be made current
};

// Starts the video layer on a driver that shows windows: the one named in
// SDL_VIDEODRIVER, otherwise x11 or wayland, never an off-screen one. False
// when none can start; displayError() then says why.
bool openDisplay();
// The reason of the last failed window step (SDL's own words).
const char* displayError();
// Tears the window down and closes the video layer, so the desktop is left as
// it was. Safe to call more than once; every way out of the game calls it.
void closeDisplay();

// True when the desktop can show width x height full screen. Full screen
// covers the desktop at its own mode and the picture is scaled to it, so any
// size up to the desktop's fits; a larger one is not offered.
bool desktopFits(int width, int height);
// Creates the window at (0, 0) with a double-buffered GL 1.x compatibility
// context with a 16-bit depth buffer; shows it and gives it the focus. Full
// screen covers the desktop without changing the monitor's mode. The window
// can be resized and maximised; the picture follows it (the canvas).
WindowStep createWindow(const char* title, int width, int height, int colourBits, bool fullScreen);
// One picture of the window's icon: size x size pixels, 0xAARRGGBB, top row first.
struct IconPicture {
    int size = 0;
    std::vector<uint32_t> argb;
};
// Gives the window its icon in every size handed over (on X11 all of them in
// _NET_WM_ICON, so the desktop picks the one it draws; elsewhere the one
// nearest 64 pixels where the driver takes one at all).
void setWindowIcon(const std::vector<IconPicture>& pictures);
// Turns a full-screen window back into a window of its created size.
void leaveFullScreen();

// ---- the desktop and where the window sits on it ------------------------------
struct ModeSize {
    int width = 0, height = 0;
};
// The desktop's own size on display 0; false when it cannot be had.
bool desktopSize(int& width, int& height);
// The sizes of display 0's modes, largest first, each size once; how many.
int displayModes(ModeSize* out, int capacity);
// The part of display 0 that windows may cover (without panels and docks).
bool usableArea(int& x, int& y, int& width, int& height);
// What the window manager draws around the window: top, left, bottom, right.
// All 0 without a window manager, or before it has said.
void frameBorders(int& top, int& left, int& bottom, int& right);
// Moves the window's client area to (x, y) and gives it this size.
void placeWindow(int x, int y, int width, int height);
// A window of width x height that is not whole on the usable desktop, the
// window manager's frame included, becomes the largest of its aspect that
// is, in the usable area's corner. Done now and again while the window
// manager puts its frame around the new window (its first seconds), unless
// the player has resized it meanwhile.
void keepWindowWhole(int width, int height);
// True while the window is full screen, the game's own or the window manager's.
bool isFullScreen();
void destroyWindow();
bool hasWindow();
// Size of the window's drawable in pixels (the desktop's in full screen).
void windowSize(int& width, int& height);
void swapBuffers();
bool setSwapInterval(int interval); // false when the driver refuses
void* glProcAddress(const char* name);
// A GL call by name, as the pointer type it has; null when the driver has none.
template <class F> void loadGLCall(F& call, const char* name) {
    call = reinterpret_cast<F>(glProcAddress(name));
}

// ---- message boxes (also echoed to stderr; there may be no display) --------
enum class BoxIcon { exclamation, stop, information };
// detail goes to stderr only, after the text.
void messageBox(const char* text, const char* title, BoxIcon icon, const char* detail = nullptr);
// True on Yes. When no box can be shown (no display, no fonts for it) the
// answer is withoutBox, said on stderr.
bool askYesNo(const char* text, const char* title, bool withoutBox);

// ---- events ------------------------------------------------------------------
// The gamepad's buttons, as the seam reports them (the triggers arrive as axes).
enum PadButton : int {
    PAD_A,
    PAD_B,
    PAD_X,
    PAD_Y,
    PAD_BACK,
    PAD_GUIDE,
    PAD_START,
    PAD_LS, // stick buttons
    PAD_RS,
    PAD_LB, // bumpers
    PAD_RB,
    PAD_UP, // D-pad
    PAD_DOWN,
    PAD_LEFT,
    PAD_RIGHT,
    PAD_LT, // the triggers, when the input state makes buttons of them
    PAD_RT,
    PAD_BUTTON_COUNT
};
// The gamepad's axes: sticks -32768 ... 32767 (y down positive), triggers 0 ... 32767.
enum PadAxis : int { PAD_LEFT_X, PAD_LEFT_Y, PAD_RIGHT_X, PAD_RIGHT_Y, PAD_TRIGGER_L, PAD_TRIGGER_R, PAD_AXIS_COUNT };

// Plain event records in the shape of the window messages the game handles.
struct Event {
    enum Type {
        none,
        keyDown,     // vk, scan, extended, repeat
        keyUp,       // vk, scan, extended
        character,   // ch (a Unicode code point), scan of the key that made it (0: none)
        mouseDown,   // button 1 left, 2 right, 3 middle, 4 and 5 the side buttons
        mouseUp,     // button
        mouseMove,   // motion only; the pointer functions below carry it
        wheel,       // notches turned, positive away from the user
        activate,    // active: 0 while minimised
        focus,       // active: 1 the window got the keyboard focus, 0 it lost it
        size,        // width, height of the client area
        close,       // the user asked the window to close
        quit,        // the process was asked to end (SIGTERM, SIGINT)
        padAdded,    // pad: a gamepad was connected (or was there at start)
        padRemoved,  // pad
        padDown,     // pad, button (PadButton)
        padUp,       // pad, button
        padAxis,     // pad, axis (PadAxis), value
        other        // anything else; the default handling ignores it
    };
    Type type = none;
    uint32_t vk = 0;
    uint32_t scan = 0;
    uint32_t ch = 0;
    int active = 1;
    int width = 0;
    int height = 0;
    int notches = 0;  // wheel
    int button = 1;   // mouse or pad button
    bool extended = false; // the key is one of the extended set (the keypad's Enter, arrows...)
    bool repeat = false;   // a key-down of the keyboard's own repeat
    int pad = -1;     // which gamepad: an id that stays the same while it is connected
    int axis = 0;
    int value = 0;
};

// Takes at most one waiting event. Returns false when none is waiting.
bool pollEvent(Event& event);
// Blocks until an event is waiting (it stays queued for pollEvent).
void waitEvent();
// Puts a quit event into the queue (the window procedure's answer to close).
void postQuit();
// True when the game has been asked to end (a signal, the close button, postQuit)
// and the quit has not been taken by pollEvent yet. For loops that run without
// pumping events, such as the console's stop.
bool quitPending();

// Windows virtual-key and PC set-1 scan code of an SDL scancode; 0, 0 when the
// key has none. Exposed for the tests.
void keyCodes(int sdlScancode, uint32_t& vk, uint32_t& scan);

// ---- gamepads -------------------------------------------------------------------
// Adds game controller mappings (SDL's gamecontrollerdb.txt lines) from text;
// pads already connected that they describe are reported as added. Returns the
// number of mappings taken, -1 when the text was not understood. Mappings in
// SDL_GAMECONTROLLERCONFIG are taken when the display opens.
int addPadMappings(const char* text, size_t size);
// Connected pads the game reads.
int padCount();
// The name the pad gives itself ("" for no such pad).
const char* padName(int pad);
// A short rumble on every pad that can; false when none can.
bool rumblePads(int milliseconds);

// ---- cursor and pointer --------------------------------------------------------
// Display counter as in the classic API: the cursor shows while it is >= 0.
int showCursor(bool show);
// Whether the game is being played (mouse look reads the pointer). Only then,
// and while the window has the focus, is the pointer held by the window in
// relative mode; otherwise it is the player's to move anywhere. Called every
// frame; a change starts from a clean anchor.
void setPointerCaptured(bool captured);
// The pointer of mouse look, in screen pixels: the last warp point plus the
// motion gathered while captured. Warping moves only this point, never the
// player's pointer, and clears the motion, so none is counted twice; motion
// made outside play never reaches it.
void cursorPos(int& x, int& y);
void setCursorPos(int x, int y);
// Screen position of the window's client area.
void windowOrigin(int& x, int& y);

// ---- process -------------------------------------------------------------------
// Replaces this process by a new start of its executable, with the same
// arguments, PID and working directory. Returns only when that failed.
bool restartProgram();
// The folder of the running executable, without a final slash ("" if unknown).
std::string executableFolder();

// ---- images ----------------------------------------------------------------------
// Reads any BMP the platform reader understands into 24-bit RGB, bottom row first.
bool readBMP(const char* path, int& width, int& height, std::vector<unsigned char>& rgb);

} // namespace platform
