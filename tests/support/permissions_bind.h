// Root writes into a read-only folder all the same: a test process that must meet a read-only
// place drops, for itself and what it runs, the capabilities that override file permissions.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

// Call in a child process only: the capabilities never come back. True when permissions now bind
// (for any other user they always did); false where the system would not let them go.
inline bool MakePermissionsBind(const char* readOnlyPlace) {
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Out of the bounding set, so a program run as root after exec does not get it back.
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && geteuid() == 0) return false;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) return false;
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
        data[capability / 32].inheritable &= ~(1u << (capability % 32));
        if (syscall(SYS_capset, &header, data) != 0) return false;
    }
    return access(readOnlyPlace, W_OK) != 0;
}

}  // namespace testsupport
