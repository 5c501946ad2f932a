// Keeps typed and stored passwords off the disk: a process of the program
// writes no core file and cannot be read by a debugger of the same user.
#pragma once

namespace platform {

// Called first in main, before any password can be read or typed.
void KeepSecretsOffTheDisk();

}  // namespace platform
