// The X11 backend's connection: opening the display, the event loop that
// waits on it, the clock and the termination signals, and the dispatch of events.
#include "platform/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/x11/guardian/x11_display.h"
#include "platform/x11/guardian/x11_output.h"
#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_icon.h"

namespace platform {

// Leaves id untouched unless the whole text is accepted. A sign, a space or a trailing letter
// fails like any other non-digit. "0x1e00007" gives 31457287.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    if (text.empty()) return false;
    // A bare "0x" is not taken as hexadecimal: it goes on as decimal and fails at the x.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    // Leading zeros count towards the length, so 0x000000001 (nine digits) is refused although its
    // value is small.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return false;
    unsigned long value = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    // X resource ids have 29 bits; 0 names no window.
    if (value == 0 || value > 0x1FFFFFFFul) return false;
    id = value;
    return true;
}

X11Backend::Impl::~Impl() {
    if (waiter >= 0) close(waiter);
    if (display == nullptr) return;
    ReleaseInput();
    for (X11Window& w : windows) {
        if (w.own) XDestroyWindow(display, w.xid);
    }
    windows.clear();
    transfer.reset();
    if (gc != nullptr) XFreeGC(display, gc);
    if (invisibleCursor != 0) XFreeCursor(display, invisibleCursor);
    if (arrowCursor != 0) XFreeCursor(display, arrowCursor);
    XCloseDisplay(display);
}

// The pointer goes into the vector: it holds only until a window is added, removed or reordered.
X11Window* X11Backend::Impl::Find(HWND hwnd) {
    for (X11Window& w : windows) {
        if (w.hwnd == hwnd) return &w;
    }
    return nullptr;
}

// False for the embedding program's window, which HwndOf does find.
bool X11Backend::Impl::IsOurs(Window xid) const {
    return std::any_of(windows.begin(), windows.end(), [xid](const X11Window& w) { return w.own && w.xid == xid; });
}

HWND X11Backend::Impl::HwndOf(Window xid) const {
    for (const X11Window& w : windows) {
        if (w.xid == xid) return w.hwnd;
    }
    return 0;
}

// Nothing is returned from here: input goes into events and the end of the run into ending, and
// the next turn of Wait's loop delivers them.
void X11Backend::Impl::Handle(XEvent& e) {
    switch (e.type) {
    case Expose: OnExpose(e.xexpose); break;
    case ConfigureNotify: OnConfigure(e.xconfigure); break;
    case VisibilityNotify:
        // Something now covers part or all of the window that holds the grab, so it is raised
        // again.
        if (e.xvisibility.window == grabWindow && e.xvisibility.state != VisibilityUnobscured) KeepOnTop();
        break;
    case MapNotify:
        for (X11Window& w : windows) {
            if (w.xid != e.xmap.window || !w.own) continue;
            w.mapped = true;
            // X refuses the focus to a window that is not viewable yet, so a wish made earlier
            // waits for this event and is used once.
            if (w.focusWhenMapped) Focus(w);
            w.focusWhenMapped = false;
        }
        break;
    case UnmapNotify:
        for (X11Window& w : windows) {
            if (w.xid == e.xunmap.window && w.own) w.mapped = false;
        }
        break;
    case DestroyNotify:
        // The embedding program closed the window it lent: the run is over.
        if (embed && e.xdestroywindow.window == target) ending = RunEnded{0, ""};
        break;
    case ClientMessage:
        // Window managers send this with XSendEvent, so unlike input it must not be filtered by
        // send_event. It is only a request: the X window stays until the platform acts on the
        // queued event.
        if (e.xclient.message_type == atoms.protocols && static_cast<Atom>(e.xclient.data.l[0]) == atoms.deleteWindow) {
            if (HWND hwnd = HwndOf(e.xclient.window)) {
                InputEvent close;
                close.kind = InputEvent::Kind::CloseRequest;
                close.time = MonotonicMs();
                close.window = hwnd;
                events.push_back(close);
            }
        }
        break;
    // Xlib keeps a copy of the keyboard mapping; without this, keys would be looked up in the old
    // layout after a change.
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
    // Input another client made up with XSendEvent never counts: only what the server saw typed.
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
        if (!embed && !e.xany.send_event) QueuePointer(e);
        break;
    case KeyPress:
    case KeyRelease:
        if (!embed && !e.xany.send_event) QueueKey(e.xkey);
        break;
    default: break;
    }
}

