// Storage of the module's shared values.
#include "shell/module_values.h"

ModuleValues Shared = {};
