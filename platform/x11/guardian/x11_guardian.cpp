// The guardian: the cover, the grabs, the picture, and the module's children.
#include "platform/x11/guardian/x11_guardian.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/guardian/guarded_child.h"
#include "platform/guardian/guardian_link.h"
#include "platform/x11/guardian/x11_display.h"
#include "platform/x11/guardian/x11_output.h"

namespace platform {

namespace {

constexpr int64_t kGrabPatienceMs = 1000;
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

bool errorSeen = false;

int RecordError(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}

[[noreturn]] int DisplayLost(Display*) {
    // Nothing is covered any more; the module, which lost the display too, may finish its files first.
    pid_t child = GuardedChild::Running();
    if (child > 0 && !GuardedChild::AwaitFinish(child)) kill(child, SIGKILL);
    static const char message[] = "quorls: the display went away\n";
    ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(1);
}

}  // namespace

struct X11Guardian::State {
    Display* display = nullptr;
    Window root = 0;
    int depth = 0;
    Window cover = 0;       // black, as large as the root can grow, so growing shows nothing new
    Window scene = 0;       // inside the cover: the picture, and the child's windows inside it
    Pixmap picture = 0;     // the screen at start, which every child reads and the cover's scene shows
    int pictureWidth = 0;
    int pictureHeight = 0;
    int width = 0;  // the cover's size
    int height = 0;
    Cursor invisible = 0;
    int shapeEvent = -1;  // the shape extension's ShapeNotify, where the server has it
    bool grabbed = false;  // both grabs were had at the start
    bool keyboardHeld = false;
    bool pointerHeld = false;
    bool regrab = false;  // a grab was lost (a server's grab break): asked for again until held
    Window notice = 0;    // over the scene while another program holds the keyboard
    GC noticeGc = nullptr;
    XFontStruct* noticeFont = nullptr;
    GuardedChild child;
    GuardedChild::CoverArguments coverArguments;
    std::unique_ptr<StandInPicture> standIn;  // let go once it is in the picture
    std::vector<std::string> toTell;  // said once the saver is sure to run

    ~State();
    bool Capture();
    void DrawStandIn(GC gc);
    void MakeCover();
    void ReplaceCover();
    void Grab();
    bool TryGrab(bool& keyboard, bool& pointer);
    void CheckGrabs();
    void ShowNotice(bool shown);
    void DrawNotice();
    void KeepInPlace(const XConfigureEvent& e);
    void KeepUnmanaged();
    void KeepWhole(int kind);
    void Resize(int newWidth, int newHeight);
    void Handle(const XEvent& e);
    void Forward(const XEvent& e);
    void HandleQueuedEvents();
};

X11Guardian::State::~State() {
    child.Kill();
    if (display == nullptr) return;
    if (keyboardHeld) XUngrabKeyboard(display, CurrentTime);
    if (pointerHeld) XUngrabPointer(display, CurrentTime);
    if (noticeGc != nullptr) XFreeGC(display, noticeGc);
    if (noticeFont != nullptr) XFreeFont(display, noticeFont);
    if (cover != 0) XDestroyWindow(display, cover);
    if (picture != 0) XFreePixmap(display, picture);
    if (invisible != 0) XFreeCursor(display, invisible);
    XCloseDisplay(display);
}

bool X11Guardian::State::Capture() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, root, &attributes)) return false;
    width = pictureWidth = attributes.width;
    height = pictureHeight = attributes.height;
    depth = attributes.depth;
    errorSeen = false;
    picture = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            static_cast<unsigned>(depth));
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;  // what every window shows, not the root's own background
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, picture, GCSubwindowMode | GCGraphicsExposures, &values);
    if (standIn != nullptr) {
        DrawStandIn(gc);
    } else {
        XCopyArea(display, root, picture, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
    }
    XFreeGC(display, gc);
    XSync(display, False);
    // The cover is made once as large as the screen may grow; a black window costs the server no memory.
    // Under a compositing manager every top-level window has a pixmap of its size: there the cover is the
    // root's size, and follows it as it grows.
    std::string manager = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    bool composited = XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) != None;
    int events = 0;
    int errors = 0;
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    if (!composited && XRRQueryExtension(display, &events, &errors) &&
        XRRGetScreenSizeRange(display, root, &minWidth, &minHeight, &maxWidth, &maxHeight)) {
        width = std::max(width, maxWidth);
        height = std::max(height, maxHeight);
    }
    invisible = MakeInvisibleCursor(display, root);
    // The root's own size, every top-level window that comes or moves (it may stand above the cover: a cover
    // larger than the screen is always partly obscured to the server, so its visibility never changes), and
    // the focus changes that a grab's end brings.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask | FocusChangeMask);
    // Held keys repeat as presses alone.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    return !errorSeen;
}

