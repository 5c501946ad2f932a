// The nine colony settings kept in this saver's profile section.
#pragma once

#include "platform/api.h"

// The settings code names the profile file this way; the password code uses text 1001.
constexpr const char* SettingsFile = "CONTROL.INI";

struct SettingsValues {
    int16_t Red;          // food weight of the red channel
    int16_t Green;        // food weight of the green channel
    int16_t Blue;         // food weight of the blue channel
    int16_t MaxQuorls;    // population maximum, kept as loaded (the creature table holds any 16-bit value)
    int16_t Sustenance;   // energy cost of living per tick; the saver shifts it in memory
    int16_t BabyLevel;    // energy a creature must exceed to give birth
    int16_t BirthColor;   // non-zero: mark births dark green
    int16_t DeathColor;   // non-zero: mark deaths dark red
    int16_t PWProtected;  // non-zero: ask for the password before closing
};

extern SettingsValues Settings;

// Reads the nine keys from SectionName; the protection key's name is text 1000, so texts load first.
void LoadSettings();
