// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the game's files are. A game folder (`data/` beside the executable)
// holds everything, as the build's game folder does; where the game is
// started from plays no part. An installed game reads its data from the share folder next to its
// executable and keeps the player's files in a folder of their own; the
// working directory is that folder, so every relative file name lands there.
#include <cstddef>
#include <string>

// Finds the folders and enters the one for the player's files; on the first
// start of an installed game that folder gets the shipped korvane.config and
// auto. Called once, first thing at start-up.
void setUpFolders();

// True after setUpFolders found a game folder (also before it runs).
bool inGameFolder();

// The file to open for a data name such as "data/walls.bmp": the name itself
// in a game folder, the share folder's copy for an installed game. `out`
// holds the result (cut to `size`); returns `out`, or null for a null name.
const char* dataPath(const char* name, char* out, size_t size);

// The folder the data names are read from ("" in a game folder, else with a
// final slash), and the player's folder ("" in a game folder).
const char* dataRoot();
const char* playerFolder();

// The share folder an installed game would use, from the executable's place;
// also when it does not exist (for --help).
const char* installedShareFolder();

// Copies src to dst unless dst exists, through a temporary file renamed into
// place, so a failed copy leaves nothing. An empty dst is copied over too
// when no copy to it ever completed (the folder's ".shipped-copies" lists the
// ones that did): it was left by a copy that failed, not emptied by the
// player. The copy is writable by the player even when the shipped file is
// read-only. False when the copy failed.
bool copyIfAbsent(const char* src, const char* dst);

// The folder of the executable when it has `data/` beside it (a game folder),
// else "".
std::string gameFolderOfExecutable();
// Enters that folder; false when there is none (or it cannot be entered).
bool enterGameFolder();

// The XDG base directory variables that are set but not absolute paths
// (empty or relative) are removed from the environment, as the rules say to
// ignore them.
void ignoreInvalidXdgFolders();
// $XDG_DATA_HOME when absolute, else $HOME/.local/share (HOME absolute, else
// the account's home); "" when there is no home at all.
std::string xdgDataHome();
// The player's folder for `app` under xdgDataHome(), with a final slash,
// made (mode 0700) when missing; "" when it cannot be had or written.
std::string playerHome(const char* app);
