// The guardian: the cover, the grabs, the picture, and the module's children.
#include "platform/x11/guardian/x11_guardian.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/x11/guardian/guardian_link.h"
#include "platform/x11/guardian/x11_display.h"
#include "platform/x11/guardian/x11_output.h"

namespace platform {

namespace {

constexpr int64_t kSilenceMs = 5000;     // a child that shows no sign of life for this long is hung
constexpr int64_t kFinishMs = 3000;      // a child told to end may take this long to finish its files
constexpr int64_t kRestartGapMs = 1000;  // children that keep dying start at most this often
constexpr int64_t kGrabPatienceMs = 1000;
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

pid_t runningChild = -1;  // ended with the guardian when the display goes
bool errorSeen = false;

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits up to kFinishMs for the child to end by itself; true once it has ended and is reaped.
bool AwaitFinish(pid_t child) {
    int64_t deadline = NowMs() + kFinishMs;
    pid_t ended = 0;
    while ((ended = waitpid(child, nullptr, WNOHANG)) == 0 && NowMs() < deadline) usleep(10 * 1000);
    return ended == child;
}

int RecordError(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}

[[noreturn]] int DisplayLost(Display*) {
    // Nothing is covered any more; the module, which lost the display too, may finish its files first.
    if (runningChild > 0 && !AwaitFinish(runningChild)) kill(runningChild, SIGKILL);
    static const char message[] = "quorls: the display went away\n";
    ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(1);
}

std::string HowItEnded(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) return "was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    return "ended with status " + std::to_string(WEXITSTATUS(waitStatus)) + " before the saver closed";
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
    bool grabbed = false;
    bool regrab = false;  // another client took the cover away, which ended the grabs: asked for again until held
    int signals = -1;  // signalfd of SIGTERM, SIGINT and SIGCHLD
    sigset_t previousMask{};
    pid_t child = -1;
    int socket = -1;
    int boardFd = -1;
    GuardianBoard* board = nullptr;  // the child's signs of life and lock flag
    uint32_t lastBeats = 0;   // the board's count when it was last seen to move
    int64_t lastSign = 0;     // the child's start, or when its count was last seen to move
    int64_t lastStart = 0;
    int started = 0;          // children started so far
    bool heard = false;       // the child has said whether its lock flag is on
    bool spoke = false;       // the child has joined the cover: it reached the display
    bool locked = true;       // fail closed until a child says otherwise
    bool closed = false;      // the child said the module closed
    int64_t restartAt = -1;   // when the next child starts; -1: none waiting

