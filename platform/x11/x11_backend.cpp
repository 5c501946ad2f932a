// The X11 display backend: connection, windows, presentation, input, grab
// and the wait on the connection, the clock and the termination signals.
#include "platform/x11/x11_backend.h"

#include "platform/core/desktop.h"
#include "platform/x11/x11_icon.h"
#include "platform/x11/x11_keys.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_image.h"

namespace platform {

namespace {

// Shared by the window event masks and the two calls that set up or change the pointer grab, so
// the grab reports the same pointer events as the windows select.
constexpr long kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kInputEvents = KeyPressMask | KeyReleaseMask | kPointerEvents;
// How long a covering window keeps asking for the keyboard and pointer another program holds.
constexpr int kGrabPatienceMs = 1000;
// With 1000 ms of patience this makes at most about 50 attempts, fewer when the grab requests
// themselves take time.
constexpr int kGrabRetryMs = 20;

// Termination signals reach the wait through this pipe.
int signalPipe[2] = {-1, -1};
// The dispositions found when Open installs the handler. The destructor puts them back before it
// closes the pipe, so the handler cannot write to a descriptor that is already closed.
struct sigaction previousTerm {};
struct sigaction previousInt {};

// Runs in signal context, so it keeps to write(), which is async-signal-safe, and restores errno
// for the code it interrupted. The pipe does not block: when it is full the byte is dropped, which
// loses nothing because Wait only asks whether the pipe is readable.
void OnTerminationSignal(int) {
    int saved = errno;
    char byte = 1;
    ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

// The count wraps after 2^32 ms, about 49.7 days, so two times are compared by subtracting them
// and reading the result as signed. A start of 0xFFFFFFF0 and a present of 0x10 give 0x20, which
// is 32 ms.
DWORD MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// Latin-1 codes equal the first 256 Unicode code points, so two output bytes are enough for the
// upper half: 0xE9 becomes 0xC3 0xA9. The loop variable is unsigned because a signed char of 0xE9
// would be negative and pass the test for ASCII.
std::string Utf8FromLatin1(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The right and bottom edges are exclusive, so 0, 0, 640, 480 covers a 640 by 480 screen. A
// rectangle that reaches beyond the edges covers it as well.
bool Covers(const Rect& rect, int width, int height) {
    return rect.left <= 0 && rect.top <= 0 && rect.right >= width && rect.bottom >= height;
}

}  // namespace

// Takes plain decimal, or hex after 0x or 0X, with no sign, space or suffix. On failure `id` keeps
// its old value. A bare "0x" is too short to count as hex, and its 'x' is then refused as a
// decimal digit.
bool ParseWindowId(const std::string& text, unsigned long& id) {
    if (text.empty()) return false;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    // The largest id accepted below is 0x1FFFFFFF, 8 hex digits, or 536870911, 9 decimal digits.
    // Leading zeros count towards the limit, so 0x000000001 is refused.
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

// One top-level window of the platform as the server sees it.
struct X11Window {
    HWND hwnd = 0;
    // Not unique when embedded: each platform window then carries the id of the one lent window. A
    // search by xid may therefore match several entries, while a search by hwnd matches one at
    // most.
    Window xid = 0;
    TopLevelInfo info;
    Point crop;                        // the surface pixel at the X window's (0, 0)
    // Smaller than the platform's rectangle by the frame when the window manager draws that frame;
    // the size of the whole lent window when embedded.
    int width = 0;                     // size of the X window
    int height = 0;
    // Borrowed: the surface must outlive this entry, or be replaced through WindowMoved and
    // Present, because an Expose may read it at any later Wait.
    const Surface* surface = nullptr;  // the platform's pixels; null while it is being replaced
    Rect pendingPaint;                 // surface area to send as soon as the surface is known
    Rect exposing;                     // Expose rectangles of a series, in surface coordinates
    bool exposed = false;              // the server has asked for pixels once: before that, sending is wasted
    bool own = true;                   // false: the embedding program's window
    bool managed = false;              // framed by the window manager
    bool coversScreen = false;         // the saver's window: it holds the grab
    bool mapped = false;
    // The server refuses the input focus to a window that is not viewable, so the request is kept
    // until MapNotify.
    bool focusWhenMapped = false;
    Point reported;                    // top-left corner of the platform's rectangle as the platform has it
};

// State of one connection. Wait feeds X events to Handle, which updates `windows` and either
// appends to `events` or sets `ending`; Wait then hands those out. The windows are stored by
// value, so a pointer from Find is good only until the vector is next changed.
struct X11Backend::Impl {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Window target = 0;  // what "the screen" is: the root, or the embedding window
    bool embed = false;
    int width = 0;
    int height = 0;
    std::string displayName;
    X11PixelTarget pixels;
    GC gc = nullptr;
    std::unique_ptr<X11ImageTransfer> transfer;
    Cursor invisibleCursor = 0;
    Cursor arrowCursor = 0;
    bool cursorHidden = false;
    std::vector<X11Window> windows;  // in the order they were shown or raised, bottom to top
    std::deque<InputEvent> events;
    // Set by code that runs inside a window call or an event handler. Wait throws it at its next
    // turn, ahead of input still queued.
    std::optional<RunEnded> ending;
    std::function<bool()> inputMustStayWithSaver;
    // Names the covering window that KeepOnTop defends, and 0 when there is none. It is set before
    // the grabs are tried and stays set if they fail, so the two flags below tell what is really
    // held.
    Window grabWindow = 0;
    bool keyboardGrabbed = false;
    bool pointerGrabbed = false;
    std::vector<long> iconProperty;
    // The changed pixels of one Present, by colour: the first few found by a scan, the rest by the map.
    struct ColorPoints {
        ColorRef color = 0;
        std::vector<XPoint> points;
    };
    // Buckets 0 to 7 are found by comparing colours in turn; bucket 8 and later ones are found
    // through bucketOf.
    static constexpr std::size_t kScannedBuckets = 8;
    // Kept from one Present to the next so that the point vectors keep their capacity. Only the
    // first `used` entries mean anything during a call.
    std::vector<ColorPoints> buckets;
    std::unordered_map<ColorRef, std::size_t> bucketOf;

    struct {
        // Filled by position in Open: a new atom must take the same place here, in the name list
        // and in the assignment after it.
        Atom protocols, deleteWindow, netWmName, utf8String, netWmIcon, netWmPid, windowType, typeDialog, typeNormal,
            activeWindow, screenshot;
    } atoms{};

    ~Impl();

    X11Window* Find(HWND hwnd);
    bool IsOurs(Window xid) const;

    // Window creation and stacking.
    void CreateOverrideRedirect(X11Window& w);
    void CreateManaged(X11Window& w);
    void SetManagedProperties(X11Window& w);
    void TakeInput(X11Window& w);
    void ReleaseInput();
    void KeepOnTop();
    void Focus(X11Window& w);
    void Forget(HWND hwnd);

    // Pixels.
    void Paint(X11Window& w, const Rect& area);
    void DrawChangedPixels(X11Window& w, const Surface& surface, const Rect& alreadySent);
    std::size_t FindBucket(ColorRef color, std::size_t used) const;
    Rect VisiblePart(const X11Window& w, const Surface& surface) const;
    void CaptureTarget(Surface& into);
    bool CaptureScreenshotProperty(Surface& into);

    // Events.
    void Handle(XEvent& e);
    void OnExpose(const XExposeEvent& e);
    void OnConfigure(const XConfigureEvent& e);
    void QueuePointer(const XEvent& e);
    void QueueKey(XKeyEvent& e);
    HWND HwndOf(Window xid) const;
    [[noreturn]] void LoseDisplay();
};

// Also runs when Open gives up halfway, so the X resources are tested before they are freed.
// Everything that needs the connection goes before XCloseDisplay.
X11Backend::Impl::~Impl() {
    if (display == nullptr) return;
    ReleaseInput();
    for (X11Window& w : windows) {
        // The lent window belongs to the embedding program and must survive this one.
        if (w.own) XDestroyWindow(display, w.xid);
    }
    windows.clear();
    // The transfer was built on this display pointer, so it has to go while the connection is
    // still open.
    transfer.reset();
    if (gc != nullptr) XFreeGC(display, gc);
    if (invisibleCursor != 0) XFreeCursor(display, invisibleCursor);
    if (arrowCursor != 0) XFreeCursor(display, arrowCursor);
    XCloseDisplay(display);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    for (int& fd : signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// Null for an unknown handle is an ordinary result: the window calls then do nothing, and an owner
// that is not shown simply leaves a window without a transient hint.
X11Window* X11Backend::Impl::Find(HWND hwnd) {
    for (X11Window& w : windows) {
        if (w.hwnd == hwnd) return &w;
    }
    return nullptr;
}

// The lent window does not count as ours even though it has an entry in `windows`.
bool X11Backend::Impl::IsOurs(Window xid) const {
    return std::any_of(windows.begin(), windows.end(), [xid](const X11Window& w) { return w.own && w.xid == xid; });
}

// Gives 0 when the event's window has no entry, and the first entry when several share the lent
// window.
HWND X11Backend::Impl::HwndOf(Window xid) const {
    for (const X11Window& w : windows) {
        if (w.xid == xid) return w.hwnd;
    }
    return 0;
}

// ---- windows ----------------------------------------------------------------

void X11Backend::Impl::CreateOverrideRedirect(X11Window& w) {
    // With override_redirect the window manager neither places, frames nor stacks the window, so
    // the position given here is final and stacking is left to KeepOnTop. The event mask is part
    // of the creation so that the first Expose cannot slip by before it is selected.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixmap = None;  // the screen under it stays until the first paint: no flash
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | kInputEvents;
    attributes.cursor = cursorHidden ? invisibleCursor : arrowCursor;
    // Without a window manager's frame the surface is shown whole, including any frame the
    // platform has drawn into it.
    w.crop = {0, 0};
    // X refuses a window of zero width or height, so an empty rectangle still gets one pixel.
    w.width = std::max(1, w.info.rect.Width());
    w.height = std::max(1, w.info.rect.Height());
    w.xid = XCreateWindow(display, root, w.info.rect.left, w.info.rect.top, static_cast<unsigned>(w.width),
                          static_cast<unsigned>(w.height), 0, pixels.depth, InputOutput, pixels.visual,
                          CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWEventMask | CWCursor, &attributes);
    XClassHint classHint{const_cast<char*>("quorls"), const_cast<char*>("Quorls")};
    XSetClassHint(display, w.xid, &classHint);
    // Xlib expects format 32 property data as an array of long, even where long has 64 bits; an
    // int here would make it read past the value.
    long pid = getpid();
    XChangeProperty(display, w.xid, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapRaised(display, w.xid);
    // Nothing stands between this map request and the server, so the flag is set at once. A
    // managed window waits for MapNotify, since its window manager decides when it appears.
    w.mapped = true;
}

void X11Backend::Impl::CreateManaged(X11Window& w) {
    // The window manager draws the frame and title: the platform's own stay outside the X window.
    const Rect& frame = w.info.frame;
    // With a rectangle at (100, 50) and a frame of 4 left and 24 top, the X window is asked for at
    // (104, 74), and its pixel (0, 0) shows surface pixel (4, 24).
    w.crop = {frame.left, frame.top};
    w.width = std::max(1, w.info.rect.Width() - frame.left - frame.right);
    w.height = std::max(1, w.info.rect.Height() - frame.top - frame.bottom);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | kInputEvents;
    attributes.cursor = cursorHidden ? invisibleCursor : arrowCursor;
    w.xid = XCreateWindow(display, root, w.info.rect.left + frame.left, w.info.rect.top + frame.top,
                          static_cast<unsigned>(w.width), static_cast<unsigned>(w.height), 0, pixels.depth,
                          InputOutput, pixels.visual, CWBackPixmap | CWBorderPixel | CWEventMask | CWCursor,
                          &attributes);
    // The properties have to be in place before the map request, because that is when a window
    // manager reads them to choose the frame, size and position.
    SetManagedProperties(w);
    XMapRaised(display, w.xid);
}

// Used at creation and again after a resize, since the size hints hold the window's fixed size.
// The properties are replaced as a whole, so calling it twice leaves no remains.
void X11Backend::Impl::SetManagedProperties(X11Window& w) {
    // The title is set twice: the old property gets the bytes as they are, and the newer one gets
    // UTF-8, which current window managers prefer.
    XStoreName(display, w.xid, w.info.title.c_str());
    std::string utf8 = Utf8FromLatin1(w.info.title);
    XChangeProperty(display, w.xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XClassHint classHint{const_cast<char*>("quorls"), const_cast<char*>("Quorls")};
    XSetClassHint(display, w.xid, &classHint);
    XSetWMProtocols(display, w.xid, &atoms.deleteWindow, 1);
    // Dialogs keep their size; the position is the platform's (centred where it centres them).
    XSizeHints* size = XAllocSizeHints();
    if (size != nullptr) {
        size->flags = USPosition | PPosition | PMinSize | PMaxSize;
        size->x = w.info.rect.left + w.crop.x;
        size->y = w.info.rect.top + w.crop.y;
        // Equal minimum and maximum sizes are how a client tells the window manager that a window
        // cannot be resized.
        size->min_width = size->max_width = w.width;
        size->min_height = size->max_height = w.height;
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
    // The owner counts only while it has an X window of its own. Otherwise the window is announced
    // as a normal one with no parent to stay above.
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

// Asks for both grabs until it has them or patience runs out. A grab once obtained is kept while
// the other is retried, so the two need not succeed in the same round. The loop blocks the caller
// for about a second at worst, plus the last round trips.
void X11Backend::Impl::TakeInput(X11Window& w) {
    grabWindow = w.xid;
    // The window manager does not look after an override-redirect window, so the focus is set by
    // hand.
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
        // The signed difference stays right when the millisecond counter wraps during the wait.
        if (static_cast<int32_t>(MonotonicMs() - start) >= kGrabPatienceMs) break;
        usleep(kGrabRetryMs * 1000);
    }
    // A lock that lets keys through to another program is worse than none; a plain saver carries on.
    if (inputMustStayWithSaver && inputMustStayWithSaver()) {
        // Only recorded here: WindowShown still returns normally, and the next Wait throws it. A
        // plain saver leaves `ending` empty and keeps whichever grab it got.
        ending = RunEnded{1, "another program holds the keyboard or the pointer, so the password-protected saver "
                             "does not start"};
    }
}

// Clearing grabWindow also allows the next covering window to take the input, because WindowShown
// tries only while it is 0.
void X11Backend::Impl::ReleaseInput() {
    if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
    keyboardGrabbed = pointerGrabbed = false;
    grabWindow = 0;
}

// Something of another program came over the saver: ours go back on top, in our order.
void X11Backend::Impl::KeepOnTop() {
    // XQueryTree lists the children from bottom to top, so whatever follows the saver in the list
    // lies above it. For a list of panel, saver, our dialog, foreign popup, only the popup counts.
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return;
    bool foreignAbove = false;
    bool seenSaver = false;
    {
        // A window in the list may be destroyed before its attributes are asked for; the trap
        // catches the error that would follow.
        X11ErrorTrap trap(display);
        for (unsigned i = 0; i < count && !foreignAbove; ++i) {
            if (children[i] == grabWindow) {
                seenSaver = true;
            } else if (seenSaver && !IsOurs(children[i])) {
                // Unmapped windows keep their place in the stacking order but hide nothing, so
                // only a viewable one is a reason to raise.
                XWindowAttributes attributes{};
                foreignAbove = XGetWindowAttributes(display, children[i], &attributes) &&
                               attributes.map_state == IsViewable;
            }
        }
    }
    if (children != nullptr) XFree(children);
    // Our own dialogs over the saver also cause visibility events. Leaving here keeps those from
    // starting a round of raising that would cause more of them.
    if (!foreignAbove) return;
    XRaiseWindow(display, grabWindow);
    // Each raise puts a window on the very top, so going through the vector from its front ends
    // with the last shown or raised one uppermost. Managed windows are left to the window manager.
    for (X11Window& w : windows) {
        if (w.own && !w.managed && w.xid != grabWindow) XRaiseWindow(display, w.xid);
    }
}

void X11Backend::Impl::Focus(X11Window& w) {
    // Errors of a focus request that came too late (the window went) are of no consequence.
    XSetInputFocus(display, w.xid, RevertToParent, CurrentTime);
    // The focus is asked for twice over: directly from the server, and by a message to the root
    // window, where a window manager listens, so that it can raise and mark the window by its own
    // rules.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = w.xid;
    message.xclient.message_type = atoms.activeWindow;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // from an application
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

// The grabs are released before their window is destroyed, which also resets grabWindow. A lent
// window only loses its entry. The entry is erased by value, so pointers and references into
// `windows` must not be used afterwards.
void X11Backend::Impl::Forget(HWND hwnd) {
    auto it = std::find_if(windows.begin(), windows.end(), [hwnd](const X11Window& w) { return w.hwnd == hwnd; });
    if (it == windows.end()) return;
    if (it->own) {
        if (it->xid == grabWindow) ReleaseInput();
        XDestroyWindow(display, it->xid);
    }
    windows.erase(it);
}

// ---- pixels -----------------------------------------------------------------

Rect X11Backend::Impl::VisiblePart(const X11Window& w, const Surface& surface) const {
    // In surface coordinates. An embedded window at (30, 20) has the crop (-30, -20); in a lent
    // window of 200 by 100 that gives -30, -20, 170, 80, which the surface's bounds then cut to 0,
    // 0, 170, 80 or less.
    return Rect{w.crop.x, w.crop.y, w.crop.x + w.width, w.crop.y + w.height}.Intersect(surface.Bounds());
}

void X11Backend::Impl::Paint(X11Window& w, const Rect& area) {
    // Between a resize and the next Present there is nothing to read from, so the area is added to
    // what Present will send.
    if (w.surface == nullptr) {
        w.pendingPaint = w.pendingPaint.Union(area);
        return;
    }
    Rect visible = area.Intersect(VisiblePart(w, *w.surface));
    if (visible.Empty()) return;
    // The offset turns surface coordinates into window coordinates: with a crop of (4, 24),
    // surface pixel (10, 30) lands at (6, 6).
    transfer->Put(w.xid, gc, pixels, *w.surface, visible, {-w.crop.x, -w.crop.y});
}

// Single pixels go as one point request per colour: a tick's black trail is one request.
void X11Backend::Impl::DrawChangedPixels(X11Window& w, const Surface& surface, const Rect& alreadySent) {
    // Each entry is a pixel's index counted row by row, so it gives back both coordinates when
    // divided by the width.
    const std::vector<uint32_t>& changed = surface.ChangedPixels();
    if (changed.empty()) return;
    Rect visible = VisiblePart(w, surface);
    const ColorRef* all = surface.Pixels().data();
    auto width = static_cast<uint32_t>(surface.Width());
    // Row = index / width by one multiplication, exact while width * width * height < 2^40.
    uint64_t reciprocal = (uint64_t{1} << 40) / width + 1;
    // The three factors are multiplied in 64 bits; a surface too large for the shortcut falls back
    // to a real division below.
    bool multiply = uint64_t{width} * width * static_cast<uint64_t>(surface.Height()) < (uint64_t{1} << 40);
    for (ColorPoints& bucket : buckets) bucket.points.clear();
    bucketOf.clear();
    std::size_t used = 0;
    std::size_t last = 0;
    for (uint32_t index : changed) {
        // For a width of 640 the reciprocal is 1717986919. Index 1283 times that, shifted right by
        // 40, gives row 2, and 1283 - 2 * 640 leaves x = 3.
        auto row = multiply ? static_cast<uint32_t>((index * reciprocal) >> 40) : index / width;
        int x = static_cast<int>(index - row * width);
        int y = static_cast<int>(row);
        // Pixels inside the area that Present has just sent as an image are already right on the
        // server.
        if (!visible.Contains(x, y) || alreadySent.Contains(x, y)) continue;
        // A pixel set twice goes twice, in its final colour both times.
        ColorRef color = all[index];
        // Neighbouring entries often share a colour, so the last bucket is tried before any
        // search. The test of `used` comes first because `last` points at no valid bucket until
        // one is taken.
        if (used == 0 || buckets[last].color != color) {
            last = FindBucket(color, used);
            // A result equal to `used` means a new colour. The slot may be left over from an
            // earlier Present, in which case its colour is overwritten and its point buffer used
            // again.
            if (last == used) {
                if (buckets.size() == used) buckets.emplace_back();
                buckets[used].color = color;
                if (used >= kScannedBuckets) bucketOf[color] = used;
                ++used;
            }
        }
        // XPoint holds 16-bit coordinates relative to the X window, so the crop is taken off
        // before the cast.
        buckets[last].points.push_back({static_cast<short>(x - w.crop.x), static_cast<short>(y - w.crop.y)});
    }
    for (std::size_t i = 0; i < used; ++i) {
        std::vector<XPoint>& points = buckets[i].points;
        XSetForeground(display, gc, pixels.format.FromColor(buckets[i].color));
        XDrawPoints(display, w.xid, gc, points.data(), static_cast<int>(points.size()), CoordModeOrigin);
    }
    // A frame that touched many colours once should not keep their buffers.
    if (buckets.size() > kScannedBuckets * 4) buckets.resize(kScannedBuckets);
}

// The bucket of a colour among the first used ones; used when it has none yet.
std::size_t X11Backend::Impl::FindBucket(ColorRef color, std::size_t used) const {
    std::size_t scanned = std::min(used, kScannedBuckets);
    for (std::size_t i = 0; i < scanned; ++i) {
        if (buckets[i].color == color) return i;
    }
    // With up to 8 buckets in use the scan has seen them all, so the map need not be asked. With 8
    // in use and no match the result is 8, and the caller enters that new bucket in the map.
    if (used <= kScannedBuckets) return used;
    auto found = bucketOf.find(color);
    return found == bucketOf.end() ? used : found->second;
}

// Reads the picture that the embedding side left as a pixmap id in a property of the target. False
// means that it is absent, malformed, gone or of another depth, and the caller then reads the
// window itself.
bool X11Backend::Impl::CaptureScreenshotProperty(Surface& into) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, target, atoms.screenshot, 0, 1, False, XA_PIXMAP, &type, &format, &items, &after,
                           &data) != Success) {
        return false;
    }
    Pixmap pixmap = None;
    // The request also succeeds when the property does not exist or has another type, so type,
    // format and count are checked before the value is used.
    if (type == XA_PIXMAP && format == 32 && items == 1 && data != nullptr) {
        // Xlib hands out 32-bit property items as unsigned longs. The id is copied because the
        // buffer is freed next, whether or not it was usable.
        pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    if (pixmap == None) return false;
    Window pixmapRoot = 0;
    int x = 0;
    int y = 0;
    unsigned w = 0;
    unsigned h = 0;
    unsigned border = 0;
    unsigned depth = 0;
    {
        X11ErrorTrap trap(display);
        // The id may name a pixmap that its owner has freed, which shows only as an X error on
        // this request.
        if (!XGetGeometry(display, pixmap, &pixmapRoot, &x, &y, &w, &h, &border, &depth) || trap.Failed()) return false;
    }
    // The pixels are decoded with the target's format, which fits only a drawable of the same
    // depth.
    if (static_cast<int>(depth) != pixels.depth) return false;
    // A pixmap smaller than the surface fills only its own part; the rest of `into` keeps what it
    // held.
    Rect area = Rect{0, 0, static_cast<int>(w), static_cast<int>(h)}.Intersect(into.Bounds());
    return transfer->Get(pixmap, pixels, area, into, {0, 0});
}

void X11Backend::Impl::CaptureTarget(Surface& into) {
    if (embed && CaptureScreenshotProperty(into)) return;
    // What the window shows now; a window that cannot be read (unmapped, off screen) gives black.
    if (!transfer->Get(target, pixels, into.Bounds(), into, {0, 0})) into.Fill(into.Bounds(), 0);
}

// ---- events -----------------------------------------------------------------

void X11Backend::Impl::OnExpose(const XExposeEvent& e) {
    // The loop goes on after a match because several embedded windows may share the lent window,
    // and each must repaint its part.
    for (X11Window& w : windows) {
        if (w.xid != e.window) continue;
        Rect area{e.x + w.crop.x, e.y + w.crop.y, e.x + e.width + w.crop.x, e.y + e.height + w.crop.y};
        w.exposing = w.exposing.Union(area);
        // `count` tells how many Expose events of the series still follow. The rectangles are
        // joined until it reaches 0 and then go out as one image.
        if (e.count != 0) continue;
        w.exposed = true;
        Rect gathered = w.exposing;
        w.exposing = {};
        Paint(w, gathered);
    }
}

void X11Backend::Impl::OnConfigure(const XConfigureEvent& e) {
    // The target has changed size: the new size is what ScreenWidth, ScreenHeight and the next
    // capture use, and the entries drawn into a lent window take it as their clipping size.
    if (e.window == target && (embed || target == root)) {
        width = e.width;
        height = e.height;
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
        Point corner{x - w.crop.x, y - w.crop.y};
        // WindowMoved stores its position in `reported` before it asks for the move, so the
        // server's echo of that move ends here. Only a move from outside, such as a drag by the
        // title bar, becomes an event.
        if (corner.x == w.reported.x && corner.y == w.reported.y) return;
        w.reported = corner;
        // The stored rectangle is shifted without changing its size, so it already agrees with the
        // event when the platform reads it.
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

void X11Backend::Impl::QueuePointer(const XEvent& e) {
    InputEvent event;
    // Stamped with our own clock and not the server's, so that it can be compared with Now and
    // with the deadlines given to Wait.
    event.time = MonotonicMs();
    unsigned state = 0;
    if (e.type == MotionNotify) {
        event.kind = InputEvent::Kind::PointerMove;
        // Root coordinates, so a position means the same whichever window the event came through.
        event.x = Clamp16(e.xmotion.x_root);
        event.y = Clamp16(e.xmotion.y_root);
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
        event.x = Clamp16(e.xbutton.x_root);
        event.y = Clamp16(e.xbutton.y_root);
        state = e.xbutton.state;
        event.window = HwndOf(e.xbutton.window);
    }
    // X reports the modifiers and buttons as they were just before the event.
    event.shift = (state & ShiftMask) != 0;
    event.ctrl = (state & ControlMask) != 0;
    event.alt = (state & Mod1Mask) != 0;
    events.push_back(event);
}

void X11Backend::Impl::QueueKey(XKeyEvent& e) {
    char text[8] = {};
    KeySym typed = NoSymbol;
    int length = XLookupString(&e, text, sizeof text, &typed, nullptr);
    // Column 0 is the key without modifiers. On a US layout Shift+1 gives the base symbol 1 and
    // the typed symbol '!', and the two together choose the virtual key.
    KeySym base = XLookupKeysym(&e, 0);
    InputEvent event;
    event.kind = e.type == KeyPress ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    event.time = MonotonicMs();
    event.vk = VirtualKeyOf(base, typed);
    event.character = TypedCharacter(typed, text, length);
    event.x = Clamp16(e.x_root);
    event.y = Clamp16(e.y_root);
    // The state is from before the event: a modifier key counts as held while it goes down.
    bool down = e.type == KeyPress;
    // Pressing Shift alone arrives with its bit still clear, so the key itself has to count. On
    // its release the bit is still set, and that event reports Shift as held.
    event.shift = (e.state & ShiftMask) != 0 || (down && event.vk == VK_SHIFT);
    event.ctrl = (e.state & ControlMask) != 0 || (down && event.vk == VK_CONTROL);
    event.alt = (e.state & Mod1Mask) != 0 || (down && event.vk == VK_MENU);
    event.window = HwndOf(e.window);
    events.push_back(event);
}

void X11Backend::Impl::Handle(XEvent& e) {
    switch (e.type) {
    case Expose: OnExpose(e.xexpose); break;
    case ConfigureNotify: OnConfigure(e.xconfigure); break;
    case VisibilityNotify:
        // Sent when anything covers part of the saver, our own dialogs included; KeepOnTop finds
        // out whether a foreign window is the cause.
        if (e.xvisibility.window == grabWindow && e.xvisibility.state != VisibilityUnobscured) KeepOnTop();
        break;
    case MapNotify:
        for (X11Window& w : windows) {
            if (w.xid != e.xmap.window || !w.own) continue;
            w.mapped = true;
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
        // The window manager only asks. The X window stays until the platform answers the event by
        // hiding or destroying its window.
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
    // Xlib caches the keyboard mapping, and without the refresh QueueKey would go on translating
    // by the old layout.
    case MappingNotify: XRefreshKeyboardMapping(&e.xmapping); break;
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
        // When embedded, keys and buttons belong to the embedding program and are dropped here.
        if (!embed) QueuePointer(e);
        break;
    case KeyPress:
    case KeyRelease:
        if (!embed) QueueKey(e.xkey);
        break;
    default: break;
    }
}

void X11Backend::Impl::LoseDisplay() {
    // A round trip on a broken connection reaches the connection-lost handler, which ends the process.
    XSync(display, False);
    throw RunEnded{1, "the display went away"};
}

// ---- the backend ------------------------------------------------------------

X11Backend::X11Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Backend::~X11Backend() = default;

// Builds the whole state or returns null with the reason in `error`. The order matters: the target
// window decides the visual, the visual decides the pixel format, and the drawing resources come
// after both.
std::unique_ptr<X11Backend> X11Backend::Open(const X11Options& options, std::string& error) {
    InstallX11ErrorHandlers();
    // A null name makes Xlib use the DISPLAY variable, which is also why the message looks there
    // for the name to show.
    const char* name = options.display.empty() ? nullptr : options.display.c_str();
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        const char* shown = name != nullptr ? name : std::getenv("DISPLAY");
        error = std::string("cannot open the display \"") + (shown != nullptr ? shown : "") + "\"";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    Impl& x = *impl;
    // From here on the Impl owns the connection, so each early return below closes it through the
    // destructor.
    x.display = display;
    x.displayName = DisplayString(display);
    x.screen = DefaultScreen(display);
    x.root = RootWindow(display, x.screen);
    x.embed = options.embed;
    x.inputMustStayWithSaver = options.inputMustStayWithSaver;

    x.target = x.root;
    if (x.embed) {
        unsigned long id = 0;
        const char* lent = std::getenv("XSCREENSAVER_WINDOW");
        // An id given in the options wins over the environment. With neither, an embedded run
        // draws on the root window.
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
    XWindowAttributes attributes{};
    {
        // An id that names no window is found out only by using it, and without the trap that
        // error would go to the general handler.
        X11ErrorTrap trap(display);
        if (!XGetWindowAttributes(display, x.target, &attributes) || trap.Failed()) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "0x%lx", x.target);
            error = std::string("there is no window ") + shown + " on the display";
            return nullptr;
        }
    }
    x.width = attributes.width;
    x.height = attributes.height;
    x.pixels.visual = attributes.visual;
    x.pixels.depth = attributes.depth;
    // Only these visual classes describe a pixel by red, green and blue masks, from which the
    // pixel format below is made.
    if (x.pixels.visual->c_class != TrueColor && x.pixels.visual->c_class != DirectColor) {
        error = "the display's visual of depth " + std::to_string(attributes.depth) +
                " has a colour map; a true-colour visual (15 bits or more) is needed";
        return nullptr;
    }
    int bitsPerPixel = 0;
    int formatCount = 0;
    // Depth and storage size differ: a visual of depth 24 is commonly stored in 32 bits per pixel.
    // The size stays 0 if no format matches the depth.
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
        // A refused selection changes nothing, so the two events that are needed are asked for
        // again without the button.
        if (trap.Failed()) XSelectInput(display, x.target, mask);
    } else {
        // Tells of changes in the screen's size, which OnConfigure takes over.
        XSelectInput(display, x.root, StructureNotifyMask);
    }

    XGCValues values{};
    values.graphics_exposures = False;
    // A GC may be used only on drawables with the root and depth it was made for. The platform's
    // windows are created with the target's depth, so this one serves them all.
    x.gc = XCreateGC(display, x.target, GCGraphicsExposures, &values);
    x.transfer = std::make_unique<X11ImageTransfer>(display, true);

    char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display, x.root, empty, 1, 1);
    XColor black{};
    // The same one-pixel bitmap is source and mask. Its only bit is clear in the mask, so the
    // cursor has no visible pixel.
    x.invisibleCursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);
    x.arrowCursor = XCreateFontCursor(display, XC_left_ptr);
    // Held keys repeat as presses alone, as the platform's keyboard did.
    XkbSetDetectableAutoRepeat(display, True, nullptr);

    const char* names[] = {"WM_PROTOCOLS",        "WM_DELETE_WINDOW",           "_NET_WM_NAME",
                           "UTF8_STRING",         "_NET_WM_ICON",               "_NET_WM_PID",
                           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_ACTIVE_WINDOW",  "_SCREENSAVER_SCREENSHOT"};
    Atom found[sizeof names / sizeof names[0]] = {};
    // One call asks for all the names together, and False makes the server create those it does
    // not know yet.
    XInternAtoms(display, const_cast<char**>(names), sizeof names / sizeof names[0], False, found);
    x.atoms = {found[0], found[1], found[2], found[3], found[4], found[5],
               found[6], found[7], found[8], found[9], found[10]};

    x.iconProperty = NetWmIcon(options.icon);

    // The handlers are installed only once the pipe exists. If it cannot be made, both descriptors
    // stay -1, the signals keep their former handling and Wait polls the connection alone.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &previousTerm);
        sigaction(SIGINT, &action, &previousInt);
    }
    XFlush(display);
    return std::unique_ptr<X11Backend>(new X11Backend(std::move(impl)));
}

std::string X11Backend::DisplayName() const { return impl_->displayName; }

bool X11Backend::Embedded() const { return impl_->embed; }

DWORD X11Backend::Now() { return MonotonicMs(); }

// Each turn looks in a fixed order: a recorded end, queued input, X events, the deadline, and only
// then sleep. Input that has already arrived therefore goes before an expired deadline. `event` is
// written only when the result is Event.
WaitResult X11Backend::Wait(std::optional<DWORD> deadline, InputEvent* event) {
    Impl& x = *impl_;
    for (;;) {
        if (x.ending) {
            RunEnded ended = *x.ending;
            // Cleared before the throw, so a later Wait does not report the same end again.
            x.ending.reset();
            throw ended;
        }
        if (!x.events.empty()) {
            *event = x.events.front();
            x.events.pop_front();
            return WaitResult::Event;
        }
        // XPending also writes out waiting requests, which is why the drawing calls need no flush
        // of their own. It must come before poll, which cannot see events Xlib has already read
        // into its queue.
        if (XPending(x.display) > 0) {
            XEvent e;
            XNextEvent(x.display, &e);
            x.Handle(e);
            continue;
        }
        int timeout = -1;
        if (deadline) {
            // Signed, so a deadline beyond the wrap still works: a deadline of 10 with the clock
            // at 4294967290 leaves 16 ms.
            auto left = static_cast<int32_t>(*deadline - MonotonicMs());
            if (left <= 0) return WaitResult::Deadline;
            timeout = left;
        }
        pollfd waits[2] = {{ConnectionNumber(x.display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        int ready = poll(waits, signalPipe[0] >= 0 ? 2 : 1, timeout);
        // An interrupted poll is no error: the loop starts again, and if the interruption was a
        // termination signal, its byte is then waiting in the pipe.
        if (ready < 0 && errno != EINTR) x.LoseDisplay();
        if (signalPipe[0] >= 0 && (waits[1].revents & POLLIN) != 0) {
            char drained[16];
            // The pipe does not block, so this ends when it is empty, and several signals count as
            // one.
            while (read(signalPipe[0], drained, sizeof drained) > 0) {
            }
            throw RunEnded{0, ""};
        }
        // A closed connection may still have events to deliver, so it is given up only when none
        // is left.
        if ((waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && XPending(x.display) == 0) x.LoseDisplay();
    }
}

int X11Backend::ScreenWidth() { return impl_->width; }

int X11Backend::ScreenHeight() { return impl_->height; }

void X11Backend::CaptureScreen(Surface& into) {
    into = Surface(impl_->width, impl_->height);
    impl_->CaptureTarget(into);
}

void X11Backend::WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) {
    Impl& x = *impl_;
    // A window shown again starts from nothing, which keeps it to one entry for each handle.
    x.Forget(window);
    X11Window w;
    w.hwnd = window;
    w.info = info;
    w.surface = &pixels;
    w.reported = {info.rect.left, info.rect.top};
    if (x.embed) {
        // Drawn straight into the lent window, which is already on the screen.
        w.xid = x.target;
        w.own = false;
        // The lent window's origin is the screen's origin here: a window at x = 30 gets a crop of
        // -30, which puts its surface column 0 at column 30.
        w.crop = {-info.rect.left, -info.rect.top};
        w.width = x.width;
        w.height = x.height;
        // No first Expose is sure to come for a window already on the screen, and Present would
        // wait for it without this.
        w.exposed = true;
        w.mapped = true;
        x.windows.push_back(w);
        // A surface that already has changes is not painted here; Present sends its changed area.
        if (!pixels.HasChanges()) x.Paint(x.windows.back(), pixels.Bounds());
        return;
    }
    w.managed = info.managed;
    if (w.managed) {
        x.CreateManaged(w);
        w.focusWhenMapped = true;
        x.windows.push_back(w);
        return;
    }
    // A topmost window with an owner is a dialog of the saver, so it never takes the grab,
    // whatever its size.
    w.coversScreen = info.topmost && info.owner == 0 && Covers(info.rect, x.width, x.height);
    x.CreateOverrideRedirect(w);
    x.windows.push_back(w);
    // Only one window holds the input at a time. A second covering window is shown without grabs
    // while the first is there.
    if (w.coversScreen && x.grabWindow == 0) x.TakeInput(x.windows.back());
    XFlush(x.display);
}

// Hiding destroys the X window as well; showing the platform's window again makes a new one.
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
    // Kept for unmanaged windows too, although no title is drawn for them from here.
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
    // Set before the move is requested, so OnConfigure recognises the echo and sends no
    // WindowMoved event back to the platform.
    w->reported = {rect.left, rect.top};
    if (resized) {
        // The platform has replaced the surface; the next Present hands over the new one.
        w->surface = nullptr;
    }
    if (!w->own) {
        w->crop = {-rect.left, -rect.top};
        // Nothing moves on the server when embedded, so the whole surface is noted to be drawn at
        // its new place by the next Present.
        w->pendingPaint = w->pendingPaint.Union(Rect{0, 0, rect.Width(), rect.Height()});
        return;
    }
    // The conditional makes a temporary Rect, which the reference keeps alive to the end of the
    // function. It is empty for a window without a window manager's frame.
    const Rect& frame = w->managed ? w->info.frame : Rect{};
    w->width = std::max(1, rect.Width() - frame.left - frame.right);
    w->height = std::max(1, rect.Height() - frame.top - frame.bottom);
    // The new fixed size must be announced before the resize, or a window manager would hold the
    // window to the old one.
    if (w->managed && resized) x.SetManagedProperties(*w);
    XMoveResizeWindow(x.display, w->xid, rect.left + frame.left, rect.top + frame.top, static_cast<unsigned>(w->width),
                      static_cast<unsigned>(w->height));
    // Replaces what was pending, since those rectangles belonged to a surface of another size.
    if (resized) w->pendingPaint = Rect{0, 0, rect.Width(), rect.Height()};
    XFlush(x.display);
}

// The changes go in two parts: areas as images through Paint, then single pixels as points.
// Nothing is flushed here; the requests leave with the next Wait or another call that flushes. The
// surface is const, so clearing its record of changes is up to the caller.
void X11Backend::Present(HWND window, const Surface& pixels) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr) return;
    w->surface = &pixels;
    // Until the first Expose the window shows the screen it was made from; that Expose sends everything.
    if (!w->exposed) return;
    Rect area = pixels.ChangedArea().Union(w->pendingPaint);
    w->pendingPaint = {};
    if (!area.Empty()) x.Paint(*w, area);
    x.DrawChangedPixels(*w, pixels, area);
}

void X11Backend::WindowActivated(HWND window) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr || !w->own) return;
    XRaiseWindow(x.display, w->xid);
    // Raised last, stacked last: the order KeepOnTop restores.
    X11Window moved = *w;
    // The entry is copied before it is erased, and `w` must not be used after this line because
    // the elements behind it move up.
    x.windows.erase(x.windows.begin() + (w - x.windows.data()));
    x.windows.push_back(moved);
    X11Window& top = x.windows.back();
    if (top.managed) {
        if (top.mapped) x.Focus(top);
        else top.focusWhenMapped = true;
    }
    XFlush(x.display);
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
    // The call fails when the pointer is on another screen of the display, and the position is
    // then given as (0, 0).
    if (!XQueryPointer(x.display, x.root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return {};
    return {rootX, rootY};
}

void X11Backend::SetCursorPos(Point position) {
    Impl& x = *impl_;
    if (x.embed) return;  // the embedding program owns the pointer
    // The inner maximum keeps the upper bound from falling below 0, for which std::clamp is
    // undefined.
    int px = std::clamp(position.x, 0, std::max(0, x.width - 1));
    int py = std::clamp(position.y, 0, std::max(0, x.height - 1));
    XWarpPointer(x.display, None, x.root, 0, 0, 0, 0, px, py);
    XFlush(x.display);
}

void X11Backend::SetCursorVisible(bool visible) {
    Impl& x = *impl_;
    // Hides or shows only on a change, so repeated calls do not add up and one call undoes any
    // number of them.
    if (x.embed || x.cursorHidden == !visible) return;
    x.cursorHidden = !visible;
    Cursor cursor = x.cursorHidden ? x.invisibleCursor : x.arrowCursor;
    for (X11Window& w : x.windows) {
        if (w.own) XDefineCursor(x.display, w.xid, cursor);
    }
    // While the pointer is grabbed the server shows the cursor given with the grab, so changing
    // the windows' cursors alone would have no visible effect.
    if (x.pointerGrabbed) XChangeActivePointerGrab(x.display, kPointerEvents, cursor, CurrentTime);
    XFlush(x.display);
}

}  // namespace platform
