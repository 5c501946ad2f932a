// Xlib's output without its reads: XFlush and XPending also read from the
// connection, which on a quiet connection is a failing system call each time.
#pragma once

#include <X11/Xlib.h>

namespace platform {

// Whether requests wait in Xlib's buffer.
bool OutputWaiting(Display* display);

// Writes what waits. Reads only when the write itself took in what the server sent meanwhile: that then
// lies where poll cannot see it, so it is read as XFlush would, and nothing waits unseen.
void FlushWithoutReading(Display* display);

}  // namespace platform
