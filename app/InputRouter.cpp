// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/InputRouter.h"

#include "app/Demos.h"
#include "console/Console.h"
#include "core/Actions.h"
#include "core/Bindings.h"
#include "core/Globals.h"
#include "game/Demo.h"
#include "game/Game.h"
#include "ui/Menu.h"

InputRouter inputRouter;

namespace {

using platform::Event;

// "input 0" shuts the player's keys and mouse out of the game; while a demo
// plays they never reach the game anyway, and Escape must still stop it.
bool inputTaken() {
    return input != 0 || demos.playing();
}

bool consoleHasKeyboard() {
    return console.hasKeyboard();
}

// A playing demo shows the pages it recorded; the player's keys do not work them.
bool pageShown() {
    return game.state == MENU && !demoHoldsPages();
}

int keySlot(uint32_t vk, bool extended) {
    return (int)(vk & 255) + (extended ? 256 : 0);
}

InputEvent keyEvent(const Event& e) {
    InputEvent k;
    k.kind = InputEvent::key;
    k.vk = e.vk;
    k.scan = e.scan;
    k.extended = e.extended;
    k.repeat = e.repeat;
    return k;
}

InputEvent characterEvent(const Event& e) {
    InputEvent c;
    c.kind = InputEvent::character;
    c.scan = e.scan;
    c.ch = e.ch;
    return c;
}

InputEvent padEvent(int button) {
    InputEvent p;
    p.kind = InputEvent::padButton;
    p.button = button;
    return p;
}

} // namespace

InputOwner InputRouter::ownerOf(const Event& e) const {
    if (!inputTaken()) return InputOwner::none;
    switch (e.type) {
    case Event::keyDown: {
        if (inputFeed.capturing()) return InputOwner::wait;
        if (e.scan == Console::consoleKeyScan) return InputOwner::console;
        if (e.vk == VK_ESCAPE) {
            // Its repeats would go back and forth between play and the pause page.
            if (e.repeat) return InputOwner::none;
            // A playing demo stops on it, whatever has the keyboard.
            if (demos.playing()) return InputOwner::play;
        }
        const int key = keyOfVirtualKey(e.vk, e.extended);
        if (consoleHasKeyboard()) return typesNothing(key) ? InputOwner::play : InputOwner::console;
        if (pageShown() && menuSystem.takesKey(e.vk, key)) return InputOwner::page;
        return InputOwner::play;
    }
    case Event::mouseDown:
        return inputFeed.capturing() ? InputOwner::wait : InputOwner::play;
    case Event::wheel:
        if (inputFeed.capturing()) return InputOwner::wait;
        return consoleHasKeyboard() ? InputOwner::console : InputOwner::play;
    case Event::padDown:
        if (inputFeed.capturing()) return InputOwner::wait;
        if (!consoleHasKeyboard() && pageShown() && MenuSystem::takesPadButton(e.button))
            return InputOwner::page;
        return InputOwner::play;
    default:
        return InputOwner::none;
    }
}

void InputRouter::route(const Event& e) {
    switch (e.type) {
    case Event::keyDown:
        keyDown(e);
        break;
    case Event::keyUp:
        keyUp(e);
        break;
    case Event::character:
        character(e);
        break;
    case Event::mouseDown:
        mouseDown(e);
        break;
    case Event::mouseUp:
        mouseUp(e);
        break;
    case Event::wheel:
        wheel(e);
        break;
    case Event::padDown:
        padDown(e);
        break;
    case Event::padUp:
        padUp(e);
        break;
    case Event::padAxis:
        padAxis(e);
        break;
    // Mouse look reads the motion the seam gathers; no page uses the pointer yet.
    case Event::mouseMove:
        break;
    default:
        break;
    }
}

void InputRouter::playPress(int key) {
    inputFeed.press(key);
    // The console key's job, done at once: what is typed next goes to it.
    if (bindings.actionOf(key) == ACTION_CONSOLE) console.toggle();
}

void InputRouter::keyDown(const Event& e) {
    const InputOwner owner = ownerOf(e);
    typedScan_ = e.scan;
    typedOwner_ = owner;
    typedToggled_ = false;
    if (!e.repeat) keyOwner_[keySlot(e.vk, e.extended)] = owner;
    const int key = keyOfVirtualKey(e.vk, e.extended);
    switch (owner) {
    case InputOwner::wait:
        if (e.repeat) return; // not the key that was asked for
        if (e.vk == VK_ESCAPE)
            inputFeed.cancelCapture();
        else if (e.vk == VK_DELETE)
            inputFeed.clearCapture();
        else
            inputFeed.capture(key); // the console key has no name: still waiting
        return;
    case InputOwner::console:
        if (e.scan == Console::consoleKeyScan) {
            console.toggle();
            typedToggled_ = true;
        } else {
            console.take(keyEvent(e));
        }
        return;
    case InputOwner::page:
        menuSystem.take(keyEvent(e));
        return;
    case InputOwner::play:
        if (e.repeat) return; // a repeat is no press
        // Escape pauses whatever is bound.
        if (e.vk == VK_ESCAPE)
            inputFeed.pressAction(ACTION_PAUSE);
        else
            playPress(key);
        // A key bound to the console toggles it; what it types is no typing.
        typedToggled_ = bindings.actionOf(key) == ACTION_CONSOLE;
        return;
    case InputOwner::none:
        return;
    }
}

