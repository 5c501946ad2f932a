// The X11 backend's monitors, as RandR tells them (xrandr --setmonitor makes
// them too): the primary output's monitor, else the one holding the pointer.
#include <X11/extensions/Xrandr.h>

#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"

namespace platform {

void X11Backend::Impl::FindRandr() {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    randrMonitors = XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
                    (major > 1 || (major == 1 && minor >= 5));
}

MonitorLayout X11Backend::Monitors() {
    Impl& x = *impl_;
    // A lent window is the whole screen of the program that lent it.
    if (x.embed || !x.randrMonitors) return {};
    int count = 0;
    XRRMonitorInfo* found = nullptr;
    {
        X11ErrorTrap trap(x.display);
        found = XRRGetMonitors(x.display, x.root, True, &count);
        if (trap.Failed()) count = 0;
    }
    MonitorLayout layout;
    Point pointer = CursorPos();
    std::optional<std::size_t> primary;
    std::optional<std::size_t> underPointer;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = found[i];
        Rect rect{x.Down(m.x), x.Down(m.y), x.Down(m.x + m.width), x.Down(m.y + m.height)};
        if (rect.Empty()) continue;
        if (m.primary && !primary) primary = layout.monitors.size();
        if (rect.Contains(pointer.x, pointer.y) && !underPointer) underPointer = layout.monitors.size();
        layout.monitors.push_back(rect);
    }
    if (found != nullptr) XRRFreeMonitors(found);
    layout.primary = primary.value_or(underPointer.value_or(0));
    return layout;
}

}  // namespace platform
