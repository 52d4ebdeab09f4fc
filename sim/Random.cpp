#include "sim/Random.h"

static unsigned long randState = 1;

int gameRand() {
    randState = randState * 1103515245UL + 12345UL;
    return (int)((randState / 65536UL) % 32768UL);
}

void gameSrand(unsigned seed) { randState = seed; }
