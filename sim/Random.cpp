#include "sim/Random.h"

#include <cstdint>

// The generator of the C runtime the game was first written on: 32-bit state,
// bits 16 ... 30 returned.
static uint32_t randState = 1;

int gameRand() {
    randState = randState * 214013u + 2531011u;
    return (int)((randState >> 16) & 0x7FFF);
}

void gameSrand(unsigned seed) { randState = seed; }
