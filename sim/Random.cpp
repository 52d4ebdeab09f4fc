#include "sim/Random.h"

// The generator of the C runtime the game was first written on: 32-bit state,
// bits 16 ... 30 returned.
static constinit RandomSequence gameSequence(1);

int gameRand() { return gameSequence.next(); }

void gameSrand(unsigned seed) { gameSequence.setState(seed); }

uint32_t gameRandState() { return gameSequence.state(); }

void setGameRandState(uint32_t state) { gameSequence.setState(state); }
