// The real displays' platform clock: milliseconds of the monotonic clock, wrapping as DWORD does.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/api.h"

namespace platform {

inline DWORD MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace platform