namespace {

// An 8-bit channel put where a TrueColor visual's mask says.
unsigned long Channel(uint32_t value, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctzl(mask);
    int bits = __builtin_popcountl(mask);
    unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return scaled << shift & mask;
}

}  // namespace

// The stand-in fitted to each monitor (RandR's, else the whole screen); what no monitor shows stays black.
void X11Guardian::State::DrawStandIn(GC gc) {
    std::vector<uint32_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::vector<XRectangle> areas;
    int events = 0;
    int errors = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display, &events, &errors) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i) {
            areas.push_back({static_cast<short>(monitors[i].x), static_cast<short>(monitors[i].y),
                             static_cast<unsigned short>(monitors[i].width), static_cast<unsigned short>(monitors[i].height)});
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
    if (areas.empty()) areas.push_back({0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)});
    for (const XRectangle& a : areas) {
        int left = std::max<int>(a.x, 0);
        int top = std::max<int>(a.y, 0);
        int right = std::min<int>(a.x + a.width, width);
        int bottom = std::min<int>(a.y + a.height, height);
        if (right <= left || bottom <= top) continue;
        standIn->Draw(right - left, bottom - top, rgb.data() + static_cast<std::size_t>(top) * width + left,
                      static_cast<std::size_t>(width));
    }
    std::string fault = standIn->Fault();
    if (!fault.empty()) toTell.push_back(fault);
    toTell.push_back("--capture none: the saver starts on " + standIn->Name());
    standIn.reset();
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return;
    }
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = rgb.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            XPutPixel(image, x, y,
                      Channel(p >> 16 & 0xFF, visual->red_mask) | Channel(p >> 8 & 0xFF, visual->green_mask) |
                          Channel(p & 0xFF, visual->blue_mask));
        }
    }
    XPutImage(display, picture, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XDestroyImage(image);
}

void X11Guardian::State::MakeCover() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.border_pixel = 0;
    attributes.event_mask = VisibilityChangeMask | StructureNotifyMask | FocusChangeMask | kInputMask;
    attributes.cursor = invisible;
    cover = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask | CWCursor, &attributes);
    // The picture, as the scene's background: the server repaints it, no pixels pass through here. Made
    // first, so every window of a child stacks above it.
    XSetWindowAttributes sceneAttributes{};
    sceneAttributes.background_pixmap = picture;
    sceneAttributes.event_mask = StructureNotifyMask;
    scene = XCreateWindow(display, cover, 0, 0, static_cast<unsigned>(pictureWidth),
                          static_cast<unsigned>(pictureHeight), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixmap | CWEventMask, &sceneAttributes);
    XMapWindow(display, scene);
    XClassHint classHint{const_cast<char*>("quorls"), const_cast<char*>("Quorls")};
    XSetClassHint(display, cover, &classHint);
    long pid = getpid();
    XChangeProperty(display, cover, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    int shapeError = 0;
    if (XShapeQueryExtension(display, &shapeEvent, &shapeError)) {
        shapeEvent += ShapeNotify;
        XShapeSelectInput(display, cover, ShapeNotifyMask);
    }
    XMapRaised(display, cover);
}

// Another client destroyed the cover, and every window of the child with it: a new cover at once, and a
// new child on it that asks for the password as any restarted one does. The grabs, on the root, stay.
void X11Guardian::State::ReplaceCover() {
    cover = 0;
    notice = 0;  // it went with the cover
    MakeCover();
    FlushWithoutReading(display);
    if (grabbed) CheckGrabs();  // the focus, which was on the old cover
    child.Replace();  // a child waiting to start joins this cover
}