void X11Backend::Impl::LoseDisplay() {
    // A round trip on a broken connection reaches the connection-lost handler, which ends the process.
    XSync(display, False);
    // Reached only when the round trip comes back after all; it keeps the promise that this
    // function does not return.
    throw RunEnded{1, insideCover ? "" : "the display went away"};
}

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the public header only
// declares it.
X11Backend::~X11Backend() = default;

std::unique_ptr<X11Backend> X11Backend::Open(const X11Options& options, std::string& error) {
    InstallX11ErrorHandlers(options.cover.has_value());
    Display* display = OpenDisplay(options.display, error);
    if (display == nullptr) return nullptr;
    auto impl = std::make_unique<Impl>();
    Impl& x = *impl;
    x.display = display;
    x.displayName = DisplayString(display);
    x.screen = DefaultScreen(display);
    x.root = RootWindow(display, x.screen);
    x.embed = options.embed;
    x.inputMustStayWithSaver = options.inputMustStayWithSaver;
    x.lockFlagChanges = options.lockFlagChanges;
    x.getImageHelper = options.getImageHelper;
    x.standIn = options.standIn;

    x.target = x.root;
    if (x.embed) {
        unsigned long id = 0;
        const char* lent = std::getenv("XSCREENSAVER_WINDOW");
        if (options.windowId) {
            x.target = *options.windowId;
        } else if (lent != nullptr && *lent != '\0') {
            if (!ParseWindowId(lent, id)) {
                error = std::string("XSCREENSAVER_WINDOW \"") + lent + "\" is not a window id";
                return nullptr;
            }
            x.target = id;
        }
    }
    if (options.cover && !x.JoinCover(*options.cover, error)) return nullptr;
    XWindowAttributes attributes{};
    {
        X11ErrorTrap trap(display);
        if (!XGetWindowAttributes(display, x.target, &attributes) || trap.Failed()) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "0x%lx", x.target);
            error = std::string("there is no window ") + shown + " on the display";
            return nullptr;
        }
    }
    x.scale = options.scale > 0 ? options.scale : X11DesktopScale(display);
    // Inside a cover the screen is the guardian's picture, which JoinCover measured; the cover is larger.
    x.physicalWidth = x.insideCover ? x.width : attributes.width;
    x.physicalHeight = x.insideCover ? x.height : attributes.height;
    x.width = std::max(1, x.physicalWidth / x.scale);
    x.height = std::max(1, x.physicalHeight / x.scale);
    x.FindRandr();
    x.pixels.visual = attributes.visual;
    x.pixels.depth = attributes.depth;
    if (x.pixels.visual->c_class != TrueColor && x.pixels.visual->c_class != DirectColor) {
        error = "the display's visual of depth " + std::to_string(attributes.depth) +
                " has a colour map; a true-colour visual (15 bits or more) is needed";
        return nullptr;
    }
    int bitsPerPixel = 0;
    int formatCount = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &formatCount)) {
        for (int i = 0; i < formatCount; ++i) {
            if (formats[i].depth == attributes.depth) bitsPerPixel = formats[i].bits_per_pixel;
        }
        XFree(formats);
    }
    std::string formatError;
    if (!PixelFormat::Make(static_cast<uint32_t>(x.pixels.visual->red_mask),
                           static_cast<uint32_t>(x.pixels.visual->green_mask),
                           static_cast<uint32_t>(x.pixels.visual->blue_mask), bitsPerPixel,
                           ImageByteOrder(display) == MSBFirst, x.pixels.format, formatError)) {
        error = "the display cannot be drawn on: " + formatError;
        return nullptr;
    }

    if (x.embed) {
        // Button presses can be selected by one client only; the embedding program may have them.
        long mask = ExposureMask | StructureNotifyMask;
        X11ErrorTrap trap(display);
        XSelectInput(display, x.target, mask | ButtonPressMask);
        if (trap.Failed()) XSelectInput(display, x.target, mask);
    } else if (!x.insideCover) {
        XSelectInput(display, x.root, StructureNotifyMask);
    }

    XGCValues values{};
    values.graphics_exposures = False;
    x.gc = XCreateGC(display, x.target, GCGraphicsExposures, &values);
    x.transfer = std::make_unique<X11ImageTransfer>(display, true);

    x.invisibleCursor = MakeInvisibleCursor(display, x.root);
    x.arrowCursor = x.scale > 1 ? MakeArrowCursor(display, x.root, x.scale) : XCreateFontCursor(display, XC_left_ptr);
    // Held keys repeat as presses alone, as the platform's keyboard did.
    XkbSetDetectableAutoRepeat(display, True, nullptr);

    const char* names[] = {"WM_PROTOCOLS",        "WM_DELETE_WINDOW",           "_NET_WM_NAME",
                           "UTF8_STRING",         "_NET_WM_ICON",               "_NET_WM_PID",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_ACTIVE_WINDOW",  "_SCREENSAVER_SCREENSHOT"};
    Atom found[sizeof names / sizeof names[0]] = {};
    XInternAtoms(display, const_cast<char**>(names), sizeof names / sizeof names[0], False, found);
    x.atoms = {found[0], found[1], found[2], found[3], found[4], found[5],
               found[6], found[7], found[8], found[9], found[10]};

    x.iconProperty = NetWmIcon(options.icon);

    x.termination.emplace();
    XFlush(display);
    return std::unique_ptr<X11Backend>(new X11Backend(std::move(impl)));
}

