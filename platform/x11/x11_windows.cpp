// The X11 backend's windows: override-redirect windows for the saver and what
// sits on it, managed windows for dialogs, their stacking, titles and moves.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "platform/x11/x11_backend_impl.h"
#include "platform/core/text_util.h"
#include "platform/x11/x11_errors.h"

namespace platform {

namespace {

// Ties each shown platform window to an X window and keeps the two in step. WindowShown adds an
// entry to the windows list in one of three ways: drawn into the lent window, managed by a window
// manager, or override-redirect; the later calls find that entry by its HWND. The list's order is
// also the stacking order, bottom first, which WindowActivated changes and KeepOnTop restores.
// Rectangles are in platform pixels, turned into the server's by Up and back by Down. Moves made
// on the display return through OnConfigure as WindowMoved events.
bool Covers(const Rect& rect, int width, int height) {
    return rect.left <= 0 && rect.top <= 0 && rect.right >= width && rect.bottom >= height;
}

}  // namespace

void X11Backend::Impl::CreateOverrideRedirect(X11Window& w) {
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone, so its place in the stack is held by
    // KeepOnTop instead.
    attributes.override_redirect = True;
    // The screen under it stays until the first paint: no flash. Inside a cover, the picture the scene shows.
    attributes.background_pixmap = insideCover && target != link.cover ? ParentRelative : None;
    // Without a border pixel the border is copied from the parent, which the server refuses when
    // the depths differ.
    attributes.border_pixel = 0;
    // Inside a cover the input goes on to the cover, whose guardian forwards it.
    attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | (insideCover ? 0 : kInputEvents);
    attributes.cursor = cursorHidden ? invisibleCursor : arrowCursor;
    w.crop = {0, 0};
    // X refuses a window of zero width or height.
    w.width = std::max(1, w.info.rect.Width());
    w.height = std::max(1, w.info.rect.Height());
    // The saver's window covers the strip too narrow for a block as well; it stays black.
    int xWidth = w.coversScreen ? std::max(Up(w.width), physicalWidth) : Up(w.width);
    // At scale 2 a screen 1081 pixels high has 540 whole blocks, which cover 1080; the larger
    // value takes in the last row.
    int xHeight = w.coversScreen ? std::max(Up(w.height), physicalHeight) : Up(w.height);
    w.xid = XCreateWindow(display, insideCover ? target : root, Up(w.info.rect.left), Up(w.info.rect.top),
                          static_cast<unsigned>(xWidth), static_cast<unsigned>(xHeight), 0, pixels.depth,
                          InputOutput, pixels.visual,
                          CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWEventMask | CWCursor, &attributes);
    XClassHint classHint{const_cast<char*>("quorls"), const_cast<char*>("Quorls")};
    XSetClassHint(display, w.xid, &classHint);
    // A long, because Xlib takes format 32 data as an array of longs, even where a long has 64
    // bits.
    long pid = getpid();
    XChangeProperty(display, w.xid, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapRaised(display, w.xid);
    // No window manager can hold up this map request, so the window counts as mapped at once;
    // CreateManaged leaves the flag unset.
    w.mapped = true;
}

void X11Backend::Impl::CreateManaged(X11Window& w) {
    // A window manager draws the frame and title: the platform's own stay outside the X window.
    const Rect frame = w.info.framedByDisplay ? w.info.frame : Rect{};
    // With a frame of 4 at the left and right and 23 at the top, surface pixel (4, 23) lands on
    // the X window's (0, 0), and a 200 pixel wide rectangle gives a window 192 wide.
    w.crop = {frame.left, frame.top};
    w.width = std::max(1, w.info.rect.Width() - frame.left - frame.right);
    w.height = std::max(1, w.info.rect.Height() - frame.top - frame.bottom);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | kInputEvents;
    attributes.cursor = cursorHidden ? invisibleCursor : arrowCursor;
    w.xid = XCreateWindow(display, root, Up(w.info.rect.left + frame.left), Up(w.info.rect.top + frame.top),
                          static_cast<unsigned>(Up(w.width)), static_cast<unsigned>(Up(w.height)), 0, pixels.depth,
                          InputOutput, pixels.visual, CWBackPixmap | CWBorderPixel | CWEventMask | CWCursor,
                          &attributes);
    // Set before the map request, which is when a window manager reads them to place and frame the
    // window.
    SetManagedProperties(w);
    XMapRaised(display, w.xid);
}

// Runs again from WindowMoved after a resize, since the size limits set here would otherwise hold
// the window at its old size.
void X11Backend::Impl::SetManagedProperties(X11Window& w) {
    XStoreName(display, w.xid, w.info.title.c_str());
    // The title goes out twice: XStoreName sends its bytes as they are, and netWmName carries them
    // as UTF-8.
    std::string utf8 = Utf8FromLatin1(w.info.title);
    XChangeProperty(display, w.xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XClassHint classHint{const_cast<char*>("quorls"), const_cast<char*>("Quorls")};
    XSetClassHint(display, w.xid, &classHint);
    // With this protocol a close request arrives as a message; without it a window manager may cut
    // the whole connection.
    XSetWMProtocols(display, w.xid, &atoms.deleteWindow, 1);
    // Dialogs keep their size; the position is the platform's (centred where it centres them).
    XSizeHints* size = XAllocSizeHints();
    if (size != nullptr) {
        size->flags = USPosition | PPosition | PMinSize | PMaxSize;
        size->x = Up(w.info.rect.left + w.crop.x);
        size->y = Up(w.info.rect.top + w.crop.y);
        // Equal limits tell the window manager that the window cannot be resized.
        size->min_width = size->max_width = Up(w.width);
        size->min_height = size->max_height = Up(w.height);
        XSetWMNormalHints(display, w.xid, size);
        XFree(size);
    }
    XWMHints* hints = XAllocWMHints();
    if (hints != nullptr) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(display, w.xid, hints);
        XFree(hints);
    }
    Atom type = atoms.typeNormal;
    // Only an owner with an X window of its own can be named here; for a lent window or none, this
    // stays a normal window.
    if (X11Window* owner = Find(w.info.owner); owner != nullptr && owner->own) {
        XSetTransientForHint(display, w.xid, owner->xid);
        type = atoms.typeDialog;
    }
    XChangeProperty(display, w.xid, atoms.windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    long pid = getpid();
    XChangeProperty(display, w.xid, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (!iconProperty.empty()) {
        XChangeProperty(display, w.xid, atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(iconProperty.data()), static_cast<int>(iconProperty.size()));
    }
}

// Something of another program came over the saver: ours go back on top, in our order.
void X11Backend::Impl::KeepOnTop() {
    // XQueryTree lists the children from bottom to top, so whatever follows grabWindow lies above
    // it. With no grab window nothing matches, and the stack is left as it is.
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return;
    bool foreignAbove = false;
    bool seenSaver = false;
    {
        // Another program's window can vanish between the list and the query, and that error must
        // not reach the default handler, which ends the program.
        X11ErrorTrap trap(display);
        for (unsigned i = 0; i < count && !foreignAbove; ++i) {
            if (children[i] == grabWindow) {
                seenSaver = true;
            } else if (seenSaver && !IsOurs(children[i])) {
                // Unmapped windows hide nothing, so only a viewable one counts as above.
                XWindowAttributes attributes{};
                foreignAbove = XGetWindowAttributes(display, children[i], &attributes) &&
                               attributes.map_state == IsViewable;
            }
        }
    }
    if (children != nullptr) XFree(children);
    if (!foreignAbove) return;
    // Each raise goes over the one before: the grab window first, then the rest in list order, so
    // the last entry ends on top.
    XRaiseWindow(display, grabWindow);
    for (X11Window& w : windows) {
        if (w.own && !w.managed && w.xid != grabWindow) XRaiseWindow(display, w.xid);
    }
}

void X11Backend::Impl::Focus(X11Window& w) {
    if (insideCover) return;  // the guardian holds the focus and the keyboard
    // Errors of a focus request that came too late (the window went) are of no consequence.
    XSetInputFocus(display, w.xid, RevertToParent, CurrentTime);
    // The window manager is asked as well, through the root window, as it may keep its own idea of
    // the active window.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = w.xid;
    message.xclient.message_type = atoms.activeWindow;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // from an application
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

void X11Backend::Impl::Forget(HWND hwnd) {
    auto it = std::find_if(windows.begin(), windows.end(), [hwnd](const X11Window& w) { return w.hwnd == hwnd; });
    if (it == windows.end()) return;
    if (it->own) {
        // The grabs go before their window does, and grabWindow returns to 0, so that a later
        // covering window can take the input.
        if (it->xid == grabWindow) ReleaseInput();
        XDestroyWindow(display, it->xid);
    }
    // Later entries move down, so pointers and references into windows do not survive this call.
    windows.erase(it);
}

void X11Backend::Impl::OnConfigure(const XConfigureEvent& e) {
    if (e.window == target && (embed || target == root)) {
        physicalWidth = e.width;
        physicalHeight = e.height;
        // Whole blocks only: 1367 server pixels at scale 2 give 683, and the rest is left to
        // BlackOutLeftOver.
        width = std::max(1, e.width / scale);
        height = std::max(1, e.height / scale);
        for (X11Window& w : windows) {
            if (w.own) continue;
            w.width = width;
            w.height = height;
        }
        if (!embed) return;
    }
    for (X11Window& w : windows) {
        if (w.xid != e.window || !w.own || !w.managed) continue;
        // Reparenting window managers report positions in their frame: ask where it is on the screen.
        int x = 0;
        int y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, w.xid, root, 0, 0, &x, &y, &child)) return;
        // From the X window's corner back to the platform's: (108, 230) at scale 2 is (54, 115),
        // and less a crop of (4, 23) the corner is (50, 92).
        Point corner{Down(x) - w.crop.x, Down(y) - w.crop.y};
        // WindowShown and WindowMoved store their own position in reported, so the echo of the
        // platform's own move raises no event.
        if (corner.x == w.reported.x && corner.y == w.reported.y) return;
        w.reported = corner;
        w.info.rect = w.info.rect.Offset(corner.x - w.info.rect.left, corner.y - w.info.rect.top);
        InputEvent moved;
        moved.kind = InputEvent::Kind::WindowMoved;
        moved.time = MonotonicMs();
        moved.window = w.hwnd;
        moved.x = Clamp16(corner.x);
        moved.y = Clamp16(corner.y);
        events.push_back(moved);
        return;
    }
}

void X11Backend::WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) {
    Impl& x = *impl_;
    // Showing a window again replaces its old entry, so an HWND is in the list once at most.
    x.Forget(window);
    X11Window w;
    w.hwnd = window;
    w.info = info;
    // Only the address is kept: the surface must live until another replaces it or the window is
    // forgotten.
    w.surface = &pixels;
    w.reported = {info.rect.left, info.rect.top};
    if (x.embed) {
        // Drawn straight into the lent window, which is already on the screen.
        w.xid = x.target;
        w.own = false;
        // Paint subtracts crop, so a window at left 10 has crop -10 and its first column lands on
        // column 10 of the lent window.
        w.crop = {-info.rect.left, -info.rect.top};
        w.width = x.width;
        w.height = x.height;
        w.exposed = true;
        w.mapped = true;
        x.windows.push_back(w);
        // Recorded changes wait for Present; a surface without them is sent whole here.
        if (!pixels.HasChanges()) x.Paint(x.windows.back(), pixels.Bounds());
        return;
    }
    // A window manager handles children of the root only, so inside a cover even a dialog is made
    // override-redirect.
    w.managed = info.managed && !x.insideCover;
    if (w.managed) {
        x.CreateManaged(w);
        // The server refuses focus to a window not yet viewable, so it waits for the map. The flag
        // is set before push_back, which stores a copy.
        w.focusWhenMapped = true;
        x.windows.push_back(w);
        return;
    }
    w.coversScreen = info.topmost && info.owner == 0 && Covers(info.rect, x.width, x.height);
    x.saverShown = x.saverShown || w.coversScreen;
    x.CreateOverrideRedirect(w);
    x.windows.push_back(w);
    // Only the first covering window takes the input, and only after it is mapped, since a grab
    // fails on a window that is not viewable. TakeInput may wait about a second here.
    if (w.coversScreen && x.grabWindow == 0 && !x.insideCover) x.TakeInput(x.windows.back());
    XFlush(x.display);
}

// Hiding destroys the X window just as WindowDestroyed does; showing it again makes a new one.
void X11Backend::WindowHidden(HWND window) {
    impl_->Forget(window);
    XFlush(impl_->display);
}

void X11Backend::WindowDestroyed(HWND window) {
    impl_->Forget(window);
    XFlush(impl_->display);
}

void X11Backend::WindowRetitled(HWND window, const std::string& title) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr) return;
    // Kept for windows without a frame too; SetManagedProperties reads it again after a resize.
    w->info.title = title;
    if (!w->managed) return;
    XStoreName(x.display, w->xid, title.c_str());
    std::string utf8 = Utf8FromLatin1(title);
    XChangeProperty(x.display, w->xid, x.atoms.netWmName, x.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XFlush(x.display);
}

void X11Backend::WindowMoved(HWND window, const Rect& rect) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr) return;
    bool resized = rect.Width() != w->info.rect.Width() || rect.Height() != w->info.rect.Height();
    w->info.rect = rect;
    w->reported = {rect.left, rect.top};
    if (resized) {
        // The platform has replaced the surface; the next Present hands over the new one.
        w->surface = nullptr;
    }
    if (!w->own) {
        w->crop = {-rect.left, -rect.top};
        // Nothing is drawn yet: the next Present sends the whole surface at its new place.
        w->pendingPaint = w->pendingPaint.Union(Rect{0, 0, rect.Width(), rect.Height()});
        return;
    }
    const Rect frame = w->managed && w->info.framedByDisplay ? w->info.frame : Rect{};
    w->width = std::max(1, rect.Width() - frame.left - frame.right);
    w->height = std::max(1, rect.Height() - frame.top - frame.bottom);
    // The new size limits go first, so that the window manager does not hold the resize to the old
    // ones.
    if (w->managed && resized) x.SetManagedProperties(*w);
    XMoveResizeWindow(x.display, w->xid, x.Up(rect.left + frame.left), x.Up(rect.top + frame.top),
                      static_cast<unsigned>(x.Up(w->width)), static_cast<unsigned>(x.Up(w->height)));
    // Replaces what was pending, as areas of the old surface mean nothing in the new one.
    if (resized) w->pendingPaint = Rect{0, 0, rect.Width(), rect.Height()};
    XFlush(x.display);
}

void X11Backend::WindowActivated(HWND window) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr || !w->own) return;
    XRaiseWindow(x.display, w->xid);
    // Raised last, stacked last: the order KeepOnTop restores.
    X11Window moved = *w;
    // The copy is taken before this, because erasing leaves w pointing at another entry or past
    // the end.
    x.windows.erase(x.windows.begin() + (w - x.windows.data()));
    x.windows.push_back(moved);
    X11Window& top = x.windows.back();
    // Override-redirect windows are only raised; the keyboard stays where it is.
    if (top.managed) {
        if (top.mapped) x.Focus(top);
        else top.focusWhenMapped = true;
    }
    XFlush(x.display);
}

}  // namespace platform