// The grabs are on the root, which no client can unmap, so taking the cover away takes no grab with it.
bool X11Guardian::State::TryGrab(bool& keyboard, bool& pointer) {
    // The focus on the cover, away from the root: a grab's end then shows as a focus change.
    XSetInputFocus(display, cover, RevertToParent, CurrentTime);
    if (!keyboard) {
        keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    if (!pointer) {
        // No cursor of the grab's own: each window inside the cover shows its own.
        pointer = XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }
    return keyboard && pointer;
}

void X11Guardian::State::Grab() {
    bool keyboard = false;
    bool pointer = false;
    int64_t start = MonotonicNowMs();
    while (!TryGrab(keyboard, pointer) && MonotonicNowMs() - start < kGrabPatienceMs) usleep(20 * 1000);
    grabbed = keyboardHeld = pointerHeld = keyboard && pointer;
    if (!grabbed) {
        if (keyboard) XUngrabKeyboard(display, CurrentTime);
        if (pointer) XUngrabPointer(display, CurrentTime);
    }
}

// A focus change can mean a grab ended (a server's grab break): asking again keeps a grab still held, takes
// back a free one, and tells when another program has it.
void X11Guardian::State::CheckGrabs() {
    bool keyboard = false;
    bool pointer = false;
    TryGrab(keyboard, pointer);
    keyboardHeld = keyboard;
    pointerHeld = pointer;
    regrab = !keyboard || !pointer;
    ShowNotice(!keyboard);
}

// Plain words over the prompt, in the server's own font: nothing typed now would reach the saver.
void X11Guardian::State::ShowNotice(bool shown) {
    if (!shown) {
        if (notice != 0) XUnmapWindow(display, notice);
        return;
    }
    if (notice == 0) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        attributes.event_mask = ExposureMask;
        notice = XCreateWindow(display, cover, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    }
    if (noticeGc == nullptr) {
        noticeFont = XLoadQueryFont(display, "fixed");
        XGCValues values{};
        values.foreground = WhitePixel(display, DefaultScreen(display));
        unsigned long mask = GCForeground;
        if (noticeFont != nullptr) {
            values.font = noticeFont->fid;
            mask |= GCFont;
        }
        noticeGc = XCreateGC(display, root, mask, &values);
    }
    XMapRaised(display, notice);
}

void X11Guardian::State::DrawNotice() {
    static const char* const kLines[] = {"Another program has taken the keyboard.",
                                         "Do not type your password: it would go to that program.",
                                         "The saver takes the keyboard back as soon as it is free."};
    int lineHeight = noticeFont != nullptr ? noticeFont->ascent + noticeFont->descent + 4 : 17;
    int y = pictureHeight / 2 - lineHeight;
    for (const char* line : kLines) {
        int length = static_cast<int>(std::strlen(line));
        int textWidth = noticeFont != nullptr ? XTextWidth(noticeFont, line, length) : 6 * length;
        XDrawString(display, notice, noticeGc, (pictureWidth - textWidth) / 2, y, line, length);
        y += lineHeight;
    }
}

// The cover's place is the root's top left, its size its own, no border, and the top of the stack: whatever
// another client changed goes back at once.
void X11Guardian::State::KeepInPlace(const XConfigureEvent& e) {
    if (e.x != 0 || e.y != 0 || e.width != width || e.height != height || e.border_width != 0) {
        XWindowChanges changes{};
        changes.width = width;
        changes.height = height;
        XConfigureWindow(display, cover, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &changes);
    }
    XRaiseWindow(display, cover);  // on top already, this changes nothing and reports nothing
}

// Any client may clear the cover's override-redirect: mapped or reparented again, it would then go to the
// window manager, which frames it and fights the guardian over it.
void X11Guardian::State::KeepUnmanaged() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &attributes);
}

// Any client may shape the cover down to nothing: the shape goes back to the whole rectangle, which the
// server reports as unshaped, so this answers only another client's change.
void X11Guardian::State::KeepWhole(int kind) {
    XShapeCombineMask(display, cover, kind, 0, 0, None, ShapeSet);
    XRaiseWindow(display, cover);
}

