/*
 * Turns keyboard, wheel and pad events into queues of typed events for their owners and into one
 * PlayInput per frame for play. A press goes through the bindings and either raises an action's
 * count or queues a console line. Held keys and stick positions persist between frames, while
 * takeFrame empties the counts and takeLine drains the lines, so a frame needs both. A pad must
 * get a slot through padAdded before its buttons and axes count.
 */
#include "core/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/Bindings.h"
#include "core/platform/Platform.h"

uint32_t InputEvent::keyCode() const {
    if (kind == key) return vk;
    return kind == character ? (uint32_t)VK_PACKET : 0u;
}

void InputEvents::push(const InputEvent& e) {
    if (e.kind == InputEvent::character) {
        // Scan code 0 is no key at all: such text never joins a key event.
        if (count_ > 0 && e.scan != 0) {
            InputEvent& last = ring_[(head_ + count_ - 1) % capacity];
            // The test for ch == 0 keeps a second character from overwriting the first: a key with
            // scan 30, then "a" and "b" with scan 30, leaves the key carrying "a" and a separate
            // event for "b". Once the key has been popped, its character can no longer join it.
            if (last.kind == InputEvent::key && last.ch == 0 && last.scan == e.scan) {
                last.ch = e.ch;
                return;
            }
        }
        // Control characters are their keys' own (Enter, Ctrl+U): without the
        // key there is nothing to type.
        if (e.ch < 0x20 || e.ch == 0x7F) return;
    }
    if (count_ == capacity) pop();
    ring_[(head_ + count_) % capacity] = e;
    ++count_;
}

void InputEvents::pop() {
    if (count_ == 0) return;
    head_ = (head_ + 1) % capacity;
    --count_;
}

void InputEvents::clear() {
    head_ = 0;
    count_ = 0;
}

// ---- the frame's input -------------------------------------------------------

PlayInput playInput;
InputFeed inputFeed;

namespace {

// Stick position in shares of full tilt, with a radial dead zone: nothing
// inside it, then from 0 at its edge up to 1 at full tilt, direction kept.
void deadZone(int rawX, int rawY, float zone, float& x, float& y) {
    x = y = 0.0f;
    const float fx = std::clamp((float)rawX / 32767.0f, -1.0f, 1.0f);
    const float fy = std::clamp((float)rawY / 32767.0f, -1.0f, 1.0f);
    const float m = std::sqrt(fx * fx + fy * fy);
    if (m <= zone) return;
    // The length is rescaled, then divided by m to keep the direction. With zone 0.24 and x alone
    // at 0.62, (0.62 - 0.24) / 0.76 gives 0.5, so x becomes 0.5. A corner can have m near 1.41,
    // hence the cap at 1.
    const float scale = std::min(1.0f, (m - zone) / (1.0f - zone)) / m;
    x = fx * scale;
    y = fy * scale;
}

// Several pads act as one: their sticks add up, within the unit circle.
void addWithin(float& x, float& y, float dx, float dy) {
    x += dx;
    y += dy;
    const float m = std::sqrt(x * x + y * y);
    if (m > 1.0f) {
        x /= m;
        y /= m;
    }
}

} // namespace

// An action wins over a console line. Held state is left alone here, so a wheel notch, which gets
// no release, can't leave its key stuck down.
void InputFeed::trigger(int key) {
    const int action = bindings.actionOf(key);
    if (action >= 0) {
        pressAction(action);
        return;
    }
    const char* line = bindings.lineOf(key);
    if (line == nullptr || lineCount_ == lineSlots) return; // a flood of presses drops the rest
    std::snprintf(lines_[(lineHead_ + lineCount_) % lineSlots], lineBytes, "%s", line);
    ++lineCount_;
}

void InputFeed::press(int key) {
    if (key <= KEY_NONE || key >= KEY_COUNT) return;
    keyHeld_[key] = 1;
    trigger(key);
}

// The press already counted stays, so a tap that begins and ends between two frames still reaches
// play.
void InputFeed::release(int key) {
    if (key > KEY_NONE && key < KEY_COUNT) keyHeld_[key] = 0;
}

void InputFeed::wheel(int notches) {
    const int key = keyOfWheel(notches);
    if (key == KEY_NONE) return;
    // A fast spin is many notches; a handful of presses is all a frame needs.
    for (int i = 0; i < std::min(std::abs(notches), 8); ++i)
        trigger(key);
}

void InputFeed::pressAction(int action) {
    // Stops at 255, since wrapping to 0 would lose the presses.
    if (action >= 0 && action < ACTION_COUNT && presses_[action] < 255) ++presses_[action];
}

InputFeed::Pad* InputFeed::padOf(int id) {
    for (Pad& p : pads_)
        if (p.id == id) return &p;
    return nullptr;
}

void InputFeed::padAdded(int pad) {
    // A negative id marks a free slot, so it can't name a pad. With all slots taken, a further pad
    // is ignored.
    if (pad < 0 || padOf(pad)) return;
    for (Pad& p : pads_)
        if (p.id < 0) {
            p = Pad{};
            p.id = pad;
            return;
        }
}

void InputFeed::padRemoved(int pad) {
    Pad* p = pad >= 0 ? padOf(pad) : nullptr;
    if (!p) return;
    *p = Pad{};
    pressAction(ACTION_PAUSE);
}

