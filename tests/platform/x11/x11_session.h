// A private X server for the tests of the quorls executable on a real
// display: Xvfb on a free display number, a plain Xlib client of the test's
// own to paint pictures and read the screen back, and child processes
// (quorls, xdotool) started on that display.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace x11_test {

using testsupport::Child;
using testsupport::ChildProcesses;
using testsupport::Slurp;

class XvfbSession;

// quorls on the session's display with its profile in profileDir, its errors in profileDir/stderr.
Child StartQuorls(const XvfbSession& session, const std::filesystem::path& profileDir,
                  const std::vector<std::string>& arguments);

// The pattern painted on the screen before a run: no pixel is black, and neighbours differ.
uint32_t PatternPixel(int x, int y);  // 0xRRGGBB

class XvfbSession {
public:
    // Starts Xvfb at width x height x depth; Ok() is false when it cannot be started.
    XvfbSession(int width, int height, int depth = 24, const std::vector<std::string>& serverOptions = {});
    ~XvfbSession();

    static bool Available();
    bool Ok() const { return display_ != nullptr; }
    std::string Name() const { return name_; }
    Display* Dpy() const { return display_; }
    Window Root() const { return DefaultRootWindow(display_); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Leaves on the root the check window a window manager names, as if one ran.
    void PretendWindowManager();
    // Ends the server, as a crashing or closed display would.
    void KillServer();

    // The environment for programs on this display (DISPLAY set, XSCREENSAVER_WINDOW cleared); extra wins.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Runs xdotool with these arguments and waits for it.
    int Xdotool(const std::vector<std::string>& arguments) const;
    // Runs a program on this display (found on PATH) and waits for it; its status, -1 when it hung.
    int RunTool(const std::vector<std::string>& argv) const;

    // Shows PatternPixel on the root window.
    void ShowPatternOnRoot();
    // The screen (or a window) as pixels of the default visual (0xRRGGBB at depth 24), row by row.
    std::vector<uint32_t> Read(Window window, int width, int height) const;
    unsigned long PixelOf(uint32_t rgb) const;
    // Fills a drawable with a pattern: PatternPixel, or one colour (0xRRGGBB) when solid is given.
    void Paint(Drawable drawable, int width, int height, std::optional<uint32_t> solid = std::nullopt) const;

    // Mapped override-redirect windows covering the screen, with the WM_CLASS "quorls".
    std::vector<Window> CoveringSaverWindows() const;
    // Mapped ordinary top-level windows with the WM_CLASS "quorls".
    std::vector<Window> ManagedQuorlsWindows() const;
    // Viewable windows with the WM_CLASS "quorls", bottom to top, each followed by those inside it
    // (a saver's module draws inside its guardian's cover).
    std::vector<Window> QuorlsWindows() const;
    // Polls until the check holds; false after timeoutMs.
    template <typename Check>
    bool WaitFor(Check check, int timeoutMs = 10000) const;

private:
    void Sleep(int ms) const;

    int width_;
    int height_;
    pid_t server_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    Pixmap rootPicture_ = 0;
};

template <typename Check>
bool XvfbSession::WaitFor(Check check, int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (check()) return true;
        Sleep(50);
    }
    return check();
}

// A profile directory of the test's own: control.ini with these lines.
std::filesystem::path MakeProfile(const std::string& name, const std::string& controlIni);

// A window of another program that counts the key presses it is sent.
class KeyWatcher {
public:
    explicit KeyWatcher(const XvfbSession& session) : display_(XOpenDisplay(session.Name().c_str())) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 100, 80, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask);
        // A window manager that is still starting may let the first request go unanswered: asked again.
        XEvent e;
        bool mapped = false;
        for (int waited = 0; waited < 10000 && !mapped; waited += 10) {
            if (waited % 500 == 0) XMapRaised(display_, window_);
            XSync(display_, False);
            mapped = XCheckTypedWindowEvent(display_, window_, MapNotify, &e);
            if (!mapped) usleep(10 * 1000);
        }
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    ~KeyWatcher() { XCloseDisplay(display_); }

    int Presses() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            presses_ += e.type == KeyPress;
        }
        return presses_;
    }
    Display* Dpy() { return display_; }
    Window Win() const { return window_; }

private:
    Display* display_;
    Window window_ = 0;
    int presses_ = 0;
};

}  // namespace x11_test