void InputRouter::keyUp(const Event& e) {
    InputOwner& owner = keyOwner_[keySlot(e.vk, e.extended)];
    if (owner == InputOwner::play) inputFeed.release(keyOfVirtualKey(e.vk, e.extended));
    owner = InputOwner::none;
}

void InputRouter::character(const Event& e) {
    if (!inputTaken()) return;
    // Scan code 0 is text that no key the game knows typed (a keysym a tool
    // mapped in for the moment comes with no key-down at all).
    const bool ofLastKey = e.scan != 0 && e.scan == typedScan_;
    // What the console key (or a key bound to it) typed as it toggled.
    if (ofLastKey && typedToggled_) return;
    InputOwner owner = ofLastKey ? typedOwner_ : InputOwner::none;
    if (owner == InputOwner::wait || inputFeed.capturing()) return;
    // A backquote toggles the console from whichever key types it.
    if (e.ch == 0x60) {
        console.toggle();
        return;
    }
    if (!ofLastKey) {
        // Typed without a key of its own: whoever has the typing now.
        if (consoleHasKeyboard())
            owner = InputOwner::console;
        else if (pageShown() && menuSystem.fieldHasKeyboard())
            owner = InputOwner::page;
    }
    if (owner == InputOwner::console) console.take(characterEvent(e));
    if (owner == InputOwner::page) menuSystem.take(characterEvent(e));
}

void InputRouter::mouseDown(const Event& e) {
    const InputOwner owner = ownerOf(e);
    const int key = keyOfMouseButton(e.button);
    if (e.button >= 0 && e.button < mouseSlots) mouseOwner_[e.button] = owner;
    if (owner == InputOwner::wait) inputFeed.capture(key);
    if (owner == InputOwner::play) playPress(key);
}

void InputRouter::mouseUp(const Event& e) {
    if (e.button < 0 || e.button >= mouseSlots) return;
    if (mouseOwner_[e.button] == InputOwner::play) inputFeed.release(keyOfMouseButton(e.button));
    mouseOwner_[e.button] = InputOwner::none;
}

void InputRouter::wheel(const Event& e) {
    const InputOwner owner = ownerOf(e);
    const int key = keyOfWheel(e.notches);
    switch (owner) {
    case InputOwner::wait:
        inputFeed.capture(key);
        return;
    case InputOwner::console:
        console.takeWheel(e.notches);
        return;
    case InputOwner::play:
        inputFeed.wheel(e.notches);
        if (key != KEY_NONE && bindings.actionOf(key) == ACTION_CONSOLE) console.toggle();
        return;
    default:
        return;
    }
}

InputOwner* InputRouter::padOwner(int pad, int button, bool add) {
    if (button < 0 || button >= platform::PAD_BUTTON_COUNT) return nullptr;
    for (PadPresses& p : pads_)
        if (p.id == pad) return &p.button[button];
    if (!add) return nullptr;
    for (PadPresses& p : pads_)
        if (p.id < 0) {
            p = PadPresses{};
            p.id = pad;
            return &p.button[button];
        }
    return nullptr;
}

void InputRouter::padDown(const Event& e) {
    const InputOwner owner = ownerOf(e);
    if (InputOwner* o = padOwner(e.pad, e.button, true)) *o = owner;
    switch (owner) {
    case InputOwner::page:
        menuSystem.take(padEvent(e.button));
        return;
    case InputOwner::wait: // the feed's wait takes it; it acts only when pressed again
    case InputOwner::play:
        inputFeed.padButton(e.pad, e.button, true);
        if (owner == InputOwner::play &&
            bindings.actionOf(keyOfPadButton(e.button)) == ACTION_CONSOLE)
            console.toggle();
        return;
    default:
        return;
    }
}

void InputRouter::padUp(const Event& e) {
    InputOwner* o = padOwner(e.pad, e.button, false);
    // The feed keeps the pad's buttons for play and the wait; a page's press is the page's.
    if (!o || *o != InputOwner::page) inputFeed.padButton(e.pad, e.button, false);
    if (o) *o = InputOwner::none;
}

void InputRouter::padAxis(const Event& e) {
    if (!inputTaken()) return;
    // The sticks' place is the pad's state, kept for play whoever has the
    // keyboard; a push of the left stick is an event, the page's while one
    // is shown.
    const int push = inputFeed.padAxis(e.pad, e.axis, e.value);
    if (push >= 0 && !inputFeed.capturing() && !consoleHasKeyboard() && pageShown())
        menuSystem.take(padEvent(push));
}

void InputRouter::letGo() {
    for (InputOwner& o : keyOwner_)
        o = InputOwner::none;
    for (InputOwner& o : mouseOwner_)
        o = InputOwner::none;
    for (PadPresses& p : pads_)
        for (InputOwner& o : p.button)
            o = InputOwner::none;
    typedOwner_ = InputOwner::none;
}

void InputRouter::forgetPad(int pad) {
    for (PadPresses& p : pads_)
        if (p.id == pad) p = PadPresses{};
}

void InputRouter::reset() {
    *this = InputRouter{};
}
