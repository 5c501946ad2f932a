// A private headless Wayland compositor for the tests of the quorls executable
// on Wayland: Debian's sway (the input inhibitor), the sways of Debian 13 and
// unstable run from their debootstrap systems (scripts/test-chroot.sh), or
// weston (no layer shell, no lock). sway refuses root, so a root
// test runs the compositor and every client as a scratch user. Pictures come
// out through grim, keys go in through wtype, the pointer through the tests'
// own virtual pointer. mutter and KWin (with a session bus of the session's
// own) and cage are there to see the saver refuse or make do. sway 1.7 cannot
// remove a headless output: to unplug one, it runs inside another sway, each
// output a window there that closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/surface.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_user.h"

namespace wayland_test {

using testsupport::Child;
using testsupport::ChildProcesses;
using testsupport::Slurp;

enum class Compositor {
    Sway,         // Debian's sway 1.7: layer shell, screencopy, the input inhibitor
    SwayNested,   // the same with its outputs windows of another sway 1.7 (WL-1, ...), so one can be unplugged
    SwayTrixie,   // Debian 13's sway 1.10: all that, ext-session-lock, ext-idle-notify, fractional scale
    SwaySid,      // unstable's sway 1.12: all that and ext-image-copy-capture
    Weston,       // xdg-shell only
    Mutter,       // GNOME's mutter 43: xdg-shell only, under a session bus of its own
    Kwin,         // Plasma's KWin 5.27: layer shell, no lock, no screencopy, under a session bus of its own
    Cage,         // cage 0.1: xdg-shell and screencopy, showing the desktop window as its one application
};
const char* CompositorName(Compositor compositor);

struct Output {
    std::string name;
    int x = 0;       // logical position
    int y = 0;
    int width = 0;   // the mode, in pixels
    int height = 0;
    double scale = 1;
};

class WaylandSession {
public:
    // Starts the compositor with one output of width x height at 0,0 and waits until it answers.
    WaylandSession(Compositor compositor, int width, int height);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // Empty when the compositor can be tried; else what is missing, for the test's skip message.
    const std::string& Unavailable() const { return unavailable_; }
    bool Ok() const { return ok_; }
    Compositor Kind() const { return compositor_; }
    // What the compositor wrote to standard error, for failure messages.
    std::string Log() const;
    const std::filesystem::path& Home() const { return user_.Home(); }

    // The environment of a client of this compositor; extra "NAME=value" entries win, a bare "NAME" leaves it out.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Starts a client as the session's user; its standard error goes to HOME/name.err, standard output to HOME/name.out.
    Child Start(const std::vector<std::string>& argv, const std::string& name,
                const std::vector<std::string>& extraEnvironment = {}) const;
    // Runs a client and waits for it: its status, nullopt when it hung (it is killed then).
    std::optional<int> Run(const std::vector<std::string>& argv, int timeoutMs = 10000) const;

    // A program of the compositor's own system (wayland-info, say) run as the session's user; its status.
    std::optional<int> RunInSystem(const std::vector<std::string>& argv, const std::string& name,
                                   int timeoutMs = 10000) const;

    // Starts the desktop portal with the wlr backend (its Screenshot through screencopy) on the session bus,
    // and waits until it answers; empty when it does, else why not, for the test's skip message.
    std::string StartPortal();

    // sway only: the IPC command with these arguments; true on success.
    bool Swaymsg(const std::vector<std::string>& arguments) const;
    std::vector<Output> Outputs() const;
    // sway only: a new headless output of this mode at this logical position; its name, or empty when it failed.
    std::string AddOutput(int width, int height, int x, int y, double scale = 1) const;
    // The first output's name: HEADLESS-1, or WL-1 for SwayNested.
    std::string FirstOutput() const { return compositor_ == Compositor::SwayNested ? "WL-1" : "HEADLESS-1"; }
    // sway but Debian's headless 1.7: the output goes as a monitor pulled out does; true once it has gone.
    bool Unplug(const std::string& output) const;
    // An output's picture through grim (screencopy), or nullopt when grim fails.
    std::optional<platform::Surface> Grab(const std::string& output) const;

