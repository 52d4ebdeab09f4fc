// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The operating system's side of the seam: files, folders, processes and
// fonts, in plain types. Paths are UTF-8 with '/' between the names on every
// system; the Windows side turns them into its own wide form. One
// implementation per system: SystemPosix.cpp and FilesPosix.cpp, or
// SystemWindows.cpp and FilesWindows.cpp.
#include "core/PlayerFile.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// ---- open files --------------------------------------------------------------
// A file is a descriptor of the C library (open's, or _open_osfhandle's on
// Windows), always in binary mode: the bytes on disk are the bytes read.

// Reads up to `size` bytes: how many, 0 at the end, -1 on an error (errno).
long long readSome(int fd, void* buffer, size_t size);
void closeFile(int fd);
// A stdio stream on the descriptor ("rb", "wb", "ab"); it owns it then.
std::FILE* streamOf(int fd, const char* mode);
// fopen of a UTF-8 path, always binary: for the game's own data files.
std::FILE* openStream(const char* path, const char* mode);
// A new empty file for writing at `path`, made here and now: nothing that is
// there already (a file, a link, a folder) is opened. -1 with errno if not.
int createNewFile(const char* path);

// ---- names in folders --------------------------------------------------------
enum class PathKind { none, file, folder, link, other };
// What is at `path`: links followed or, with followLinks false, a link is `link`.
// `size` gets a file's length.
PathKind pathKind(const char* path, bool followLinks = true, long long* size = nullptr);
// Makes the folder; true when it is made or something is there by that name.
bool makeFolder(const char* path);
bool removeFile(const char* path);
// Gives `from` the name `to` unless `to` is taken (errno EEXIST then).
bool renameNoReplace(const char* from, const char* to);
// The names in a folder, without "." and ".."; false when it cannot be read.
bool listFolder(const char* path, std::vector<std::string>& names);
// Makes `path` the working folder.
bool enterFolder(const char* path);
// The system's words for an errno value. On Linux strerror's; on Windows the
// same, but for the values the Windows side gives its own meaning (EBUSY: a
// file another program holds open).
const char* errorText(int error);

// ---- output named by the player ------------------------------------------------
// 1 when `path` is the file the game's stdout writes to, 2 for stderr, 0 when
// it is neither (or not there).
int ownStreamAt(const char* path);
// Writes to what is at `path` as it is, the way a shell's redirection does
// (a pipe, a terminal, a device), without making anything; a FIFO nobody
// reads is not waited on. False with errno when it could not.
bool writeStraight(const char* path, const void* data, size_t size);

// ---- the player-file rules, the system's part (core/PlayerFile.h) ---------------
// Opens `path` for `use` under the rules; nothing is reported here.
PlayerFile openCheckedPlayerFile(const char* path, PlayerFileUse use, long long sizeLimit);
// The rules for a folder the game puts files into (playerFolderWritable);
// refusal none when it may, and nothing reported.
PlayerFile checkPlayerFolder(const char* path);

// ---- processes ---------------------------------------------------------------------
// The arguments the game was started with, UTF-8 (on Windows read from the
// wide command line: main's own are in the system's code page).
std::vector<std::string> startArguments(int argc, char** argv);
long processId();
// True only when no process with this id runs (an id the system cannot
// look at counts as running).
bool processGone(long pid);
// The running executable, UTF-8 ("" if unknown).
std::string executablePath();

// ---- fonts -------------------------------------------------------------------------
// The file of a bold face of `family` ("Arial", "Times New Roman"), or the
// nearest the system has when it lacks that one; "" when it has none at all.
// `index` is the face's place in a collection file.
std::string fontFile(const char* family, int& index);

} // namespace platform
