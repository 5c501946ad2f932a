// Resource look-up in registered modules: icons and dialog templates.
#pragma once

#include "platform/api.h"
#include "platform/module.h"

namespace platform {

struct IconRef {
    const IconEntry* moduleIcon = nullptr;  // a module's icon
    WORD systemId = 0;                      // or one of the platform's IDI_ icons
};

IconRef ResolveIcon(HICON icon);
// A template by number or by name (names match without regard to case).
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name);

}  // namespace platform
