// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A file named on the command line for the game's output (the timedemo's
// frame times). A plain file, or none yet, is saved the safe way
// (core/SafeSave.h: whole or not at all, a link of another user's is not
// followed). Anything else in its place is written straight, as a shell's
// redirection would: a pipe, a terminal, /dev/null, and the game's own stdout
// or stderr, wherever those go (the text follows what was printed there
// before, also when it is a file).
#include <cstddef>
#include <string>

// False when the file cannot be written; `why` then says why in words ("it
// is a folder", "there is no folder /x", "the disk is full", ...).
bool writeOutputFile(const char* path, const void* data, size_t size, std::string& why);