    ~State();
    bool Capture();
    void MakeCover();
    void ReplaceCover();
    void Grab();
    bool TryGrab(bool& keyboard, bool& pointer);
    void Resize(int newWidth, int newHeight);
    void Handle(const XEvent& e);
    void Forward(const XEvent& e);
    bool StartChild(const std::vector<std::string>& arguments);
    void ReadBoard(int64_t now);
    void ReadChild();
    void HandleQueuedEvents();
    void KillChild();
    void EndChild(int signal);
    bool ChildEnded(int waitStatus, int& status, std::string& message);
};

X11Guardian::State::~State() {
    KillChild();
    if (signals >= 0) close(signals);
    if (boardFd >= 0) close(boardFd);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    if (display == nullptr) return;
    if (grabbed) {
        XUngrabKeyboard(display, CurrentTime);
        XUngrabPointer(display, CurrentTime);
    }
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
    XCopyArea(display, root, picture, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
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
    XSelectInput(display, root, StructureNotifyMask);
    // Held keys repeat as presses alone.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    return !errorSeen;
}

void X11Guardian::State::MakeCover() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.border_pixel = 0;
    attributes.event_mask = VisibilityChangeMask | StructureNotifyMask | kInputMask;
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
    XMapRaised(display, cover);
}

// Another client destroyed the cover, and every window of the child with it: a new cover at once, and a
// new child on it that asks for the password as any restarted one does.
void X11Guardian::State::ReplaceCover() {
    cover = 0;
    MakeCover();
    FlushWithoutReading(display);
    regrab = grabbed;
    if (child <= 0) return;  // one is waiting to start, and will join this cover
    KillChild();
    restartAt = std::max(NowMs(), lastStart + kRestartGapMs);
}

bool X11Guardian::State::TryGrab(bool& keyboard, bool& pointer) {
    XSetInputFocus(display, cover, RevertToParent, CurrentTime);
    if (!keyboard) {
        keyboard = XGrabKeyboard(display, cover, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }
    if (!pointer) {
        // No cursor of the grab's own: each window inside the cover shows its own.
        pointer = XGrabPointer(display, cover, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }
    return keyboard && pointer;
}

void X11Guardian::State::Grab() {
    bool keyboard = false;
    bool pointer = false;
    int64_t start = NowMs();
    while (!TryGrab(keyboard, pointer) && NowMs() - start < kGrabPatienceMs) usleep(20 * 1000);
    grabbed = keyboard && pointer;
    if (!grabbed) {
        if (keyboard) XUngrabKeyboard(display, CurrentTime);
        if (pointer) XUngrabPointer(display, CurrentTime);
    }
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
        if (e.xconfigure.window == root) Resize(e.xconfigure.width, e.xconfigure.height);
        break;
    case VisibilityNotify:
        if (e.xvisibility.window == cover && e.xvisibility.state != VisibilityUnobscured) XRaiseWindow(display, cover);
        break;
    case UnmapNotify:
        if (e.xunmap.window == cover) {
            XMapRaised(display, cover);
            FlushWithoutReading(display);  // the desktop shows until the server has this
            regrab = grabbed;
        } else if (e.xunmap.window == scene) {
            XMapWindow(display, scene);
        }
        break;
    case DestroyNotify:
        if (e.xdestroywindow.window == cover) ReplaceCover();
        // The child's windows went with the scene: the whole cover is made anew.
        else if (e.xdestroywindow.window == scene && cover != 0) XDestroyWindow(display, cover);
        break;
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify: Forward(e); break;
    default: break;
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
    if (socket < 0) return;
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

bool X11Guardian::State::StartChild(const std::vector<std::string>& arguments) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // Each child starts on a clean board; what the last one said of its lock flag stays in `locked`.
    board->beats.store(0);
    board->locked.store(kLockUnknown);
    lastBeats = 0;
    std::vector<std::string> argv{"quorls", kInsideCoverOption, FormatCoverLink({ends[1], boardFd, cover, picture})};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t guardian = getpid();
    XFlush(display);
    pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe between fork and exec: the child goes when the guardian does.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != guardian) _exit(1);
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        // Under memory pressure the kernel ends the module, which is restarted, and not the lock. The file is
        // the user's only while the process is dumpable; the exec just below replaces this memory anyway.
        prctl(PR_SET_DUMPABLE, 1);
        int adjust = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
        if (adjust >= 0) {
            ssize_t written = write(adjust, "1000", 4);
            (void)written;
            close(adjust);
        }
        fcntl(ends[1], F_SETFD, 0);
        fcntl(boardFd, F_SETFD, 0);
        // The program itself, never one found by name.
        execv("/proc/self/exe", pointers.data());
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    child = runningChild = pid;
    socket = ends[0];
    lastSign = lastStart = NowMs();
    heard = closed = spoke = false;
    ++started;
    restartAt = -1;
    return true;
}

void X11Guardian::State::ReadBoard(int64_t now) {
    uint32_t beats = board->beats.load();
    if (beats != lastBeats) {
        lastBeats = beats;
        lastSign = now;
        spoke = true;
    }
    uint8_t flag = board->locked.load();
    if (flag != kLockUnknown) {
        heard = true;
        locked = flag != 0;
    }
}

void X11Guardian::State::ReadChild() {
    while (socket >= 0) {
        GuardianMessage message;
        int got = ReceiveGuardianMessage(socket, message);
        if (got == 0) return;
        if (got < 0 || IsInputMessage(message.kind)) {
            // Gone, or saying what no module says: it is ended and judged as any other end.
            close(socket);
            socket = -1;
            if (!closed && child > 0) kill(child, SIGKILL);
            return;
        }
        if (message.kind == GuardianMessage::Closed) closed = true;
    }
}

void X11Guardian::State::KillChild() {
    if (socket >= 0) close(socket);
    socket = -1;
    if (child <= 0) return;
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    child = runningChild = -1;
}

// Passes the user's end on, so the module finishes what it writes (a recording), then makes sure.
void X11Guardian::State::EndChild(int signal) {
    if (child > 0) {
        kill(child, signal);
        if (AwaitFinish(child)) child = runningChild = -1;  // gone and reaped: nothing is left to kill
    }
    KillChild();
}

// True when the run is over, with its status.
bool X11Guardian::State::ChildEnded(int waitStatus, int& status, std::string& message) {
    ReadChild();  // a "closed" may still be waiting behind the child's end
    ReadBoard(NowMs());
    if (socket >= 0) close(socket);
    socket = -1;
    child = runningChild = -1;
    // A display that went away reports itself, in one line, before anything is said here.
    XSync(display, False);
    if (closed) {
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
        return true;
    }
    // The first child failing before it has shown anything: it has said why, and nothing was locked yet.
    if (started == 1 && !heard && WIFEXITED(waitStatus)) {
        status = WEXITSTATUS(waitStatus);
        // One that never spoke did not reach the display, and leaves saying so to the guardian.
        if (!spoke && status != 0) message = "the module process cannot reach the display";
        return true;
    }
    if (!locked) {
        status = 1;
        message = "the module process " + HowItEnded(waitStatus);
        return true;
    }
    XClearWindow(display, cover);
    XRaiseWindow(display, cover);
    XFlush(display);
    restartAt = std::max(NowMs(), lastStart + kRestartGapMs);
    return false;
}

X11Guardian::X11Guardian(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Guardian::~X11Guardian() = default;

std::unique_ptr<X11Guardian> X11Guardian::Open(const std::string& display, std::string& error) {
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(DisplayLost);
    Display* connection = OpenDisplay(display, error);
    if (connection == nullptr) return nullptr;
    auto state = std::make_unique<State>();
    sigprocmask(SIG_SETMASK, nullptr, &state->previousMask);
    state->display = connection;
    state->root = DefaultRootWindow(connection);
    return std::unique_ptr<X11Guardian>(new X11Guardian(std::move(state)));
}

std::string X11Guardian::DisplayName() const { return DisplayString(state_->display); }

int X11Guardian::Run(const std::vector<std::string>& arguments, std::string& message) {
    State& s = *state_;
    if (!s.Capture()) {
        message = "the screen cannot be read";
        return 1;
    }
    s.MakeCover();
    s.Grab();
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGCHLD);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    s.signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    if (s.signals < 0 || !MakeGuardianBoard(s.boardFd, s.board) || !s.StartChild(arguments)) {
        message = std::string("cannot start the module process: ") + std::strerror(errno);
        return 1;
    }
    // A quiet saver wakes the guardian only to look at the board: each wait reads just what poll says is there.
    bool connectionReadable = true;
    uint64_t readSeen = 0;
    for (;;) {
        ReadEvents(s.display, connectionReadable, readSeen);
        s.HandleQueuedEvents();
        int64_t now = NowMs();
        s.ReadBoard(now);
        if (!s.grabbed && s.heard && s.locked) {
            // A lock that lets keys through to another program is worse than none.
            message = "another program holds the keyboard or the pointer, so the password-protected saver does not "
                      "start";
            return 1;
        }
        if (s.regrab) {
            bool keyboard = false;
            bool pointer = false;
            s.regrab = !s.TryGrab(keyboard, pointer);
        }
        if (s.restartAt >= 0 && now >= s.restartAt && !s.StartChild(arguments)) s.restartAt = now + kRestartGapMs;
        if (s.child > 0 && now - s.lastSign >= kSilenceMs) {
            kill(s.child, SIGKILL);
            s.lastSign = now;  // its end comes as SIGCHLD
        }
        // Only when handling asked something of the server.
        if (OutputWaiting(s.display)) FlushWithoutReading(s.display);
        // What round trips and the write took in is read into the queue before the wait, or it would lie unseen.
        ReadEvents(s.display, false, readSeen);
        if (XEventsQueued(s.display, QueuedAlready) > 0) {
            connectionReadable = false;
            continue;
        }
        int64_t until = s.child > 0 ? s.lastSign + kSilenceMs : s.restartAt;
        int timeout = until < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(until - now, 0, kSilenceMs));
        if (s.regrab) timeout = 20;
        pollfd waits[3] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.signals, POLLIN, 0}, {s.socket, POLLIN, 0}};
        if (poll(waits, s.socket >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) {
            message = "the guardian cannot wait for its display";
            return 1;
        }
        connectionReadable = (waits[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        if (s.socket >= 0 && (waits[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) s.ReadChild();
        if ((waits[1].revents & POLLIN) == 0) continue;
        bool childSignalled = false;
        signalfd_siginfo signal{};
        while (read(s.signals, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) {
            if (signal.ssi_signo != SIGCHLD) {
                s.EndChild(static_cast<int>(signal.ssi_signo));  // the user's own processes may always end it
                return 0;
            }
            childSignalled = true;
        }
        int waitStatus = 0;
        int status = 0;
        if (childSignalled && s.child > 0 && waitpid(s.child, &waitStatus, WNOHANG) == s.child &&
            s.ChildEnded(waitStatus, status, message)) {
            return status;
        }
    }
}

}  // namespace platform
