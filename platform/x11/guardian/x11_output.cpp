// Xlib's output buffer and its reading, through Xlib's extension interface
// and the XCB connection under it: the one user of either.
#include "platform/x11/guardian/x11_output.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <xcb/xcb.h>

namespace platform {

bool OutputWaiting(Display* display) { return display->bufptr != display->buffer; }

void FlushWithoutReading(Display* display) {
    LockDisplay(display);
    _XSend(display, nullptr, 0);
    UnlockDisplay(display);
}

void ReadEvents(Display* display, bool readable, uint64_t& seen) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (readable || xcb_total_read(connection) != seen) XEventsQueued(display, QueuedAfterReading);
    seen = xcb_total_read(connection);
}

}  // namespace platform