// Without RandR's limit the cover follows the root as it grows; the new area is black.
void X11Guardian::State::Resize(int newWidth, int newHeight) {
    if (newWidth <= width && newHeight <= height) return;
    width = std::max(width, newWidth);
    height = std::max(height, newHeight);
    XResizeWindow(display, cover, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XRaiseWindow(display, cover);
}

void X11Guardian::State::Handle(const XEvent& e) {
    // Only the server's own events count: another client's XSendEvent could type, or move the cover's keeper.
    if (e.xany.send_event) return;
    switch (e.type) {
    case ConfigureNotify:
        if (e.xconfigure.window == root) {
            Resize(e.xconfigure.width, e.xconfigure.height);
        } else if (e.xconfigure.window == cover) {
            if (e.xconfigure.event == cover) KeepInPlace(e.xconfigure);
        } else if (e.xconfigure.window == scene) {
            if (e.xconfigure.x != 0 || e.xconfigure.y != 0 || e.xconfigure.width != pictureWidth ||
                e.xconfigure.height != pictureHeight || e.xconfigure.border_width != 0) {
                XWindowChanges changes{};
                changes.width = pictureWidth;
                changes.height = pictureHeight;
                XConfigureWindow(display, scene, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &changes);
            }
            if (notice != 0) XRaiseWindow(display, notice);
        } else if (e.xconfigure.event == root) {
            XRaiseWindow(display, cover);  // another top-level window moved or restacked: it may stand above
        }
        break;
    case MapNotify:
        if (e.xmap.event == root && e.xmap.window != cover) XRaiseWindow(display, cover);
        break;
    case CirculateNotify:
        if (e.xcirculate.event == root) XRaiseWindow(display, cover);
        break;
    case ReparentNotify:
        if (e.xreparent.window == cover) {
            if (e.xreparent.parent != root) {
                KeepUnmanaged();
                XReparentWindow(display, cover, root, 0, 0);
            }
            XRaiseWindow(display, cover);
            FlushWithoutReading(display);
        } else if (e.xreparent.event == root) {
            XRaiseWindow(display, cover);  // a window put on the root comes on top
        }
        break;
    case VisibilityNotify:
        if (e.xvisibility.window == cover && e.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display, cover);
        break;
    case UnmapNotify:
        if (e.xunmap.window == cover) {
            if (e.xunmap.event == cover) {
                KeepUnmanaged();
                XMapRaised(display, cover);
                FlushWithoutReading(display);  // the desktop shows until the server has this
            }
        } else if (e.xunmap.window == scene) {
            XMapWindow(display, scene);
        }
        break;
    case FocusIn:
    case FocusOut:
        // Only the guardian's own grabs move the focus to the root and back; anything else is checked.
        if (grabbed && !(e.xfocus.mode == NotifyGrab && e.xfocus.window == root && e.type == FocusIn) &&
            !(e.xfocus.mode == NotifyGrab && e.xfocus.window == cover && e.type == FocusOut)) {
            CheckGrabs();
        }
        break;
    case Expose:
        if (e.xexpose.window == notice && notice != 0 && e.xexpose.count == 0) DrawNotice();
        break;
    case DestroyNotify:
        if (e.xdestroywindow.window == cover) {
            if (e.xdestroywindow.event == cover) ReplaceCover();
        }
        // The child's windows went with the scene: the whole cover is made anew.
        else if (e.xdestroywindow.window == scene && cover != 0) XDestroyWindow(display, cover);
        break;
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify: Forward(e); break;
    default:
        if (e.type == shapeEvent) {
            const auto& shape = reinterpret_cast<const XShapeEvent&>(e);
            if (shape.window == cover && shape.shaped) {
                KeepWhole(shape.kind);
                FlushWithoutReading(display);
            }
        }
        break;
    }
}

// What Xlib has already read, the root's new size before anything else; reads nothing more.
void X11Guardian::State::HandleQueuedEvents() {
    int queued = XEventsQueued(display, QueuedAlready);
    if (queued <= 0) return;
    std::vector<XEvent> events(static_cast<std::size_t>(queued));
    for (XEvent& e : events) XNextEvent(display, &e);
    auto resizesRoot = [this](const XEvent& e) { return e.type == ConfigureNotify && e.xconfigure.window == root; };
    for (const XEvent& e : events) {
        if (resizesRoot(e)) Handle(e);
    }
    for (const XEvent& e : events) {
        if (!resizesRoot(e)) Handle(e);
    }
}

void X11Guardian::State::Forward(const XEvent& e) {
    int socket = child.Socket();
    if (socket < 0) return;
    // Without the grab a key is not the user's word to the saver: the notice says where the keys go.
    if ((e.type == KeyPress || e.type == KeyRelease) && grabbed && !keyboardHeld) return;
    GuardianMessage message;
    if (e.type == KeyPress || e.type == KeyRelease) {
        message.kind = e.type == KeyPress ? GuardianMessage::KeyDown : GuardianMessage::KeyUp;
        message.detail = static_cast<uint8_t>(e.xkey.keycode);
        message.state = e.xkey.state;
        message.x = e.xkey.x_root;
        message.y = e.xkey.y_root;
    } else if (e.type == MotionNotify) {
        message.kind = GuardianMessage::PointerMove;
        message.state = e.xmotion.state;
        message.x = e.xmotion.x_root;
        message.y = e.xmotion.y_root;
    } else {
        message.kind = e.type == ButtonPress ? GuardianMessage::ButtonDown : GuardianMessage::ButtonUp;
        message.detail = static_cast<uint8_t>(e.xbutton.button);
        message.state = e.xbutton.state;
        message.x = e.xbutton.x_root;
        message.y = e.xbutton.y_root;
    }
    SendGuardianMessage(socket, message);
}

X11Guardian::X11Guardian(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Guardian::~X11Guardian() = default;

std::unique_ptr<X11Guardian> X11Guardian::Open(const std::string& display, std::unique_ptr<StandInPicture> standIn,
                                               std::string& error) {
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(DisplayLost);
    Display* connection = OpenDisplay(display, error);
    if (connection == nullptr) return nullptr;
    auto state = std::make_unique<State>();
    state->display = connection;
    state->root = DefaultRootWindow(connection);
    state->standIn = std::move(standIn);
    return std::unique_ptr<X11Guardian>(new X11Guardian(std::move(state)));
}

std::string X11Guardian::DisplayName() const { return DisplayString(state_->display); }

int X11Guardian::Run(const std::vector<std::string>& arguments, const LockTerms& terms, std::string& message,
                     int64_t runForMs) {
    State& s = *state_;
    s.child.Hold(terms);
    s.child.EndAt(runForMs >= 0 ? MonotonicNowMs() + runForMs : -1);
    if (!s.Capture()) {
        message = "the screen cannot be read";
        return 1;
    }
    s.MakeCover();
    s.Grab();
    s.coverArguments = [&s](int socket) {
        return std::vector<std::string>{kInsideCoverOption,
                                        FormatCoverLink({socket, s.child.BoardFd(), s.cover, s.picture})};
    };
    XFlush(s.display);  // the cover exists before the child looks for it
    if (!s.child.Prepare() || !s.child.Start(s.coverArguments, arguments)) {
        message = std::string("cannot start the module process: ") + std::strerror(errno);
        return 1;
    }
    // A quiet saver wakes the guardian only to look at the board: each wait reads just what poll says is there.
    bool connectionReadable = true;
    uint64_t readSeen = 0;
    for (;;) {
        ReadEvents(s.display, connectionReadable, readSeen);
        s.HandleQueuedEvents();
        int64_t now = MonotonicNowMs();
        if (s.child.RunIsOver(now)) return GuardedChild::kRunOverStatus;
        s.child.ReadBoard(now);
        // Held grabs leave nothing to refuse the saver for; without them, only an unlocked module runs on.
        if (!s.toTell.empty() && (s.grabbed || (s.child.Heard() && !s.child.Locked()))) {
            for (const std::string& line : s.toTell) std::fprintf(stderr, "quorls: %s\n", line.c_str());
            s.toTell.clear();
        }
        if (!s.grabbed && s.child.Heard() && s.child.Locked()) {
            // A lock that lets keys through to another program is worse than none.
            message = "another program holds the keyboard or the pointer, so the password-protected saver does not "
                      "start";
            return 1;
        }
        if (s.regrab) s.CheckGrabs();
        s.child.Watch(now, s.coverArguments, arguments);
        // Only when handling asked something of the server.
        if (OutputWaiting(s.display)) FlushWithoutReading(s.display);
        // What round trips and the write took in is read into the queue before the wait, or it would lie unseen.
        ReadEvents(s.display, false, readSeen);
        if (XEventsQueued(s.display, QueuedAlready) > 0) {
            connectionReadable = false;
            continue;
        }
        int timeout = s.regrab ? 20 : s.child.Timeout(now);
        int socket = s.child.Socket();
        pollfd waits[3] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.child.SignalFd(), POLLIN, 0}, {socket, POLLIN, 0}};
        if (poll(waits, socket >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) {
            message = "the guardian cannot wait for its display";
            return 1;
        }
        connectionReadable = (waits[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        if (socket >= 0 && (waits[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) s.child.ReadMessages();
        if ((waits[1].revents & POLLIN) == 0) continue;
        GuardedChild::Signals signals = s.child.ReadSignals();
        if (signals == GuardedChild::Signals::UserEnd) return 0;
        if (signals != GuardedChild::Signals::ChildChanged) continue;
        // A display that went away reports itself, in one line, before anything is said of the child.
        XSync(s.display, False);
        int status = 0;
        bool restarting = false;
        if (s.child.Reap(status, message, restarting)) return status;
        if (restarting) {
            XClearWindow(s.display, s.cover);
            XRaiseWindow(s.display, s.cover);
            XFlush(s.display);
        }
    }
}

}  // namespace platform
