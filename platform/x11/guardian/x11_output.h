// Xlib's connection without its idle reads: XFlush and XPending read the
// socket each time, which on a quiet connection is a failing system call.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace platform {

// Whether requests wait in Xlib's buffer.
bool OutputWaiting(Display* display);

// Writes what waits, and reads nothing.
void FlushWithoutReading(Display* display);

// Brings what the server sent into Xlib's queue: when poll says the connection is readable, or when it has
// read since `seen` without Xlib taking it in (a round trip or a write reads what came meanwhile, which then
// lies where poll cannot see it). Reads nothing otherwise. `seen` is the caller's, kept between calls.
void ReadEvents(Display* display, bool readable, uint64_t& seen);

}  // namespace platform
