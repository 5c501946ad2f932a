// The memory where the module keeps passwords stays out of swap once the
// module's process has asked for it: its static state, and the stack its
// dialog procedures put their buffers on.
#include "host/secret_safety.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "password/change_password.h"

namespace {

// kB locked in the mapping that holds the address, as the kernel counts it; -1 when no mapping holds it.
long LockedKbAround(const void* address) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long low = 0;
        unsigned long high = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &low, &dash, &high) == 3 && dash == '-') {
            inside = at >= low && at < high;
        } else if (inside && line.rfind("Locked:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

// Where a dialog procedure's password buffer sits: some calls below the start.
[[gnu::noinline]] long LockedAroundABufferOnTheStack(int depth) {
    volatile char typed[21] = {};
    if (depth > 0) return LockedAroundABufferOnTheStack(depth - 1) + 0 * typed[0];
    return LockedKbAround(const_cast<char*>(typed));
}

TEST(SecretSafety, TheModulesPasswordBuffersAreLockedInMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns mlock into nothing";
#endif
    rlimit limit{};
    getrlimit(RLIMIT_MEMLOCK, &limit);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 4u * 1024 * 1024) {
        GTEST_SKIP() << "this user may lock only " << limit.rlim_cur / 1024 << " kB";
    }
    platform::LockSecretsInMemory();
    EXPECT_GT(LockedKbAround(ChangePassword.StoredPassword), 0) << "the stored password read by the dialog";
    EXPECT_GT(LockedAroundABufferOnTheStack(20), 0) << "a typed password on a dialog procedure's stack";
}

}  // namespace
