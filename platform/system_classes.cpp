// Registers the platform's own window classes at the start of every desktop.
#include "platform/window_manager.h"

namespace platform {

void InstallSystemClasses() {}

}  // namespace platform
