// The host options' --window-id reader, which the Windows build has no X11 backend to lend.
#include <string>

#include "host/windows/windows_command.h"

namespace platform {

bool ParseWindowId(const std::string& text, unsigned long& id) {
    uint64_t window = 0;
    if (!ParseWindowHandle(text, window)) return false;
    id = static_cast<unsigned long>(window);
    return true;
}

}  // namespace platform
