// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every event of the player's keyboard, mouse and pads goes to exactly one
// owner, chosen once, when it comes, from what has the keyboard then:
//
//   wait     the Controls page waits for a key: the next key, button, notch
//            or pad button is its, Escape cancels, Delete clears
//   console  the console key (and a key bound to `console`) toggles it from
//            anywhere; while it is open the keys that type or edit and the
//            wheel are its own
//   page     a page is shown: its keys (arrows, Enter, Escape, Backspace,
//            Delete; every typing key while the name field has the keyboard)
//            and the pad's A, B, Start, D-pad and left stick
//   play     everything else, through the bindings into the frame's PlayInput
//            (Escape is always play's pause there); so keys that type nothing
//            (function keys, mouse buttons, pad buttons) keep their bindings
//            while the console or the name field has the keyboard
//
// A release goes to the owner of its press, a typed character to the owner
// of the key that typed it. The console and the page keep their events for
// their frame steps (Console::update, MenuSystem::handleKey); play counts its
// presses at once (InputFeed). A page that takes another kind of event (the
// pointer) says so beside MenuSystem::takesKey and is handed it the same way.
#include <cstdint>

#include "core/Input.h"
#include "core/platform/Platform.h"

enum class InputOwner : uint8_t { none, wait, console, page, play };

class InputRouter {
  public:
    // A key, character, mouse button, motion or wheel notch, pad button or
    // stick. Other events are not the router's.
    void route(const platform::Event& e);
    // The window lost the focus: nothing is held any more.
    void letGo();
    // A pad went: its presses are forgotten.
    void forgetPad(int pad);
    void reset();

    // Who a press would go to now (a key down, mouse button, notch or pad
    // button); releases and characters follow their presses instead.
    InputOwner ownerOf(const platform::Event& e) const;

  private:
    static constexpr int keySlots = 512; // virtual-key code, and 256 more for the extended set
    static constexpr int mouseSlots = 6;
    struct PadPresses {
        int id = -1;
        InputOwner button[platform::PAD_BUTTON_COUNT] = {};
    };
    InputOwner keyOwner_[keySlots] = {};
    InputOwner mouseOwner_[mouseSlots] = {};
    PadPresses pads_[InputFeed::maxPads];
    // The last key that went down: its character goes where it went, and
    // the console key's own character is no typing.
    uint32_t typedScan_ = 0;
    InputOwner typedOwner_ = InputOwner::none;
    bool typedToggled_ = false;

    void keyDown(const platform::Event& e);
    void keyUp(const platform::Event& e);
    void character(const platform::Event& e);
    void mouseDown(const platform::Event& e);
    void mouseUp(const platform::Event& e);
    void wheel(const platform::Event& e);
    void padDown(const platform::Event& e);
    void padUp(const platform::Event& e);
    void padAxis(const platform::Event& e);
    // Play's press of a key: its binding, and the console's toggle when that
    // is what it is bound to.
    void playPress(int key);
    InputOwner* padOwner(int pad, int button, bool add);
};

extern InputRouter inputRouter;
