#pragma once
// Everything that enters the game from the player in one frame, gathered by
// the app once per frame (InputFeed::takeFrame, core/Input.h) and then read by
// the rules. The game reads nothing else of the player's devices, so a frame
// played from a kept copy of this record plays exactly as it did live.
//
// The record is plain and fixed: no pointers, no padding, 40 bytes, the same
// layout on every build of the game (little-endian integers, IEEE floats):
//   offset  0  held       uint32  bit (1 << action) while a key bound to it is down
//   offset  4  presses    uint8 x 12, one per action in Action order: presses
//                         since the last frame (at most 255), so a key pressed and
//                         released between two frames still counts once
//   offset 16  lookX      int32   mouse look: pointer motion in pixels, right positive
//   offset 20  lookY      int32   down positive
//   offset 24  moveX      float   left stick after its dead zone: strafe right
//   offset 28  moveY      float   walk forward; (moveX, moveY) within the unit circle
//   offset 32  turnX      float   right stick after its dead zone: turn right
//   offset 36  turnY      float   look down; (turnX, turnY) within the unit circle
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/Actions.h"

struct PlayInput {
    uint32_t held = 0;
    uint8_t presses[ACTION_COUNT] = {};
    int32_t lookX = 0;
    int32_t lookY = 0;
    float moveX = 0.0f;
    float moveY = 0.0f;
    float turnX = 0.0f;
    float turnY = 0.0f;

    bool isHeld(int action) const { return (held >> action) & 1u; }
    bool pressed(int action) const { return presses[action] != 0; }
    // Held now, or pressed since the last frame: what acts while held acts
    // on a quick tap too.
    bool active(int action) const { return isHeld(action) || pressed(action); }
};

static_assert(std::is_trivially_copyable_v<PlayInput> && std::is_standard_layout_v<PlayInput>);
static_assert(sizeof(PlayInput) == 40 && offsetof(PlayInput, lookX) == 16 &&
              offsetof(PlayInput, moveX) == 24 && offsetof(PlayInput, turnY) == 36);
static_assert(ACTION_COUNT == 12 && ACTION_COUNT <= 32);

// The frame's input: set at the start of every frame, read by the rules.
extern PlayInput playInput;
