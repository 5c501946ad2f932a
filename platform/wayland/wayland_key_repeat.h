// Key repeat, which Wayland leaves to the client: the held key goes down again after the delay and
// then rate times a second, until it is released, another key goes down or the keyboard leaves.
#pragma once

#include <optional>

#include "platform/core/backend.h"

namespace platform {

class WaylandKeyRepeat {
public:
    // A key went down at now (platform clock); it repeats when repeats and rate > 0.
    void Pressed(const InputEvent& key, bool repeats, int rate, int delay, DWORD now);
    void Released(WORD vk);
    void Stop() { held_.reset(); }
    // When the next repeat is due; none while nothing repeats.
    std::optional<DWORD> NextDue() const;
    // The repeat due by now, if any; the one after it is scheduled.
    std::optional<InputEvent> Take(DWORD now);

private:
    std::optional<InputEvent> held_;
    DWORD due_ = 0;
    int interval_ = 0;  // ms
};

}  // namespace platform
