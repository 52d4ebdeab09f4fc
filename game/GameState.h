#pragma once
// The whole state of the simulation and the rules as one list of fields in a
// fixed order: every ball, the player, the Game with its timers, the game
// clock, the generator and the console variables that change the game. A
// demo's start state, the copy of the game kept while a demo plays and the
// state fingerprint are all this one list, so they cannot drift apart.
//
// Fields are little-endian and byte-exact (floats by their bits), never a
// struct's memory with its padding.
#include <cstddef>
#include <cstdint>

// Bytes the state takes at most (a full ball list and the longest message).
size_t gameStateMaxBytes();

// Writes the state into `out`; returns the bytes written, or 0 when it does
// not fit in `capacity`.
size_t writeGameState(uint8_t* out, size_t capacity);

// Takes a state written by writeGameState into the game. Every field is
// checked first (counts, ranges, flags, the exact length); the game is
// changed only when all of it is good. False, and the game untouched, else.
bool readGameState(const uint8_t* data, size_t size);
// The checks alone: true when readGameState would take these bytes.
bool checkGameState(const uint8_t* data, size_t size);

// 64-bit FNV-1a over the same fields as they would be written.
uint64_t gameStateFingerprint();

// The same hash over any bytes (a demo file's check sum).
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = 14695981039346656037ull);
