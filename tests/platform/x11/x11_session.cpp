// Xvfb sessions, child processes and the test's own Xlib client.
#include "tests/platform/x11/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace x11_test {

namespace fs = std::filesystem;

namespace {

using testsupport::Reap;
using testsupport::SleepMs;
using testsupport::Spawn;

// Runs a private X server for a test and acts as a second client beside the quorls processes on
// it. The constructor starts Xvfb, learns its display number through a pipe and opens the
// connection that the painting, reading and window-listing methods share, so those need Ok() to be
// true. Programs are started with an environment built from the session's display name. Windows
// are recognised by their class hint and can vanish while they are being listed, which the listing
// code tolerates.
bool HasQuorlsClass(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint)) return false;
    bool ours = hint.res_name != nullptr && std::strcmp(hint.res_name, "quorls") == 0;
    // XGetClassHint allocates both strings, and the caller has to free them.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
}

// Xlib's default handler ends the process on a protocol error. With this one, a request on a
// window that has just been destroyed merely fails, and the caller sees the failed return value.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Child StartQuorls(const XvfbSession& session, const fs::path& profileDir, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QUORLS_BINARY, "--profile-dir", profileDir.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Child(argv, session.Environment(), profileDir / "stderr");
}

// Each channel lies between 64 and 255. A step right adds 7 to red and a step down adds 5 to
// green, both modulo 192, so adjacent pixels differ: (0, 0) is 0x404040 and (1, 0) is 0x474041.
uint32_t PatternPixel(int x, int y) {
    uint32_t r = 64 + static_cast<uint32_t>((x * 7 + y) % 192);
    uint32_t g = 64 + static_cast<uint32_t>((y * 5) % 192);
    uint32_t b = 64 + static_cast<uint32_t>((x + y * 3) % 192);
    return r << 16 | g << 8 | b;
}

// Both tools are looked for in /usr/bin, which is also on the PATH handed to child processes.
bool XvfbSession::Available() { return access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/xdotool", X_OK) == 0; }

// Each early return leaves display_ null, which is how Ok() reports failure. If the server started
// but never announced itself, server_ is already set and the destructor still ends it.
XvfbSession::XvfbSession(int width, int height, int depth, const std::vector<std::string>& serverOptions)
    : width_(width), height_(height) {
    if (!Available()) return;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // The server picks a free display number and writes it to the pipe once it listens.
    std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), serverOptions.begin(), serverOptions.end());
    server_ = Spawn(argv, {"PATH=/usr/bin:/bin"}, -1, -1, pipeFds[1]);
    // With our copy of the write end closed, a server that dies at once ends the pipe and the loop
    // below stops on a read of 0 instead of waiting out its time.
    close(pipeFds[1]);
    std::string number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    // At most 200 rounds of up to 100 ms, so about 20 seconds. The number may arrive in pieces;
    // the newline marks it complete.
    for (int waited = 0; waited < 20000 && number.find('\n') == std::string::npos; waited += 100) {
        if (poll(&wait, 1, 100) <= 0) continue;
        char buffer[16];
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos) return;
    // "7\n" becomes ":7".
    name_ = std::string(":").append(number, 0, number.find('\n'));
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler(IgnoreErrors);
    display_ = XOpenDisplay(name_.c_str());
}

// The connection closes before the server is told to stop, since losing it from the other side
// would end the test process. A server that ignores SIGTERM for 5 seconds is killed. After
// KillServer both steps are skipped.
XvfbSession::~XvfbSession() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (server_ > 0) {
        kill(server_, SIGTERM);
        if (!Reap(server_, 5000)) {
            kill(server_, SIGKILL);
            Reap(server_, 5000);
        }
    }
}

void XvfbSession::KillServer() {
    if (server_ <= 0) return;
    // Our own connection would die with it, and Xlib ends a process whose connection dies.
    XCloseDisplay(display_);
    // From here on Ok() is false and the methods that use the connection must not be called. The
    // destructor relies on the null to avoid closing it twice.
    display_ = nullptr;
    kill(server_, SIGKILL);
    Reap(server_, 5000);
    server_ = -1;
}

// The property on both windows names the check window, as the window manager convention asks. The
// window is never mapped and lasts as long as our connection.
void XvfbSession::PretendWindowManager() {
    Window check = XCreateSimpleWindow(display_, Root(), -10, -10, 1, 1, 0, 0, 0);
    Atom name = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window on : {check, Root()}) {
        // Xlib takes format 32 data as an array of longs, which is what a Window is, so its
        // address can be passed directly.
        XChangeProperty(display_, on, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
    }
    XSync(display_, False);
}

void XvfbSession::Sleep(int ms) const { SleepMs(ms); }

std::vector<std::string> XvfbSession::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env{"DISPLAY=" + name_, "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra.begin(), extra.end());
    // Only these variables are taken over from the test's own environment, so one such as
    // XSCREENSAVER_WINDOW does not reach the child unless it is in extra.
    for (const char* keep : {"HOME", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        std::string prefix = std::string(keep) + "=";
        // The "=" in the prefix makes this match whole names: an extra "HOMEPAGE=x" does not
        // suppress HOME.
        bool given = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
        if (const char* value = std::getenv(keep); value != nullptr && !given) env.push_back(prefix + value);
    }
    return env;
}

int XvfbSession::Xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv);
}

