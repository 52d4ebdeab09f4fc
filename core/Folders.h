#pragma once
// Where the game's files are. A game folder (`data/` in the working directory
// or beside the executable) holds everything, as the build's game folder
// does. An installed game reads its data from the share folder next to its
// executable and keeps the player's files in a folder of their own; the
// working directory is that folder, so every relative file name lands there.
#include <cstddef>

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