    // Keys through wtype, which loses its first key without its start-up pause: text, or a key by its X keysym name.
    bool Type(const std::string& text) const;
    bool PressKey(const std::string& keysym) const;
    // Moves and clicks through the tests' virtual pointer: "move DX DY", "click left", "press left", "release left".
    bool Pointer(const std::vector<std::string>& steps) const;
    // The same without waiting: the pointer device stays for holdMs after the steps, while the test looks.
    Child HoldPointer(const std::vector<std::string>& steps, int holdMs) const;

    // The session user's copy of the quorls program, started with these arguments.
    Child Quorls(const std::vector<std::string>& arguments, const std::string& name = "quorls",
                 const std::vector<std::string>& extraEnvironment = {}) const;
    // A profile folder of the session user's: control.ini with these lines.
    std::filesystem::path MakeProfile(const std::string& name, const std::string& controlIni) const;
    // The processes of the session's quorls that still run (none should be left once a saver has ended).
    std::vector<pid_t> QuorlsProcesses() const;

    // Polls until the check holds; false after timeoutMs.
    template <typename Check>
    bool WaitFor(Check check, int timeoutMs = 10000) const;

private:
    bool StartCompositor(int width, int height);
    bool StartParent();
    // A session bus of the session's own at RUNTIME/bus, which starts no service of its own accord.
    bool StartBus();
    // A program that owns this bus name, started as the session's user; false when it does not take the name.
    bool StartService(const std::vector<std::string>& argv, const std::string& name, const std::string& busName,
                      const std::vector<std::string>& extraEnvironment = {});
    bool OwnedOnBus(const std::string& busName) const;
    bool IsSway() const {
        return compositor_ == Compositor::Sway || compositor_ == Compositor::SwayNested ||
               compositor_ == Compositor::SwayTrixie || compositor_ == Compositor::SwaySid;
    }
    // The Debian release whose system runs the compositor; empty for this machine's own.
    std::string Release() const;

    Compositor compositor_;
    testsupport::ScratchUser user_;
    std::string unavailable_;
    bool ok_ = false;
    std::filesystem::path runtimeDir_;
    std::string socket_;
    std::string swaySocket_;
    std::filesystem::path quorls_;
    std::filesystem::path pointerTool_;
    std::filesystem::path desktopTool_;
    mutable int grabs_ = 0;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> parent_;  // SwayNested: the sway its outputs are windows of
    std::string parentSwaySocket_;
    std::unique_ptr<Child> bus_;
    pid_t cageApp_ = -1;
    std::vector<Child> services_;  // the portal's, stopped before the bus
    friend class DesktopWindow;
};

template <typename Check>
bool WaylandSession::WaitFor(Check check, int timeoutMs) const {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (check()) return true;
        testsupport::SleepMs(50);
    }
    return check();
}

// Another program's ordinary window in one colour, standing for the user's desktop; it counts the keys it gets.
class DesktopWindow {
public:
    // It starts in rgb and turns to repaintRgb when Repaint asks.
    // striped: at buffer scale 2, every other physical column black (for an output of scale 2).
    DesktopWindow(const WaylandSession& session, uint32_t rgb, const std::string& name = "desktop",
                  uint32_t repaintRgb = 0xFF00FF, bool striped = false);
    // Waits until the window is drawn at this size (tiled, it fills its output).
    bool WaitShown(int width, int height, int timeoutMs = 5000);
    // Repaints it in the second colour and waits until it has committed that: what covers it must keep it hidden.
    bool Repaint(int timeoutMs = 5000);
    int Keys() const;
    std::string Report() const { return Slurp(report_); }

private:
    bool WaitReported(const std::string& text, int timeoutMs);

    std::filesystem::path report_;
    uint32_t repaintRgb_;
    Child client_;
};

// How many pixels of the picture have this colour (0xRRGGBB).
int CountColour(const platform::Surface& picture, uint32_t rgb);
// How many are black or nearly so.
int CountDark(const platform::Surface& picture);
// Where the active caption (navy: the dialog that has the keyboard) is on the picture; empty when no dialog shows.
platform::Rect ActiveCaption(const platform::Surface& picture);
// The first pixel of the area that differs from the top-left pixel of its n x n block, the blocks counted from
// the area's top-left corner; none when every block is of one colour.
std::optional<platform::Point> BrokenBlock(const platform::Surface& picture, const platform::Rect& area, int n);

}  // namespace wayland_test
