// The module's own encoding, run on a throwaway headless desktop.
#include "tests/support/stored_password.h"

#include <cstring>
#include <memory>
#include <vector>

#include "password/encoding.h"
#include "platform/core/desktop.h"
#include "platform/headless/headless_backend.h"

namespace testsupport {

// Runs EncodePassword between starting and resetting a headless desktop, so a desktop exists only
// for the call.
std::string StoredPassword(const char* text) {
    platform::StartDesktop(std::make_unique<platform::HeadlessBackend>(platform::Surface(16, 16, 0), 0, std::nullopt,
                                                                        std::vector<platform::InputEvent>{}));
    char buffer[21] = {};
    // Copies at most 20 bytes, leaving the 21st zero: a 25-character text is cut to its first 20.
    std::strncpy(buffer, text, 20);
    EncodePassword(buffer);
    platform::ResetDesktop();
    return buffer;
}

}  // namespace testsupport
