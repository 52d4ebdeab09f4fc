// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Writing a player's file so that it is never lost: the new bytes go to a
// temporary file beside the real one, are flushed to disk and then renamed
// over it. A symbolic link stays a link (the save goes to its target), and the
// target keeps its permission bits and, where allowed, its owner and group.
// A link is followed only when it and the file it leads to are the running
// user's (a link to a file not there yet makes the file where it points).
#include <cstddef>

// Writes `size` bytes to `path` as above. Returns false, and leaves whatever
// was at `path` untouched, when any step fails; errno then tells why (EACCES
// for a file that is read-only, EISDIR or EINVAL for one that is no file,
// EPERM for a link of another user's or to another user's file).
bool saveFileSafely(const char* path, const void* data, size_t size);
