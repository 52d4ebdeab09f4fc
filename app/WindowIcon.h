// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's icon: the generator's pictures of the application icon in
// data/icons/, every size the desktop draws, the same as the installed ones.
#include "core/platform/Platform.h"

#include <cstddef>
#include <vector>

// The sizes in data/icons/ (named <size>.png), smallest first.
extern const int windowIconSizes[7];

// Decodes one icon picture from PNG bytes; false (and `picture` untouched)
// when they are not a PNG of size x size pixels.
bool decodeIconPicture(const unsigned char* data, size_t bytes, int size,
                       platform::IconPicture& picture);
// The same from a file; false also when it is missing or over a megabyte.
bool readIconPicture(const char* path, int size, platform::IconPicture& picture);

// Puts every picture found onto the window; a missing one is left out
// silently, as the game plays the same without it.
void showWindowIcon();
