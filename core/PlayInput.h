#pragma once
// Everything that enters the rules from the player in one frame: the app
// gathers it once at the top of the frame and the rules read nothing else of
// the keyboard and the mouse. A demo records this record frame by frame and
// plays a game back by handing it to the rules again.
//
// Plain and fixed, without padding, so it is recorded byte for byte.
#include <cstdint>
#include <type_traits>

// What the player can do in a frame.
enum PlayAction : int {
    PLAY_FORWARD,
    PLAY_BACK,
    PLAY_LEFT,
    PLAY_RIGHT,
    PLAY_JUMP,
    PLAY_FIRE,
    PLAY_SHOTGUN,
    PLAY_MACHINEGUN,
    PLAY_PAUSE,
    PLAY_HELP,
    PLAY_ACTION_COUNT
};

struct PlayInput {
    uint32_t held = 0;        // bit (1 << action) while its key or button is down
    uint8_t presses[12] = {}; // per action: presses since the last frame (at most 255)
    int32_t lookX = 0;        // mouse look: pointer motion in pixels, right positive
    int32_t lookY = 0;        // down positive

    bool isHeld(int action) const { return (held >> action) & 1u; }
    bool pressed(int action) const { return presses[action] != 0; }
};

static_assert(PLAY_ACTION_COUNT <= 12);
static_assert(std::is_trivially_copyable_v<PlayInput> &&
              std::has_unique_object_representations_v<PlayInput>);

// The frame's input: set at the top of every frame, read by the rules.
extern PlayInput playInput;
// Left-button presses the window procedure has seen since a frame last took
// them: a click between two frames still primes the machine gun.
extern int mouseButtonPresses;
