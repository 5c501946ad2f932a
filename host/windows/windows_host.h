// The Windows program's start-up: host options, Windows' command line, the run.
#pragma once

#include <string>
#include <vector>

#include "platform/module.h"

namespace platform {

// The process exit status: the module's exit code, 2 for bad input.
int RunWindowsHost(const std::vector<std::string>& arguments, const ModuleDefinition& module);

}  // namespace platform
