#pragma once
#include <cstddef>
#include <cstdint>

#include "core/PlayInput.h"

// Ring of key events filled by the window procedure and read by the console
// and the menus. Readers step back by decrementing readIndex (-1 is the
// position before slot 0) and may peek at the slot after readIndex. A
// character is a Unicode code point; whoever takes it writes it as UTF-8.
struct KeyQueue {
    uint32_t chars[256] = {};
    uint32_t vkCodes[256] = {};
    uint32_t scanCodes[256] = {};
    int readIndex = 0;
    int writeIndex = 0;
    int emptyFlag = 0;

    void push(uint32_t ch, uint32_t vk, uint32_t scan);
    // The character joins the key event just stored when it came from that
    // key; otherwise (a second character of one key, text without a key of
    // its own) it is an event of its own with the key code VK_PACKET.
    void setChar(uint32_t ch, uint32_t scan);
    uint32_t next();
    bool empty() const { return readIndex == writeIndex; }
    // Slot after readIndex, wrapping.
    int peekSlot() const { return (readIndex + 1) & 255; }
    void reset();
};

extern KeyQueue keyQueue;
extern unsigned char keyDown[256];  // indexed by virtual-key code, 1 while held
extern uint32_t charByScan[128];    // last character of each scan code
extern unsigned char mouseButtonDown; // the left button, as it is now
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
    VK_F12 = 0x7B,    // screenshot by default
    VK_PACKET = 0xE7, // a character that came without a key of its own
    VK_OEM_3 = 0xC0   // backquote / tilde
};

// What the player's devices did between two frames, fed by the window
// procedure through the bindings and taken once per frame as the frame's
// PlayInput. Keys are the bindable ones of core/Actions.h.
class InputFeed {
  public:
    static constexpr int maxPads = 8;
    static constexpr int lineSlots = 16; // bound console lines waiting for the frame
    static constexpr size_t lineBytes = 4 * 100 + 1; // a console line as UTF-8
    // Radial dead zones of the sticks, as a share of full tilt.
    static constexpr float moveDeadZone = 0.24f;
    static constexpr float lookDeadZone = 0.27f;
    // A trigger is a button from half way down until it is back under 30 %.
    static constexpr int triggerPress = 16384;
    static constexpr int triggerRelease = 9830;
    // The left stick steps through a menu past half way; back under 30 % it may step again.
    static constexpr int menuStickPress = 16384;
    static constexpr int menuStickRelease = 9830;

    // A key, mouse button or pad button went down (the keyboard's own repeats
    // are not presses) or up. While the console or a text field has the
    // keyboard, keys that type do nothing here.
    void press(int key, bool textHasKeyboard);
    void release(int key);
    // Each notch is a press and a release of its wheel key.
    void wheel(int notches);
    // A press of an action with no key of its own behind it: Escape's pause,
    // the pause when the window loses the focus or a pad is lost.
    void pressAction(int action);

    void padAdded(int pad);
    // Its buttons are let go and its sticks centred; the game pauses.
    void padRemoved(int pad);
    // While the Controls page waits for a key, a button that goes down is
    // taken for it instead.
    void padButton(int pad, int button, bool down);
    // Sticks and triggers. Returns the arrow key (VK_UP ...) when the left
    // stick has just been pushed into a direction, for the menus; else 0.
    uint32_t padAxis(int pad, int axis, int value);
    int padsConnected() const;
    // Pad buttons held now stay out of play until they are let go: the A that
    // chose "Continue" must not jump as the game goes on.
    void holdOverPadButtons();
    // Lets go of every key and button (the window lost the focus).
    void releaseAll();

    // The Controls page waits for the next key, button, notch or pad button.
    enum class Capture { none, waiting, key, cleared, cancelled };
    void beginCapture();
    bool capturing() const { return capture_ == Capture::waiting; }
    void capture(int key); // KEY_NONE: not a key that can be bound; still waiting
    void cancelCapture();
    void clearCapture();
    // What the wait ended in (once); key is set for Capture::key.
    Capture takeCapture(int& key);

    // Once per frame: the actions held and pressed, the pointer's motion and
    // the sticks; the counts start again.
    void takeFrame(PlayInput& out, int lookX, int lookY);
    // The console lines of keys pressed since the last frame, in order.
    bool takeLine(char* out, size_t size);
    bool held(int key) const;
    void reset();

  private:
    struct Pad {
        int id = -1; // -1: free slot
        uint32_t buttons = 0;    // bit per platform::PadButton
        uint32_t heldOver = 0;   // pressed before play went on; out until let go
        int axes[6] = {};
        uint32_t menuDirection = 0;
    };
    unsigned char keyHeld_[KEY_COUNT] = {};
    uint8_t presses_[ACTION_COUNT] = {};
    Pad pads_[maxPads];
    char lines_[lineSlots][lineBytes] = {};
    int lineHead_ = 0;
    int lineCount_ = 0;
    Capture capture_ = Capture::none;
    int capturedKey_ = 0;

    void trigger(int key);
    Pad* padOf(int id);
};

extern InputFeed inputFeed;
