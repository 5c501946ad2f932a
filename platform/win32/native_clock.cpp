// The performance counter in milliseconds.
#include <windows.h>

#include "platform/win32/native.h"

namespace win32 {

uint64_t ClockMs() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<uint64_t>(value.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    auto ticks = static_cast<uint64_t>(now.QuadPart);
    // Split so the product cannot overflow however long Windows has run.
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

}  // namespace win32
