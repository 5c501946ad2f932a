// The colony's random generator.
#include "colony/random.h"

RandomState Random = {};

void SeedRandom(WORD seed) {
    Random.State = seed;
}

WORD NextRandom() {
    Random.State = Random.State * 214013u + 2531011u;  // unsigned, so it wraps modulo 2^32
    return static_cast<WORD>((Random.State >> 16) & 0x7FFF);
}
