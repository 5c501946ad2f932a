// No core file, not dumpable, and the module's passwords never swapped out.
#include "host/secret_safety.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>

// The program's writable data, where the module's state lives, as the linker marks it.
extern "C" char __data_start[];
extern "C" char _end[];

namespace platform {

namespace {

// Far deeper than a dialog procedure's buffers ever sit below main: the desktop's calls nest a few dozen deep.
constexpr std::size_t kLockedStack = 256 * 1024;

// Touches the stack below the caller so that all of it is mapped, then locks it.
[[gnu::noinline]] void LockStackBelow(const char* top) {
    volatile char reach[kLockedStack];
    for (std::size_t i = 0; i < kLockedStack; i += 4096) reach[i] = 0;
    auto low = reinterpret_cast<std::uintptr_t>(&reach[0]);
    auto high = reinterpret_cast<std::uintptr_t>(top);
    if (high > low) mlock(reinterpret_cast<const void*>(low), high - low);
}

}  // namespace

void KeepSecretsOffTheDisk() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0);
}

OpenToThePortal::OpenToThePortal() { prctl(PR_SET_DUMPABLE, 1); }

OpenToThePortal::~OpenToThePortal() { prctl(PR_SET_DUMPABLE, 0); }

void LockSecretsInMemory() {
    mlock(__data_start, static_cast<std::size_t>(_end - __data_start));
    // Reaching that far down must not itself overflow a stack the user made small.
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < 4 * kLockedStack)) {
        return;
    }
    char top = 0;
    LockStackBelow(&top);
}

}  // namespace platform
