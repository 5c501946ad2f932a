// The colony's random generator: a 32-bit linear congruential state giving
// 15-bit numbers, seeded once per saver run.
#pragma once

#include "platform/api.h"

struct RandomState {
    DWORD State;  // the generator's whole state; upper half 0 right after seeding
};

extern RandomState Random;

void SeedRandom(WORD seed);
// A number in 0..32767 from a copy of the state, which the tick keeps in a register over its loop.
inline WORD NextRandomOf(DWORD& state) {
    state = state * 214013u + 2531011u;  // unsigned, so it wraps modulo 2^32
    return static_cast<WORD>((state >> 16) & 0x7FFF);
}

inline WORD NextRandom() {
    return NextRandomOf(Random.State);
}

// The generator's state after a number of draws is state * multiplier + increment.
struct RandomJump {
    DWORD multiplier;
    DWORD increment;
};

constexpr RandomJump JumpOver(int draws) {
    RandomJump jump{1, 0};
    for (int i = 0; i < draws; ++i) jump = {jump.multiplier * 214013u, jump.increment * 214013u + 2531011u};
    return jump;
}

// What the draw at the end of the jump from this state will return.
inline WORD PeekRandom(DWORD state, const RandomJump& jump) {
    DWORD ahead = state * jump.multiplier + jump.increment;
    return static_cast<WORD>((ahead >> 16) & 0x7FFF);
}
