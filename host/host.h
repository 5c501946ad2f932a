// The platform's start-up: reads the host options, chooses the backend,
// starts the desktop, runs the module's entry and reports how the run ended.
#pragma once

#include "platform/module.h"

namespace platform {

// The process exit status: the module's exit code, 124 when the run was cut
// short (--run-for, or input that can never come), 2 for bad host input.
int RunHost(int argc, char** argv, const ModuleDefinition& module);

}  // namespace platform
