// Window timers on the platform clock.
#include "platform/core/timers.h"

#include <algorithm>

#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"

namespace platform {

namespace {

// Keeps window timers in one unsorted table and finds the due or the earliest one by scanning it.
// SetTimer enters or restarts a timer, TakeDueTimer hands out one and moves its due time on, and
// NextTimerDue tells how long a wait may last. Times wrap, so they are compared by signed
// difference.
TimerTable& Table() { return State().timers; }

// Wrap-safe "a is at or before b" on the 32-bit millisecond clock.
bool AtOrBefore(DWORD a, DWORD b) { return static_cast<int32_t>(a - b) <= 0; }

}  // namespace

std::optional<Timer> TakeDueTimer(DWORD now) {
    auto& timers = Table().timers;
    Timer* chosen = nullptr;
    for (Timer& timer : timers) {
        if (!AtOrBefore(timer.due, now)) continue;
        if (chosen == nullptr || static_cast<int32_t>(timer.due - chosen->due) < 0 ||
            (timer.due == chosen->due && timer.started < chosen->started)) {
            chosen = &timer;
        }
    }
    if (chosen == nullptr) return std::nullopt;
    // Copied before the due time moves, so the caller sees the instant that fired.
    Timer fired = *chosen;
    // One message however late; the next one is a whole period away.
    chosen->due += chosen->period;
    // Due 100, period 50, taken at 275: 150 has passed too, so the next is 325 and the missed ones
    // are dropped.
    if (AtOrBefore(chosen->due, now)) chosen->due = now + chosen->period;
    return fired;
}

std::optional<DWORD> NextTimerDue() {
    auto& timers = Table().timers;
    if (timers.empty()) return std::nullopt;
    DWORD now = TheBackend().Now();
    DWORD earliest = timers.front().due;
    for (const Timer& timer : timers) {
        if (static_cast<int32_t>(timer.due - earliest) < 0) earliest = timer.due;
    }
    // An overdue timer reports now, so the due time minus now is 0 and not a wrapped, huge value.
    return AtOrBefore(earliest, now) ? now : earliest;
}

void KillTimersOf(HWND window) {
    auto& timers = Table().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [window](const Timer& t) { return t.window == window; }),
                 timers.end());
}

}  // namespace platform

using namespace platform;

UINT SetTimer(HWND window, UINT id, UINT period, TIMERPROC) {
    if (!DesktopStarted() || FindWindow(window) == nullptr) return 0;
    // A period of 0 would leave the timer due forever.
    UINT effective = period == 0 ? 1 : period;
    DWORD now = TheBackend().Now();
    TimerTable& table = Table();
    for (Timer& timer : table.timers) {
        if (timer.window == window && timer.id == id) {
            timer.period = effective;
            timer.due = now + effective;
            // A restarted timer queues behind others due at the same instant.
            timer.started = table.nextStart++;
            return id == 0 ? 1 : id;
        }
    }
    table.timers.push_back({window, id, effective, now + effective, table.nextStart++});
    // 0 means failure, so a timer with id 0 answers 1 while the table keeps it under 0.
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT id) {
    auto& timers = Table().timers;
    auto found = std::find_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == window && t.id == id; });
    if (found == timers.end()) return FALSE;
    timers.erase(found);
    return TRUE;
}

DWORD GetCurrentTime() { return DesktopStarted() ? TheBackend().Now() : 0; }
