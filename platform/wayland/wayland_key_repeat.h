// Key repeat, which Wayland leaves to the client: the held key goes down again after the delay and
// then rate times a second (wl_keyboard.repeat_info), until it is released, another key goes down or
// the keyboard leaves. What a repeat sends is the caller's; times are ms of the platform clock.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class WaylandKeyRepeat {
public:
    // The key of keycode `code` went down at `now`; it repeats when `repeats` and rate > 0.
    void Pressed(uint32_t code, bool repeats, int rate, int delay, uint32_t now);
    void Released(uint32_t code);
    void Stop() { held_ = false; }
    // When the next repeat is due; none while nothing repeats.
    std::optional<uint32_t> NextDue() const;
    // Ms from `now` until the next repeat; -1: none.
    int Timeout(uint32_t now) const;
    // Whether a repeat is due by `now`; the one after it is scheduled.
    bool Take(uint32_t now);

private:
    bool held_ = false;
    uint32_t code_ = 0;
    uint32_t due_ = 0;
    uint32_t interval_ = 0;
};

}  // namespace platform
