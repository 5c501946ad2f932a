// Xlib's output buffer through Xlib's extension interface, the one user of it.
#include "platform/x11/guardian/x11_output.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <xcb/xcb.h>

namespace platform {

bool OutputWaiting(Display* display) { return display->bufptr != display->buffer; }

void FlushWithoutReading(Display* display) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    uint64_t before = xcb_total_read(connection);
    LockDisplay(display);
    _XSend(display, nullptr, 0);
    UnlockDisplay(display);
    if (xcb_total_read(connection) != before) XEventsQueued(display, QueuedAfterReading);
}

}  // namespace platform
