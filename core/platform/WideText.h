// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Shared by the Windows files of the seam only: the game's UTF-8 turned into
// the wide text the system's calls take, and back.
#include <string>

namespace platform::windows {

// UTF-16 of UTF-8 text; an invalid byte becomes U+FFFD, so no name turns
// into another one that happens to exist.
std::wstring wide(const char* utf8);
// UTF-8 of UTF-16 text.
std::string narrow(const wchar_t* text);
// The errno value closest to a system error code (GetLastError()).
int errnoOf(unsigned long code);

} // namespace platform::windows
