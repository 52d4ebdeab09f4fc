// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Screenshots: F12 and the console's screenshot command ask for one; the
// frame is read once at its end, before the swap, and written as PNG into
// screenshots/ of the player's folder (of the game folder when there is one).
#include <cstddef>
#include <cstdio>
#include <string>

#include "core/Globals.h"

// Called by every frame right before the swap; does nothing unless asked.
// Prints "Wrote screenshots/<name>.png" in the console, or why no picture
// could be taken.
void takeRequestedScreenshot();

// A picture is written under a temporary name in screenshots/ (created when
// missing) and gets its own name only once it is whole, so a game killed
// while writing leaves no broken picture behind. Opens that temporary file
// (one per running game: ".korvane-<pid>.png.tmp"), its path going to
// `temp`; null when it cannot be made (errno tells why; `why`, when given,
// gets the words of a player-file rule that refused the folder, which the
// log has too). The first one of a run tidies the folder.
std::FILE* openScreenshotTemp(char* temp, size_t size, std::string* why = nullptr);

// Removes the temporaries of games that are no longer running.
void tidyScreenshotFolder();

// Gives the finished temporary its name, screenshots/korvane-YYYYMMDD-HHMMSS.png
// for the given time, or the first of -2, -3 ... that is free: never one that
// exists. The name goes to `name`. False (errno set) when no name could be
// given; the temporary is then still there.
bool nameScreenshot(const char* temp, int year, int month, int day, int hour, int minute,
                    int second, char* name, size_t size);

// Writes width x height RGB pixels, rows bottom first as GL reads them, as an
// 8-bit RGB PNG with zlib's fastest level. Does not close the file.
bool writePng(std::FILE* file, int width, int height, const unsigned char* rgbBottomUp);
