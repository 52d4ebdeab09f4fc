// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the SDL side of the seam (Platform.cpp) takes from the system's side:
// the few things SDL does not do the same way everywhere.
#include "core/platform/Platform.h"

#include <vector>

struct SDL_Window;

namespace platform {

// Called after SDL_SetWindowIcon, which hands the window one picture: on
// X11 the desktop gets every size in _NET_WM_ICON; where SDL's one picture
// is the system's way (Windows), nothing more.
void setEverySize(SDL_Window* window, const std::vector<IconPicture>& pictures);

// SDL's video drivers that show a window on this system, in the order to
// try them; null at the end.
const char* const* windowDrivers();

// The handler runs on the signals that ask the game to end (SIGTERM, SIGINT;
// on Windows the console's Ctrl+C and Ctrl+Break).
void catchQuitSignals(void (*handler)(int));

} // namespace platform
