// A held key repeating as wl_keyboard.repeat_info says: the first repeat after the delay, then
// `rate` a second, until the key is let go or another is pressed. Times in ms of any one clock.
#pragma once

#include <cstdint>

#include "platform/guardian/guardian_link.h"

namespace platform {

class KeyRepeat {
public:
    // A key went down or up; `message` is what was sent for it, repeated as it is.
    void Pressed(uint32_t code, bool repeats, const GuardianMessage& message, int rate, int delay, int64_t now);
    void Released(uint32_t code);
    // The message to send again at `now`, if one is due; at most one a call, the next due later.
    bool Due(int64_t now, GuardianMessage& message);
    // Ms until the next repeat is due; -1: none.
    int Timeout(int64_t now) const;

private:
    GuardianMessage message_;
    uint32_t code_ = 0;
    int64_t at_ = -1;  // -1: nothing repeats
    int every_ = 0;
};

}  // namespace platform
