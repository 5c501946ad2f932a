// Whether a window manager runs on the display: the EWMH check window named on
// the root, which names itself (a stale one left by a manager that died does not).
#include <X11/Xatom.h>

#include "platform/x11/x11_backend_impl.h"

namespace platform {

bool X11Backend::WindowManagerRuns() {
    Impl& x = *impl_;
    if (x.embed) return false;
    Atom check = XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = static_cast<Window>(OneIdProperty(x.display, x.root, check, XA_WINDOW));
    return named != None && OneIdProperty(x.display, named, check, XA_WINDOW) == named;
}

}  // namespace platform
