// Keysyms to the platform's virtual-key codes and typed characters. X and xkbcommon number
// keysyms alike, so both backends translate keys here.
#pragma once

#include "platform/api.h"

namespace platform {

// baseKeysym: the key's unshifted keysym; typedKeysym: what the key gives with the modifiers held
// (keypad keys follow Num Lock through it). 0 for a key the platform has no code for.
WORD VirtualKeyOf(unsigned long baseKeysym, unsigned long typedKeysym);

// The Latin-1 byte the key types (text as the keyboard library spelled it in Latin-1), 0 for none.
BYTE TypedCharacter(unsigned long typedKeysym, const char* text, int length);

}  // namespace platform
