// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's own generator: the classic 15-bit linear congruential one, so
// every formula written for rand() in 0 ... 32767 behaves the same here.
constexpr int GAME_RAND_MAX = 32767;
int gameRand();
void gameSrand(unsigned seed);
