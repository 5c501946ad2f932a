// Key repeat: one deadline, moved on by the rate.
#include "platform/wayland/guardian/key_repeat.h"

#include <algorithm>

namespace platform {

void KeyRepeat::Pressed(uint32_t code, bool repeats, const GuardianMessage& message, int rate, int delay,
                        int64_t now) {
    if (!repeats || rate <= 0) {
        at_ = -1;  // another key stops the one that repeated
        return;
    }
    message_ = message;
    code_ = code;
    every_ = std::max(1, 1000 / rate);
    at_ = now + std::max(0, delay);
}

void KeyRepeat::Released(uint32_t code) {
    if (code == code_) at_ = -1;
}

bool KeyRepeat::Due(int64_t now, GuardianMessage& message) {
    if (at_ < 0 || now < at_) return false;
    message = message_;
    at_ += every_;
    // A late wake sends one repeat, not the ones it slept through.
    if (at_ <= now) at_ = now + every_;
    return true;
}

int KeyRepeat::Timeout(int64_t now) const {
    return at_ < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, at_ - now));
}

}  // namespace platform
