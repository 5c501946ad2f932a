// The message-filter hook chain.
#pragma once

#include "platform/api.h"

namespace platform {

// Passes a message to the filter hooks; true when a hook consumed it.
bool CallMessageFilter(MSG* message, int16_t code);

}  // namespace platform