void InputFeed::padButton(int pad, int button, bool down) {
    Pad* p = padOf(pad);
    if (!p || button < 0 || button >= platform::PAD_BUTTON_COUNT) return;
    const uint32_t bit = 1u << button;
    if (!down) {
        p->buttons &= ~bit;
        // Letting go ends the hold-over, so the next press counts in play again.
        p->heldOver &= ~bit;
        return;
    }
    if (p->buttons & bit) return;
    p->buttons |= bit;
    if (capture_ == Capture::waiting) {
        // The Controls page's wait takes it; it acts only when pressed again.
        p->heldOver |= bit;
        capture(keyOfPadButton(button));
        return;
    }
    trigger(keyOfPadButton(button));
}

int InputFeed::padAxis(int pad, int axis, int value) {
    Pad* p = padOf(pad);
    if (!p || axis < 0 || axis >= platform::PAD_AXIS_COUNT) return -1;
    p->axes[axis] = value;
    using namespace platform;
    if (axis == PAD_TRIGGER_L || axis == PAD_TRIGGER_R) {
        const int button = axis == PAD_TRIGGER_L ? PAD_LT : PAD_RT;
        const bool down = (p->buttons >> button) & 1u;
        // Between the two limits the trigger keeps its state: 17000 presses it, 12000 leaves it
        // down, 9829 lets it go.
        if (!down && value >= triggerPress) padButton(pad, button, true);
        if (down && value < triggerRelease) padButton(pad, button, false);
        return -1;
    }
    if (axis != PAD_LEFT_X && axis != PAD_LEFT_Y) return -1;
    const int x = p->axes[PAD_LEFT_X], y = p->axes[PAD_LEFT_Y];
    const int ax = std::abs(x), ay = std::abs(y);
    if (std::max(ax, ay) < menuStickRelease) {
        p->menuDirection = -1;
        return -1;
    }
    if (std::max(ax, ay) < menuStickPress) return -1;
    // The longer axis decides, and a tie goes to up or down. Rolling from (20000, -18000) to
    // (18000, -20000) gives right, then up, without passing the centre.
    const int direction = ax > ay ? (x > 0 ? PAD_RIGHT : PAD_LEFT) : (y > 0 ? PAD_DOWN : PAD_UP);
    if (direction == p->menuDirection) return -1;
    p->menuDirection = direction;
    return direction;
}

int InputFeed::padsConnected() const {
    int n = 0;
    for (const Pad& p : pads_)
        n += p.id >= 0;
    return n;
}

void InputFeed::holdOverPadButtons() {
    for (Pad& p : pads_)
        p.heldOver = p.buttons;
}

// A key still physically down counts as held only after another press call. Counts and console
// lines already queued stay.
void InputFeed::releaseAll() {
    std::fill(std::begin(keyHeld_), std::end(keyHeld_), 0);
    holdOverPadButtons();
}

void InputFeed::beginCapture() {
    capture_ = Capture::waiting;
    capturedKey_ = KEY_NONE;
}

void InputFeed::capture(int key) {
    // The first key ends the wait, and later ones are ignored until beginCapture.
    if (capture_ != Capture::waiting || key <= KEY_NONE || key >= KEY_COUNT) return;
    capture_ = Capture::key;
    capturedKey_ = key;
}

void InputFeed::cancelCapture() {
    if (capture_ == Capture::waiting) capture_ = Capture::cancelled;
}

void InputFeed::clearCapture() {
    if (capture_ == Capture::waiting) capture_ = Capture::cleared;
}

// While waiting, the state is left as it is, so this can be polled. Use key only with
// Capture::key, because a later call returning none still hands back the old one.
InputFeed::Capture InputFeed::takeCapture(int& key) {
    const Capture c = capture_;
    key = capturedKey_;
    if (c != Capture::waiting) capture_ = Capture::none;
    return c;
}

bool InputFeed::held(int key) const {
    if (key <= KEY_NONE || key >= KEY_COUNT) return false;
    if (keyHeld_[key]) return true;
    if (!isPadKey(key)) return false;
    for (const Pad& p : pads_) {
        if (p.id < 0) continue;
        for (int b = 0; b < platform::PAD_BUTTON_COUNT; ++b)
            if (((p.buttons & ~p.heldOver) >> b) & 1u && keyOfPadButton(b) == key) return true;
    }
    return false;
}

void InputFeed::takeFrame(PlayInput& out, int lookX, int lookY) {
    out = PlayInput{};
    for (int k = KEY_NONE + 1; k < KEY_COUNT; ++k) {
        const int action = bindings.actionOf(k);
        // One bit per action, so two keys bound to the same action hold it until both are up.
        // Action numbers must stay below 32.
        if (action >= 0 && held(k)) out.held |= 1u << action;
    }
    std::copy(std::begin(presses_), std::end(presses_), out.presses);
    std::fill(std::begin(presses_), std::end(presses_), 0);
    out.lookX = lookX;
    out.lookY = lookY;
    using namespace platform;
    for (const Pad& p : pads_) {
        if (p.id < 0) continue;
        float x, y;
        // The dead zone is applied to each pad before adding, so the small offsets of resting
        // sticks don't sum up.
        deadZone(p.axes[PAD_LEFT_X], p.axes[PAD_LEFT_Y], moveDeadZone, x, y);
        addWithin(out.moveX, out.moveY, x, -y); // the stick's y grows downwards
        deadZone(p.axes[PAD_RIGHT_X], p.axes[PAD_RIGHT_Y], lookDeadZone, x, y);
        addWithin(out.turnX, out.turnY, x, y);
    }
}

bool InputFeed::takeLine(char* out, size_t size) {
    if (lineCount_ == 0) return false;
    std::snprintf(out, size, "%s", lines_[lineHead_]);
    lineHead_ = (lineHead_ + 1) % lineSlots;
    --lineCount_;
    return true;
}

// Pad slots go too, so a connected pad needs padAdded again.
void InputFeed::reset() {
    *this = InputFeed{};
}
