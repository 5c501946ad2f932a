// The platform's own 32 x 32 icons for message boxes and windows: stop (hand),
// exclamation, question, information (asterisk) and the plain application icon.
#pragma once

#include "platform/api.h"
#include "platform/module.h"

namespace platform {

// The icon for IDI_HAND, IDI_EXCLAMATION, IDI_QUESTION, IDI_ASTERISK or IDI_APPLICATION; null for other ids.
const IconEntry* FindSystemIcon(WORD idi);
// As FindSystemIcon, with the application icon standing in for unknown ids.
const IconEntry& SystemIcon(WORD idi);

}  // namespace platform
