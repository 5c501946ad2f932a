// The X11 backend's input: the keyboard and pointer grab of a covering window,
// pointer and key events as the platform's, and the cursor.
#include <X11/Xutil.h>
#include <unistd.h>

#include "platform/x11/x11_backend_impl.h"
#include "platform/keys/keysyms.h"

namespace platform {

namespace {

// How long a covering window keeps asking for the keyboard and pointer another program holds.
constexpr int kGrabPatienceMs = 1000;
constexpr int kGrabRetryMs = 20;

}  // namespace

void X11Backend::Impl::TakeInput(X11Window& w) {
    grabWindow = w.xid;
    XSetInputFocus(display, w.xid, RevertToParent, CurrentTime);
    DWORD start = MonotonicMs();
    for (;;) {
        if (!keyboardGrabbed) {
            keyboardGrabbed =
                XGrabKeyboard(display, w.xid, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        }
        if (!pointerGrabbed) {
            pointerGrabbed = XGrabPointer(display, w.xid, False, kPointerEvents, GrabModeAsync, GrabModeAsync, None,
                                          cursorHidden ? invisibleCursor : arrowCursor, CurrentTime) == GrabSuccess;
        }
        if (keyboardGrabbed && pointerGrabbed) return;
        if (static_cast<int32_t>(MonotonicMs() - start) >= kGrabPatienceMs) break;
        usleep(kGrabRetryMs * 1000);
    }
    // A lock that lets keys through to another program is worse than none; a plain saver carries on.
    if (inputMustStayWithSaver && inputMustStayWithSaver()) {
        ending = RunEnded{1, "another program holds the keyboard or the pointer, so the password-protected saver "
                             "does not start"};
    }
}

void X11Backend::Impl::ReleaseInput() {
    if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
    keyboardGrabbed = pointerGrabbed = false;
    grabWindow = 0;
}

void X11Backend::Impl::QueuePointer(const XEvent& e) {
    InputEvent event;
    event.time = MonotonicMs();
    unsigned state = 0;
    if (e.type == MotionNotify) {
        event.kind = InputEvent::Kind::PointerMove;
        event.x = Clamp16(Down(e.xmotion.x_root));
        event.y = Clamp16(Down(e.xmotion.y_root));
        state = e.xmotion.state;
        event.window = HwndOf(e.xmotion.window);
    } else {
        switch (e.xbutton.button) {
        case Button1: event.button = Button::Left; break;
        case Button2: event.button = Button::Middle; break;
        case Button3: event.button = Button::Right; break;
        default: return;  // wheels and extra buttons: the 16-bit desktop had none
        }
        event.kind = e.type == ButtonPress ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
        event.x = Clamp16(Down(e.xbutton.x_root));
        event.y = Clamp16(Down(e.xbutton.y_root));
        state = e.xbutton.state;
        event.window = HwndOf(e.xbutton.window);
    }
    event.shift = (state & ShiftMask) != 0;
    event.ctrl = (state & ControlMask) != 0;
    event.alt = (state & Mod1Mask) != 0;
    events.push_back(event);
}

void X11Backend::Impl::QueueKey(XKeyEvent& e) {
    char text[8] = {};
    KeySym typed = NoSymbol;
    int length = XLookupString(&e, text, sizeof text, &typed, nullptr);
    KeySym base = XLookupKeysym(&e, 0);
    InputEvent event;
    event.kind = e.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    event.time = MonotonicMs();
    event.vk = VirtualKeyOf(base, typed);
    event.character = TypedCharacter(typed, text, length);
    event.x = Clamp16(Down(e.x_root));
    event.y = Clamp16(Down(e.y_root));
    // The state is from before the event: a modifier key counts as held while it goes down.
    bool down = e.type == KeyPress;
    event.shift = (e.state & ShiftMask) != 0 || (down && event.vk == VK_SHIFT);
    event.ctrl = (e.state & ControlMask) != 0 || (down && event.vk == VK_CONTROL);
    event.alt = (e.state & Mod1Mask) != 0 || (down && event.vk == VK_MENU);
    event.window = HwndOf(e.window);
    events.push_back(event);
}

Point X11Backend::CursorPos() {
    Impl& x = *impl_;
    Window rootReturn = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(x.display, x.root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return {};
    return {x.Down(rootX), x.Down(rootY)};
}

void X11Backend::SetCursorPos(Point position) {
    Impl& x = *impl_;
    if (x.embed) return;  // the embedding program owns the pointer
    int px = std::clamp(position.x, 0, std::max(0, x.width - 1));
    int py = std::clamp(position.y, 0, std::max(0, x.height - 1));
    // The middle of the block, so that reading it back gives the same pixel.
    XWarpPointer(x.display, None, x.root, 0, 0, 0, 0, x.Up(px) + x.scale / 2, x.Up(py) + x.scale / 2);
    XFlush(x.display);
}

void X11Backend::SetCursorVisible(bool visible) {
    Impl& x = *impl_;
    if (x.embed || x.cursorHidden == !visible) return;
    x.cursorHidden = !visible;
    Cursor cursor = x.cursorHidden ? x.invisibleCursor : x.arrowCursor;
    for (X11Window& w : x.windows) {
        if (w.own) XDefineCursor(x.display, w.xid, cursor);
    }
    if (x.pointerGrabbed) XChangeActivePointerGrab(x.display, kPointerEvents, cursor, CurrentTime);
    XFlush(x.display);
}

}  // namespace platform
