// The repeat schedule: a late wake-up sends one repeat and schedules from its own time, never a burst.
#include "platform/wayland/wayland_key_repeat.h"

#include <algorithm>

namespace platform {

void WaylandKeyRepeat::Pressed(const InputEvent& key, bool repeats, int rate, int delay, DWORD now) {
    held_.reset();
    if (!repeats || rate <= 0) return;
    held_ = key;
    interval_ = std::max(1, 1000 / rate);
    due_ = now + static_cast<DWORD>(std::max(delay, 0));
}

void WaylandKeyRepeat::Released(WORD vk) {
    if (held_ && held_->vk == vk) held_.reset();
}

std::optional<DWORD> WaylandKeyRepeat::NextDue() const {
    if (!held_) return std::nullopt;
    return due_;
}

std::optional<InputEvent> WaylandKeyRepeat::Take(DWORD now) {
    if (!held_ || static_cast<int32_t>(now - due_) < 0) return std::nullopt;
    InputEvent repeat = *held_;
    repeat.time = now;
    due_ = now + static_cast<DWORD>(interval_);
    return repeat;
}

}  // namespace platform
