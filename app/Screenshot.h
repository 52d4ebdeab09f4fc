// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Screenshots: F12 and the console's screenshot command ask for one; the
// frame is read once at its end, before the swap, and written as PNG into
// screenshots/ of the player's folder (of the game folder when there is one).
#include <cstddef>
#include <cstdio>

#include "core/Globals.h"

// Called by every frame right before the swap; does nothing unless asked.
// Prints "Wrote screenshots/<name>.png" (or the failure) in the console.
void takeRequestedScreenshot();

// Opens a new file screenshots/korvane-YYYYMMDD-HHMMSS.png for the given
// time, or the first of -2, -3 ... that does not exist yet (never one that
// does), creating screenshots/ when missing. The path goes to `name`.
// Returns null when no file could be created.
std::FILE* openScreenshotFile(int year, int month, int day, int hour, int minute, int second,
                              char* name, size_t size);

// Writes width x height RGB pixels, rows bottom first as GL reads them, as an
// 8-bit RGB PNG with zlib's fastest level. Does not close the file.
bool writePng(std::FILE* file, int width, int height, const unsigned char* rgbBottomUp);
