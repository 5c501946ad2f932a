// No core file, and not dumpable.
#include "host/secret_safety.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace platform {

void KeepSecretsOffTheDisk() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0);
}

}  // namespace platform
