// The message-filter hook that turns F1 in any of the module's dialogs into
// the registered help message, posted to the dialog's top-level window.
#pragma once

#include "platform/api.h"

LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t code, WPARAM wParam, MSG* message);
