// Input a headless run reads one event at a time, as its clock reaches it, so
// that a long script is never held as events.
#pragma once

#include "platform/core/backend.h"

namespace platform {

class ScriptedInput {
public:
    virtual ~ScriptedInput() = default;
    // The next event, false once there are none. Times are on the platform clock, in time order, and
    // within 2^31 ms after the run's start.
    virtual bool Next(InputEvent& event) = 0;
};

}  // namespace platform