int XvfbSession::RunTool(const std::vector<std::string>& argv) const {
    pid_t pid = Spawn(argv, Environment(), -1, -1);
    std::optional<int> status = Reap(pid, 10000);
    if (!status) {
        kill(pid, SIGKILL);
        // The killed child is reaped too, so that it does not stay behind as a zombie.
        Reap(pid, 1000);
        return -1;
    }
    return *status;
}

// 0xRRGGBB as a pixel of the default visual, whatever its depth.
unsigned long XvfbSession::PixelOf(uint32_t rgb) const {
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    // Rounds an 8-bit value to the width of the mask. For mask 0xF800 the shift is 11 and the
    // largest value 31, so 128 becomes (128 * 31 + 127) / 255 = 16, placed as 0x8000. The mask
    // must not be zero, because the bit count is undefined for it.
    auto channel = [](uint32_t value8, unsigned long mask) {
        int shift = __builtin_ctzl(mask);
        unsigned long largest = mask >> shift;
        return ((value8 * largest + 127) / 255) << shift;
    };
    return channel(rgb >> 16 & 0xFF, visual->red_mask) | channel(rgb >> 8 & 0xFF, visual->green_mask) |
           channel(rgb & 0xFF, visual->blue_mask);
}

void XvfbSession::Paint(Drawable drawable, int width, int height, std::optional<uint32_t> solid) const {
    GC gc = XCreateGC(display_, drawable, 0, nullptr);
    int screen = DefaultScreen(display_);
    // The image is a single row, refilled and sent once per line of the drawable. Xlib works out
    // bytes_per_line from the width and the 32-bit padding, so the data can only be allocated
    // afterwards.
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(DefaultDepth(display_, screen)),
                                 ZPixmap, 0, nullptr, static_cast<unsigned>(width), 1, 32, 0);
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), 1));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) XPutPixel(image, x, 0, PixelOf(solid ? *solid : PatternPixel(x, y)));
        XPutImage(display_, drawable, gc, image, 0, 0, 0, y, static_cast<unsigned>(width), 1);
    }
    // This also frees the row's data, which is why it came from calloc and not from new.
    XDestroyImage(image);
    XFreeGC(display_, gc);
    XSync(display_, False);
}

void XvfbSession::ShowPatternOnRoot() {
    rootPicture_ = XCreatePixmap(display_, Root(), static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                 static_cast<unsigned>(DefaultDepth(display_, DefaultScreen(display_))));
    Paint(rootPicture_, width_, height_);
    // As the root's background, the picture is repainted by the server itself wherever a window
    // goes away. Setting it does not redraw what is on screen, hence the clear that follows.
    XSetWindowBackgroundPixmap(display_, Root(), rootPicture_);
    XClearWindow(display_, Root());
    XSync(display_, False);
}

std::vector<uint32_t> XvfbSession::Read(Window window, int width, int height) const {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    // An empty result means the image could not be fetched, for instance because the window is
    // gone. Otherwise pixel (x, y) is at index y * width + x.
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return pixels;
}

namespace {

// The viewable top-level windows of quorls whose attributes pass the test.
template <typename Test>
std::vector<Window> QuorlsTopLevels(Display* display, Window root, Test test) {
    std::vector<Window> found;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // The window may have been destroyed since the tree was listed.
        if (!XGetWindowAttributes(display, children[i], &a)) continue;
        if (a.map_state == IsViewable && test(a) && HasQuorlsClass(display, children[i])) found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

// Goes depth first, so a window is followed by those inside it, and siblings keep the
// bottom-to-top order of XQueryTree. A window without the class is searched only when its direct
// parent has the class, and is not listed itself. Other programs' top-level windows are thus left
// alone, and the search goes through one classless layer at a time.
void CollectQuorlsWindows(Display* display, Window parent, std::vector<Window>& found) {
    Window rootReturn = 0;
    Window parentReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        if (HasQuorlsClass(display, children[i])) {
            found.push_back(children[i]);
            CollectQuorlsWindows(display, children[i], found);
        } else if (parent != DefaultRootWindow(display) && HasQuorlsClass(display, parent)) {
            CollectQuorlsWindows(display, children[i], found);  // the scene inside a cover holds the module's
        }
    }
    if (children) XFree(children);
}

}  // namespace

std::vector<Window> XvfbSession::QuorlsWindows() const {
    std::vector<Window> found;
    CollectQuorlsWindows(display_, Root(), found);
    return found;
}

std::vector<Window> XvfbSession::CoveringSaverWindows() const {
    return QuorlsTopLevels(display_, Root(), [this](const XWindowAttributes& a) {
        // These are direct children of the root, so x and y are screen coordinates.
        return a.override_redirect && a.x <= 0 && a.y <= 0 && a.width >= width_ && a.height >= height_;
    });
}

std::vector<Window> XvfbSession::ManagedQuorlsWindows() const {
    return QuorlsTopLevels(display_, Root(), [](const XWindowAttributes& a) { return !a.override_redirect; });
}

fs::path MakeProfile(const std::string& name, const std::string& controlIni) {
    // The process id keeps test programs running side by side apart. Within one process, using a
    // name again wipes the earlier directory.
    fs::path dir = fs::temp_directory_path() / ("quorls-x11-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child reads it.
    std::ofstream(dir / "control.ini") << controlIni;
    return dir;
}

}  // namespace x11_test
