#pragma once
#include <cstddef>
#include <cstdint>

#include "core/PlayInput.h"

// One event of the keyboard or a pad, as the owner the router chose for it
// when it came (app/InputRouter.h) takes it: the console, or the page shown.
struct InputEvent {
    enum Kind : uint8_t { none, key, character, padButton };
    Kind kind = none;
    bool extended = false; // key: one of the extended set (the keypad's Enter, ...)
    bool repeat = false;   // key: the keyboard's own repeat
    uint32_t vk = 0;       // key: Windows virtual-key code
    uint32_t scan = 0;     // key, character: the key's scan code
    uint32_t ch = 0;       // key: the character it typed (0 none); character: its code point
    int button = 0;        // padButton: platform::PadButton

    // The key code a text field takes it as: a character of its own has no
    // key the game knows, so it comes as VK_PACKET.
    uint32_t keyCode() const;
};

// One owner's events in the order they came, in a fixed ring. A character
// joins the key event just before it when that key typed it (same scan
// code), so its owner takes the two as one; any other character (a second
// one of the same key, text with no key the game knows) stays an event of
// its own, a control character then being dropped: without its key there is
// nothing to type.
class InputEvents {
  public:
    static constexpr int capacity = 256;

    // A full ring lets its oldest event go: the newest are what the player
    // typed last.
    void push(const InputEvent& e);
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    const InputEvent& front() const { return ring_[head_]; }
    // The i-th from the front, 0 <= i < size().
    const InputEvent& at(int i) const { return ring_[(head_ + i) % capacity]; }
    void pop();
    void clear();

  private:
    InputEvent ring_[capacity];
    int head_ = 0;
    int count_ = 0;
};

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
    // are not presses) or up. The router hands it only what play owns.
    void press(int key);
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
    // Sticks and triggers. Returns the D-pad button (platform::PAD_UP ...)
    // the left stick stands for when it has just been pushed into a
    // direction, for the menus; else -1.
    int padAxis(int pad, int axis, int value);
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
        int menuDirection = -1;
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
