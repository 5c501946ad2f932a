// What the guardian and the X11 backend both need of a display: opening it,
// with a one-line reason when it cannot be, and a cursor that shows nothing.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform {

// The display by name ($DISPLAY when the name is empty); null with the reason when it cannot be opened.
Display* OpenDisplay(const std::string& name, std::string& error);

Cursor MakeInvisibleCursor(Display* display, Window root);

}  // namespace platform
