// The X11 backend inside a guardian's cover: the cover checked at start, the
// signs of life and the "closed" sent to the guardian, and the input it forwards.
#include <unistd.h>

#include <algorithm>

#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"

namespace platform {

// The window in the cover that shows the picture, the guardian's first: the module's windows go inside it
// with its background, so the server repaints them at once when the cover comes back after an unmap.
// The cover itself when there is none.
Window X11Backend::Impl::SceneOf(Window cover, unsigned pictureWidth, unsigned pictureHeight) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window scene = cover;
    X11ErrorTrap trap(display);
    if (XQueryTree(display, cover, &rootReturn, &parent, &children, &count) && count > 0) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[0], &attributes) && !trap.Failed() && attributes.x == 0 &&
            attributes.y == 0 && static_cast<unsigned>(attributes.width) == pictureWidth &&
            static_cast<unsigned>(attributes.height) == pictureHeight) {
            scene = children[0];
        }
    }
    if (children != nullptr) XFree(children);
    return scene;
}

bool X11Backend::Impl::JoinCover(const CoverLink& cover, std::string& error) {
    XWindowAttributes attributes{};
    unsigned w = 0;
    unsigned h = 0;
    unsigned depth = 0;
    bool found = false;
    {
        X11ErrorTrap trap(display);
        found = XGetWindowAttributes(display, cover.cover, &attributes) && !trap.Failed();
    }
    found = found && PixmapShape(static_cast<Pixmap>(cover.picture), w, h, depth);
    if (!found || !attributes.override_redirect || attributes.root != root ||
        static_cast<int>(depth) != attributes.depth) {
        error = "the guardian's cover is not on this display";
        return false;
    }
    GuardianBoard* mapped = MapGuardianBoard(cover.board);
    if (mapped == nullptr) {
        error = "the guardian's board cannot be read";
        return false;
    }
    close(cover.board);  // the mapping stays
    board.emplace(mapped, inputMustStayWithSaver, lockFlagChanges);
    insideCover = true;
    target = SceneOf(cover.cover, w, h);
    // The screen is the picture: the cover itself is as large as the root may ever grow.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    link = cover;
    link.board = -1;
    return true;
}

void X11Backend::Impl::ReadGuardian() {
    for (;;) {
        GuardianMessage message;
        int got = ReceiveGuardianMessage(link.socket, message);
        if (got == 0) return;
        if (got < 0 || !IsInputMessage(message.kind)) {
            // The guardian is gone, and the cover with it: nothing is left to draw in.
            ending = RunEnded{1, ""};
            return;
        }
        XEvent e{};
        switch (message.kind) {
        case GuardianMessage::KeyDown:
        case GuardianMessage::KeyUp:
            e.xkey.type = message.kind == GuardianMessage::KeyDown ? KeyPress : KeyRelease;
            e.xkey.display = display;
            e.xkey.keycode = message.detail;
            e.xkey.state = message.state;
            e.xkey.x_root = message.x;
            e.xkey.y_root = message.y;
            QueueKey(e.xkey);
            break;
        case GuardianMessage::ButtonDown:
        case GuardianMessage::ButtonUp:
            e.xbutton.type = message.kind == GuardianMessage::ButtonDown ? ButtonPress : ButtonRelease;
            e.xbutton.button = message.detail;
            e.xbutton.state = message.state;
            e.xbutton.x_root = message.x;
            e.xbutton.y_root = message.y;
            QueuePointer(e);
            break;
        default:
            e.xmotion.type = MotionNotify;
            e.xmotion.state = message.state;
            e.xmotion.x_root = message.x;
            e.xmotion.y_root = message.y;
            QueuePointer(e);
            break;
        }
    }
}

void X11Backend::ModuleClosed() {
    // A module that never showed its saver has checked no password: the guardian keeps the lock.
    if (!impl_->insideCover || !impl_->saverShown) return;
    GuardianMessage closed;
    closed.kind = GuardianMessage::Closed;
    SendGuardianMessage(impl_->link.socket, closed);
}

}  // namespace platform
