// The saver's preview run inside the test program's own process, in plain types.
#pragma once

#include <cstdint>

int RunSaverPreview(std::uintptr_t parent);
