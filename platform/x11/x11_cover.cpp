// The X11 backend inside a guardian's cover: the cover checked at start, the
// signs of life and the "closed" sent to the guardian, and the input it forwards.
#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"

namespace platform {

namespace {

constexpr DWORD kAliveEveryMs = 1000;

}  // namespace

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
    insideCover = true;
    link = cover;
    target = cover.cover;
    // Alive from the start; the lock flag follows once the profile can be read.
    GuardianMessage alive;
    alive.kind = GuardianMessage::Alive;
    alive.locked = kLockUnknown;
    SendGuardianMessage(link.socket, alive);
    return true;
}

int X11Backend::Impl::TellGuardianAlive() {
    DWORD now = MonotonicMs();
    if (!aliveSent || now - lastAlive >= kAliveEveryMs) {
        // The lock flag is read afresh each time: the guardian judges an unexpected end by it.
        GuardianMessage alive;
        alive.kind = GuardianMessage::Alive;
        alive.locked = inputMustStayWithSaver && inputMustStayWithSaver() ? 1 : 0;
        SendGuardianMessage(link.socket, alive);
        aliveSent = true;
        lastAlive = now;
    }
    return static_cast<int>(kAliveEveryMs - (now - lastAlive));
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
