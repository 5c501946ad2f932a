// Window timers: each fires one WM_TIMER when due however late it is, and
// timers due at the same instant fire in the order they were started.
#pragma once

#include <optional>
#include <vector>

#include "platform/api.h"

namespace platform {

struct Timer {
    HWND window;
    UINT id;
    UINT period;
    DWORD due;
    uint64_t started;  // start order, for timers due at the same instant
};

struct TimerTable {
    std::vector<Timer> timers;
    uint64_t nextStart = 0;
};

// The timer that is due at now, earliest first; its next due time is set.
std::optional<Timer> TakeDueTimer(DWORD now);
std::optional<DWORD> NextTimerDue();
void KillTimersOf(HWND window);

}  // namespace platform
