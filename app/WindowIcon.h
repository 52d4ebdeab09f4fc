// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's icon: the generator's pictures of the application icon in
// data/icons/, every size the desktop draws, the same as the installed ones.
#include "core/platform/Platform.h"

#include <vector>

// The sizes in data/icons/ (named <size>.png), smallest first.
extern const int windowIconSizes[7];

// Reads one icon picture; false when the file is missing or not a square PNG
// of that size.
bool readIconPicture(const char* path, int size, platform::IconPicture& picture);

// Puts every picture found onto the window; a missing one is left out
// silently, as the game plays the same without it.
void showWindowIcon();
