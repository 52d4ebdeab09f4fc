// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's own generator: the classic 15-bit linear congruential one, so
// every formula written for rand() in 0 ... 32767 behaves the same here.
#include <cstdint>

constexpr int GAME_RAND_MAX = 32767;

// One sequence of that generator. The game draws from its own; whatever
// else wants chance (the sound) keeps another, so the game's sequence, and
// with it a demo's replay, never depends on it.
class RandomSequence {
  public:
    constexpr explicit RandomSequence(uint32_t seed = 1) : state_(seed) {}
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return (int)((state_ >> 16) & 0x7FFF);
    }
    uint32_t state() const { return state_; }
    void setState(uint32_t s) { state_ = s; }

  private:
    uint32_t state_;
};

int gameRand();
void gameSrand(unsigned seed);
// The whole state of the game's generator: a demo starts from it.
uint32_t gameRandState();
void setGameRandState(uint32_t state);
