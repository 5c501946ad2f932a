// Whether a window manager runs on the display: the EWMH check window named on
// the root, which names itself (a stale one left by a manager that died does not).
#include <X11/Xatom.h>

#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"

namespace platform {
namespace {

Window CheckWindowOf(Display* display, Window window, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    X11ErrorTrap trap(display);
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data != nullptr) {
        found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return trap.Failed() ? None : found;
}

}  // namespace

bool X11Backend::WindowManagerRuns() {
    Impl& x = *impl_;
    if (x.embed) return false;
    Atom check = XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", False);
    Window named = CheckWindowOf(x.display, x.root, check);
    return named != None && CheckWindowOf(x.display, named, check) == named;
}

}  // namespace platform