std::string X11Backend::DisplayName() const { return impl_->displayName; }

bool X11Backend::Embedded() const { return impl_->embed; }

DWORD X11Backend::Now() { return MonotonicMs(); }

// An epoll set made once: a tick's wait then registers nothing, where poll would hook into each of four queues.
int X11Backend::Impl::WaitForInput(int timeout, uint32_t (&ready)[4]) {
    if (waiter < 0) {
        waiter = epoll_create1(EPOLL_CLOEXEC);
        if (waiter < 0) return -1;
        int watch = insideCover ? lockFlagChanges : -1;
        int fds[4] = {ConnectionNumber(display), termination->Fd(), link.socket, watch};
        for (uint32_t i = 0; i < 4; ++i) {
            if (fds[i] < 0) continue;
            epoll_event wanted{};
            wanted.events = EPOLLIN;
            wanted.data.u32 = i;
            if (epoll_ctl(waiter, EPOLL_CTL_ADD, fds[i], &wanted) != 0) {
                close(waiter);
                waiter = -1;
                return -1;
            }
        }
    }
    epoll_event came[4];
    int count = epoll_wait(waiter, came, 4, timeout);
    for (int i = 0; i < count; ++i) ready[came[i].data.u32 & 3] |= came[i].events;
    return count;
}

WaitResult X11Backend::Wait(std::optional<DWORD> deadline, InputEvent* event) {
    Impl& x = *impl_;
    bool lookedAtConnection = false;
    for (;;) {
        if (x.ending) {
            RunEnded ended = *x.ending;
            x.ending.reset();
            throw ended;
        }
        if (!x.events.empty()) {
            *event = x.events.front();
            x.events.pop_front();
            return WaitResult::Event;
        }
        // Events Xlib has already read: asking costs no system call, where XPending tries a read.
        if (XEventsQueued(x.display, QueuedAlready) > 0) {
            XEvent e;
            XNextEvent(x.display, &e);
            x.Handle(e);
            continue;
        }
        int timeout = -1;
        if (deadline) {
            auto left = static_cast<int32_t>(*deadline - MonotonicMs());
            // Past the deadline the connection is still looked at once, so a busy caller gets its input.
            if (left <= 0 && lookedAtConnection) return WaitResult::Deadline;
            timeout = std::max(left, 0);
        }
        if (x.insideCover) {
            int due = x.board->Beat(MonotonicMs());
            timeout = timeout < 0 ? due : std::min(timeout, due);
        }
        // What this tick drew goes in one write.
        FlushWithoutReading(x.display);
        ReadEvents(x.display, false, x.readSeen);
        if (XEventsQueued(x.display, QueuedAlready) > 0) continue;
        uint32_t ready[4] = {};  // what came on the connection, the termination pipe, the guardian, the lock flag
        int waited = x.WaitForInput(timeout, ready);
        if (waited < 0 && errno != EINTR) x.LoseDisplay();
        lookedAtConnection = waited >= 0;
        if ((ready[2] & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) x.ReadGuardian();
        if ((ready[3] & EPOLLIN) != 0) x.board->NoteChange();
        if ((ready[1] & EPOLLIN) != 0 && x.termination->Take()) throw RunEnded{0, ""};
        if ((ready[0] & (EPOLLIN | EPOLLERR | EPOLLHUP)) == 0) continue;
        ReadEvents(x.display, true, x.readSeen);
        if (XEventsQueued(x.display, QueuedAlready) == 0 && (ready[0] & EPOLLIN) == 0) x.LoseDisplay();
    }
}

}  // namespace platform
