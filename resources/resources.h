// The module's resources as constant data: dialog templates and the icon.
#pragma once

#include <cstddef>

#include "platform/module.h"

extern const platform::DialogTemplate ModuleDialogs[];
extern const std::size_t ModuleDialogCount;

extern const platform::IconEntry ModuleIcons[];
extern const std::size_t ModuleIconCount;
