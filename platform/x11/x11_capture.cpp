// The X11 backend's screen: its size, and the picture it shows when the module
// starts (the guardian's picture inside a cover; when embedded, what
// xscreensaver-getimage gives or XScreenSaver's screenshot; else what the target shows).
#include <X11/Xatom.h>

#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"

namespace platform {

unsigned long OneIdProperty(Display* display, Window window, Atom property, Atom type) {
    Atom found = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long id = 0;
    X11ErrorTrap trap(display);
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &found, &format, &items, &after, &data) ==
            Success &&
        found == type && format == 32 && items == 1 && data != nullptr) {
        id = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
    return trap.Failed() ? 0 : id;
}

bool X11Backend::Impl::CaptureScreenshotProperty(Surface& into) {
    auto pixmap = static_cast<Pixmap>(OneIdProperty(display, target, atoms.screenshot, XA_PIXMAP));
    return pixmap != None && CapturePixmap(pixmap, into);
}

bool X11Backend::Impl::PixmapShape(Pixmap pixmap, unsigned& width, unsigned& height, unsigned& depth) {
    Window pixmapRoot = 0;
    int x = 0;
    int y = 0;
    unsigned border = 0;
    X11ErrorTrap trap(display);
    return XGetGeometry(display, pixmap, &pixmapRoot, &x, &y, &width, &height, &border, &depth) && !trap.Failed();
}

Rect X11Backend::Impl::PhysicalBounds(const Surface& surface) const {
    return {0, 0, Up(surface.Width()), Up(surface.Height())};
}

bool X11Backend::Impl::CapturePixmap(Pixmap pixmap, Surface& into) {
    unsigned w = 0;
    unsigned h = 0;
    unsigned depth = 0;
    if (!PixmapShape(pixmap, w, h, depth) || static_cast<int>(depth) != pixels.depth) return false;
    Rect area = Rect{0, 0, static_cast<int>(w), static_cast<int>(h)}.Intersect(PhysicalBounds(into));
    return transfer->Get(pixmap, pixels, area, into, {0, 0}, scale);
}

void X11Backend::Impl::CaptureTarget(Surface& into) {
    if (insideCover) {
        if (!CapturePixmap(static_cast<Pixmap>(link.picture), into)) into.Fill(into.Bounds(), 0);
        return;
    }
    if (embed && standIn) {
        standIn(into);
        return;
    }
    // Embedded, the picture is the one the user chose for XScreenSaver's image hacks, when its helper gives one.
    if (embed && (CaptureWithGetImage(into) || CaptureScreenshotProperty(into))) return;
    // What the window shows now; a window that cannot be read (unmapped, off screen) gives black.
    if (!transfer->Get(target, pixels, PhysicalBounds(into), into, {0, 0}, scale)) into.Fill(into.Bounds(), 0);
}

int X11Backend::ScreenWidth() { return impl_->width; }

int X11Backend::ScreenHeight() { return impl_->height; }

int X11Backend::Scale() const { return impl_->scale; }

void X11Backend::CaptureScreen(Surface& into) {
    // Unset, not cleared: the capture writes every pixel (or fills black when it fails).
    into = Surface::Unset(impl_->width, impl_->height);
    impl_->CaptureTarget(into);
}

}  // namespace platform
