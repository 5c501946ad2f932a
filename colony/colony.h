// The creature table and the tick that moves, feeds, turns, breeds and
// removes the creatures, painting trails and marks on the saver window.
#pragma once

#include "platform/api.h"

struct Creature {
    int16_t x;             // column in window pixels
    int16_t y;             // row in window pixels
    int16_t dx;            // horizontal direction code: drift is dx - 1
    int16_t dy;            // vertical direction code: drift is dy - 1
    int32_t energy;        // alive while greater than 0
    ColorRef trailColor;   // painted over every pixel the creature eats (always black)
};

// Births write place n + births < MaxQuorls <= 32767, so with 32767 places no
// signed 16-bit MaxQuorls read from the profile can make a birth write past the table.
constexpr int CreatureTableSize = 32767;

constexpr ColorRef BirthMarkColor = 0x00008000;    // dark green at the parent
constexpr ColorRef DeathMarkColor = 0x00000080;    // dark red where a creature died
constexpr ColorRef RoomLeftColor = 0x0000FF00;     // status mark: the colony can still grow
constexpr ColorRef ColonyFullColor = 0x000000FF;   // status mark: the colony is at MaxQuorls

// Where a creature died this tick, kept for its mark while the table closes over it.
struct Grave {
    int16_t x;
    int16_t y;
};

struct ColonyState {
    Creature Table[CreatureTableSize];    // live creatures are places 0 .. ColonySize - 1
    int16_t ColonySize;                   // count of live creatures
    int16_t SteeredCount;                 // places below this move along their direction
    bool DiedThisTick[CreatureTableSize]; // per visited place: energy fell to 0 or less right after feeding
    Grave Graves[CreatureTableSize];      // where this tick's dead lay, in place order
};

extern ColonyState Colony;

// One tick on the saver window; posts the re-seed request when nobody is left.
void AdvanceColony(HWND window);
// Removes the places below n marked in DiedThisTick, keeps places n .. count - 1, closes the gaps.
void RemoveDeadCreatures(HDC dc, int16_t n, int16_t count);
