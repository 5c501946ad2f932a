// The colony's random generator.
#include "colony/random.h"

RandomState Random = {};

void SeedRandom(WORD seed) {
    Random.State = seed;
}
