// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include <cstddef>
// What the build knows of itself: the version of the project() line in
// CMakeLists.txt, and the build's date and time. Those come from
// SOURCE_DATE_EPOCH when the build sets it; otherwise they are the epoch
// itself, so no build carries the time it was made.

extern const char gameVersion[]; // "1.01"
extern const char gameTitle[];   // "Korvane 1.01"
extern const char buildDate[];   // "Mmm dd yyyy", a one-digit day padded with a blank
extern const char buildTime[];   // "hh:mm:ss"

// The desktop's name of the game: its menu entry, metainfo and icons are
// named after it, and so is the window (WM_CLASS, the Wayland app id).
extern const char appId[]; // "org.korvane.korvane"

// The shipped settings (config/korvane.config), for a game folder that has none.
extern const unsigned char shippedSettings[];
extern const size_t shippedSettingsSize;
