// The repeat schedule, on the rate's beat; a late wake-up sends one repeat and goes on from its own
// time, never a burst. Differences of the wrapping clock are taken as signed.
#include "platform/wayland/wayland_key_repeat.h"

#include <algorithm>

namespace platform {

void WaylandKeyRepeat::Pressed(uint32_t code, bool repeats, int rate, int delay, uint32_t now) {
    held_ = repeats && rate > 0;  // another key stops the one that repeated
    if (!held_) return;
    code_ = code;
    interval_ = static_cast<uint32_t>(std::max(1, 1000 / rate));
    due_ = now + static_cast<uint32_t>(std::max(delay, 0));
}

void WaylandKeyRepeat::Released(uint32_t code) {
    if (code == code_) held_ = false;
}

std::optional<uint32_t> WaylandKeyRepeat::NextDue() const {
    if (!held_) return std::nullopt;
    return due_;
}

int WaylandKeyRepeat::Timeout(uint32_t now) const {
    if (!held_) return -1;
    return std::max(0, static_cast<int32_t>(due_ - now));
}

bool WaylandKeyRepeat::Take(uint32_t now) {
    if (!held_ || static_cast<int32_t>(now - due_) < 0) return false;
    due_ += interval_;
    if (static_cast<int32_t>(now - due_) >= 0) due_ = now + interval_;
    return true;
}

}  // namespace platform
