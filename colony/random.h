// The colony's random generator: a 32-bit linear congruential state giving
// 15-bit numbers, seeded once per saver run.
#pragma once

#include "platform/api.h"

struct RandomState {
    DWORD State;  // the generator's whole state; upper half 0 right after seeding
};

extern RandomState Random;

void SeedRandom(WORD seed);
// A number in 0..32767.
WORD NextRandom();
