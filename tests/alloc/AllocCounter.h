// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Counts heap allocations of the main thread while counting is on, sorted by
// who asked: the game's own code (this executable, also through the C and C++
// runtime) or a library beside it (Mesa, LLVM, SDL, OpenAL...).
//
// Every build replaces the global operator new. Under AddressSanitizer malloc
// itself cannot be replaced (the sanitizer owns it), so there the sanitizer's
// malloc hook sees malloc, calloc and realloc too; other builds see only the
// C++ allocations.
#include <cstdint>

namespace alloc {

struct Counts {
    long ours = 0;
    long others = 0;
};

// Starts counting on the calling thread (the first call learns the modules).
void start();
void stop();
Counts counts();
// True when malloc calls are seen as well as operator new.
bool seesMalloc();
// The first own allocation since the last start: the calling code's address
// as an offset into the executable (for addr2line), 0 when none.
uintptr_t firstOwnCaller();

} // namespace alloc
