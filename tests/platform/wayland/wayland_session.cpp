// Headless compositors run as the session's user, and the tools the tests drive them with.
#include "tests/platform/wayland/wayland_session.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/png_file.h"

namespace wayland_test {

namespace fs = std::filesystem;

namespace {

// Tries three fixed folders in turn and does not read the PATH variable. X_OK asks whether the
// user running the tests may execute the file.
bool OnPath(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (access((dir + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// An entry of the runtime folder by its name's start and end; with no end given, one without a dot
// (the Wayland socket, not its .lock beside it).
std::string FindEntry(const fs::path& dir, const std::string& prefix, const std::string& suffix) {
    // With an error code, a folder that cannot be opened yields no entries instead of throwing, so
    // the caller gets the empty string, the same answer as for no match.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        std::string name = entry.path().filename();
        // The size test has to come before compare: for a name shorter than the suffix, the
        // subtraction would wrap around. With prefix "wayland-" and no suffix, "wayland-1" is
        // returned and "wayland-1.lock" is passed over because of its dot.
        if (name.rfind(prefix, 0) == 0 && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            (!suffix.empty() || name.find('.') == std::string::npos))
            return name;
    }
    return {};
}

}  // namespace

const char* CompositorName(Compositor compositor) {
    switch (compositor) {
        case Compositor::Sway: return "sway 1.7";
        case Compositor::SwayNested: return "sway 1.7 inside sway 1.7";
        case Compositor::SwayTrixie: return "sway 1.10 (Debian 13)";
        case Compositor::SwaySid: return "sway 1.12 (Debian unstable)";
        case Compositor::Weston: return "weston";
        case Compositor::Mutter: return "mutter 43";
        case Compositor::Kwin: return "KWin 5.27";
        case Compositor::Cage: return "cage 0.1";
    }
    return "?";
}

WaylandSession::WaylandSession(Compositor compositor, int width, int height)
    : compositor_(compositor), user_("quorlsw") {
    unavailable_ = user_.Unavailable();
    if (!unavailable_.empty()) return;
    if (!Release().empty()) {
        // Built on first use (about a minute), then kept; one line on standard error says why it cannot be.
        if (!user_.As()) {
            unavailable_ = "the " + Release() + " system's compositor needs a root test (chroot)";
            return;
        }
        std::string path = std::string(QUORLS_SOURCE_DIR) + "/scripts/test-chroot.sh path " + Release() +
                           " >/dev/null 2>" + (Home() / "chroot.err").string();
        if (std::system(path.c_str()) != 0) {
            unavailable_ = "no " + std::string(CompositorName(compositor)) + ": " + Slurp(Home() / "chroot.err");
            return;
        }
    }
    std::vector<std::string> needed{"grim", "wtype"};
    if (compositor == Compositor::Weston) needed.push_back("weston");
    if (compositor == Compositor::Sway || compositor == Compositor::SwayNested) needed.push_back("sway");
    if (IsSway()) needed.push_back("swaymsg");
    if (compositor == Compositor::Mutter) needed.push_back("mutter");
    if (compositor == Compositor::Kwin) needed.push_back("kwin_wayland");
    if (compositor == Compositor::Mutter || compositor == Compositor::Kwin) needed.push_back("dbus-daemon");
    if (compositor == Compositor::Cage) needed.push_back("cage");
    for (const std::string& tool : needed) {
        if (!OnPath(tool)) {
            unavailable_ = tool + " is not installed (scripts/install-deps.sh)";
            return;
        }
    }
    runtimeDir_ = Home() / "runtime";
    fs::create_directories(runtimeDir_);
    fs::permissions(runtimeDir_, fs::perms::owner_all, fs::perm_options::replace);
    // Copies the user can run wherever the build tree and the tools are.
    quorls_ = user_.CopyIn(QUORLS_BINARY, "quorls");
    pointerTool_ = user_.CopyIn(QUORLS_VIRTUAL_POINTER, "virtual_pointer");
    desktopTool_ = user_.CopyIn(QUORLS_DESKTOP_WINDOW, "desktop_window");
    user_.Own(Home());
    ok_ = StartCompositor(width, height);
}

bool WaylandSession::StartCompositor(int width, int height) {
    std::vector<std::string> env{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<std::string> argv;
    std::string w = std::to_string(width);
    std::string h = std::to_string(height);
    if (compositor_ == Compositor::Weston) {
        argv = {"weston", "--backend=headless-backend.so", "--use-pixman", "--socket=wayland-1", "--idle-time=0",
                "--width=" + w, "--height=" + h};
    } else if (compositor_ == Compositor::Mutter) {
        if (!StartBus()) return false;
        argv = {"mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", "wayland-1", "--virtual-monitor",
                w + "x" + h};
    } else if (compositor_ == Compositor::Kwin) {
        if (!StartBus()) return false;
        // A copy has none of the file capabilities that this machine refuses to run a program with.
        fs::path kwin = user_.CopyIn("/usr/bin/kwin_wayland", "kwin_wayland");
        argv = {kwin.string(), "--virtual", "--socket", "wayland-1", "--width", w, "--height", h};
    } else if (compositor_ == Compositor::Cage) {
        // Its one application; the session reaps it once cage has gone.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        argv = {"cage", "--", desktopTool_.string(), (Home() / "cage-desktop.report").string(), "0x3366CC", "0xFF00FF"};
    } else {
        if (compositor_ == Compositor::SwayNested && !StartParent()) return false;
        fs::path config = Home() / "sway.config";
        std::ofstream(config) << "output " << FirstOutput() << " resolution " << width << "x" << height
                              << " position 0 0\n"
                              << "default_border none\nfocus_follows_mouse no\n";
        user_.Own(config);
        argv = {"sway", "-c", config.string()};
        if (compositor_ == Compositor::SwayNested) {
            env[0] = "WLR_BACKENDS=wayland";
            env.push_back("WAYLAND_DISPLAY=" + (runtimeDir_ / "parent" / "wayland-1").string());
        }
    }
    if (Release().empty()) {
        server_ = std::make_unique<Child>(argv, Environment(env), Home() / "compositor.err", user_.As());
    } else {
        // Started as root to enter the system; it runs as the session's user, the home mounted at its own path.
        std::vector<std::string> chroot{std::string(QUORLS_SOURCE_DIR) + "/scripts/test-chroot.sh", "run", Release(),
                                        "--user", std::to_string(user_.As()->uid) + ":" + std::to_string(user_.As()->gid),
                                        "--bind", Home().string(), "--"};
        argv.insert(argv.begin(), chroot.begin(), chroot.end());
        server_ = std::make_unique<Child>(argv, Environment(env), Home() / "compositor.err");
    }
    for (int waited = 0; waited < 10000; waited += 50) {
        if (!server_->Running()) return false;
        socket_ = FindEntry(runtimeDir_, "wayland-", "");
        if (IsSway()) {
            std::string ipc = FindEntry(runtimeDir_, "sway-ipc.", ".sock");
            swaySocket_ = ipc.empty() ? "" : (runtimeDir_ / ipc).string();
        }
        bool answers = !IsSway() ? !socket_.empty()
                                 : !socket_.empty() && !swaySocket_.empty() && Swaymsg({"-t", "get_outputs"});
        if (answers) {
            // The others have no command channel: a socket is up a moment before its shell.
            if (!IsSway()) testsupport::SleepMs(compositor_ == Compositor::Kwin ? 1500 : 500);
            if (compositor_ == Compositor::Cage) {
                std::vector<pid_t> app = ChildProcesses(server_->Pid());
                cageApp_ = app.empty() ? -1 : app[0];
            }
            return true;
        }
        testsupport::SleepMs(50);
    }
    return false;
}

// A headless sway of its own runtime folder, each output of the session's a floating window on its large output.
bool WaylandSession::StartParent() {
    fs::path dir = runtimeDir_ / "parent";
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    fs::path config = Home() / "parent.config";
    std::ofstream(config) << "output HEADLESS-1 resolution 4000x2000 position 0 0\ndefault_border none\n"
                          << "for_window [app_id=\"wlroots\"] floating enable\n";
    user_.Own(dir);
    user_.Own(config);
    std::vector<std::string> env{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                 "XDG_RUNTIME_DIR=" + dir.string()};
    parent_ = std::make_unique<Child>(std::vector<std::string>{"sway", "-c", config.string()}, Environment(env),
                                      Home() / "parent.err", user_.As());
    for (int waited = 0; waited < 10000; waited += 50) {
        if (!parent_->Running()) return false;
        std::string ipc = FindEntry(dir, "sway-ipc.", ".sock");
        if (!FindEntry(dir, "wayland-1", "").empty() && !ipc.empty()) {
            parentSwaySocket_ = (dir / ipc).string();
            return true;
        }
        testsupport::SleepMs(50);
    }
    return false;
}

WaylandSession::~WaylandSession() {
    // Clients go with their compositor; the compositor is stopped and waited for here.
    if (server_) server_->Stop();
    if (parent_) parent_->Stop();
    if (compositor_ == Compositor::Cage) {
        if (cageApp_ > 0) testsupport::Reap(cageApp_, 3000);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    for (auto service = services_.rbegin(); service != services_.rend(); ++service) service->Stop();
    if (bus_) bus_->Stop();
    // xdg-desktop-portal-wlr writes every screenshot to this one path; the session's own is removed.
    struct stat shot {};
    if (!services_.empty() && user_.As() && stat("/tmp/out.png", &shot) == 0 && shot.st_uid == user_.As()->uid) {
        fs::remove("/tmp/out.png");
    }
}

bool WaylandSession::StartBus() {
    fs::path config = Home() / "bus.conf";
    // The policy of Debian's session bus, without its service folders.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          << " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          << "<busconfig><type>session</type><listen>unix:path=" << (runtimeDir_ / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                          << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                          << "<allow own=\"*\"/></policy></busconfig>\n";
    user_.Own(config);
    bus_ = std::make_unique<Child>(Start({"dbus-daemon", "--nofork", "--config-file=" + config.string()}, "bus"));
    bool up = WaitFor([&] { return testsupport::Listening(runtimeDir_ / "bus") || !bus_->Running(); }, 5000);
    return up && bus_->Running();
}

bool WaylandSession::OwnedOnBus(const std::string& busName) const {
    Child ask = Start({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.NameHasOwner", "string:" + busName},
                      "dbus-send");
    return ask.WaitForExit(5000) == 0 && Slurp(Home() / "dbus-send.out").find("boolean true") != std::string::npos;
}

bool WaylandSession::StartService(const std::vector<std::string>& argv, const std::string& name,
                                  const std::string& busName, const std::vector<std::string>& extraEnvironment) {
    services_.push_back(Start(argv, name, extraEnvironment));
    Child& service = services_.back();
    return WaitFor([&] { return !service.Running() || OwnedOnBus(busName); }, 10000) && service.Running();
}

std::string WaylandSession::StartPortal() {
    for (const char* program : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-wlr",
                                "/usr/libexec/xdg-desktop-portal-gtk", "/usr/libexec/xdg-permission-store",
                                "/usr/bin/pipewire", "/usr/bin/dbus-daemon", "/usr/bin/dbus-send"}) {
        if (access(program, X_OK) != 0) return std::string(program) + " is not installed (scripts/install-deps.sh)";
    }
    struct stat shot {};
    if (stat("/tmp/out.png", &shot) == 0 && (!user_.As() || shot.st_uid != user_.As()->uid)) {
        return "/tmp/out.png, where xdg-desktop-portal-wlr writes its screenshots, is another user's";
    }
    if (!bus_ && !StartBus()) return "no session bus: " + Slurp(Home() / "bus.err");
    // Both backends chosen: wlr's Screenshot is offered only beside gtk's Access. Nothing asks for a11y.
    const std::vector<std::string> desktop{"XDG_CURRENT_DESKTOP=sway:gnome", "NO_AT_BRIDGE=1", "GTK_A11Y=none"};
    services_.push_back(Start({"pipewire"}, "pipewire"));
    // Without pipewire xdg-desktop-portal-wlr ends at once.
    if (!WaitFor([&] { return fs::exists(runtimeDir_ / "pipewire-0") || !services_.back().Running(); }, 5000) ||
        !services_.back().Running()) {
        return "pipewire did not start: " + Slurp(Home() / "pipewire.err");
    }
    struct Service {
        const char* program;
        const char* name;
        const char* busName;
    };
    const Service portal[] = {
        {"/usr/libexec/xdg-permission-store", "permission-store", "org.freedesktop.impl.portal.PermissionStore"},
        {"/usr/libexec/xdg-desktop-portal-wlr", "portal-wlr", "org.freedesktop.impl.portal.desktop.wlr"},
        {"/usr/libexec/xdg-desktop-portal-gtk", "portal-gtk", "org.freedesktop.impl.portal.desktop.gtk"},
        {"/usr/libexec/xdg-desktop-portal", "portal", "org.freedesktop.portal.Desktop"},
    };
    for (const Service& service : portal) {
        if (!StartService({service.program}, service.name, service.busName, desktop)) {
            return std::string(service.program) + " did not take " + service.busName + ": " +
                   Slurp(Home() / (std::string(service.name) + ".err"));
        }
    }
    return {};
}

std::string WaylandSession::Log() const { return Slurp(Home() / "compositor.err"); }

std::vector<std::string> WaylandSession::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env;
    for (const std::string& e : extra) {
        if (e.find('=') != std::string::npos) env.push_back(e);
    }
    // Given "NAME=value" wins; given a bare "NAME", the variable is left out.
    auto add = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('='));
        for (const std::string& e : extra) {
            if (e == name || e.rfind(name + "=", 0) == 0) return;
        }
        env.push_back(entry);
    };
    add("PATH=/usr/bin:/bin");
    add("HOME=" + Home().string());
    add("XDG_RUNTIME_DIR=" + runtimeDir_.string());
    if (!socket_.empty()) add("WAYLAND_DISPLAY=" + socket_);
    if (!swaySocket_.empty()) add("SWAYSOCK=" + swaySocket_);
    if (bus_) add("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtimeDir_ / "bus").string());
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) add(std::string(keep) + "=" + value);
    }
    return env;
}

// The name decides the output files, so two clients running at the same time need different names.
// Run uses "tool", Outputs "outputs" and HoldPointer "pointer".
Child WaylandSession::Start(const std::vector<std::string>& argv, const std::string& name,
                            const std::vector<std::string>& extraEnvironment) const {
    return Child(argv, Environment(extraEnvironment), Home() / (name + ".err"), user_.As(), Home() / (name + ".out"));
}

// An empty optional never equals 0, so callers that write Run(...) == 0 treat a hung program as a
// failure without a separate test.
std::optional<int> WaylandSession::Run(const std::vector<std::string>& argv, int timeoutMs) const {
    Child child = Start(argv, "tool");
    std::optional<int> status = child.WaitForExit(timeoutMs);
    if (!status) child.Stop();
    return status;
}

std::string WaylandSession::Release() const {
    switch (compositor_) {
        case Compositor::SwayTrixie: return "trixie";
        case Compositor::SwaySid: return "sid";
        default: return {};
    }
}

std::optional<int> WaylandSession::RunInSystem(const std::vector<std::string>& argv, const std::string& name,
                                               int timeoutMs) const {
    std::vector<std::string> command = argv;
    if (!Release().empty() && user_.As()) {
        command = {std::string(QUORLS_SOURCE_DIR) + "/scripts/test-chroot.sh", "run", Release(), "--user",
                   std::to_string(user_.As()->uid) + ":" + std::to_string(user_.As()->gid), "--bind", Home().string(),
                   "--"};
        command.insert(command.end(), argv.begin(), argv.end());
    }
    Child child = Release().empty() ? Start(command, name)
                                    : Child(command, Environment(), Home() / (name + ".err"), std::nullopt,
                                            Home() / (name + ".out"));
    std::optional<int> status = child.WaitForExit(timeoutMs);
    if (!status) child.Stop();
    return status;
}

bool WaylandSession::Swaymsg(const std::vector<std::string>& arguments) const {
    if (!IsSway()) return false;
    std::vector<std::string> argv{"swaymsg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv) == 0;
}

// From swaymsg's plain listing: "Output NAME '...'", then "  Current mode: WxH @ ...", "  Position: X,Y",
// "  Scale factor: S".
std::vector<Output> WaylandSession::Outputs() const {
    std::vector<Output> outputs;
    if (!IsSway()) return outputs;
    Child listing = Start({"swaymsg", "-p", "-t", "get_outputs"}, "outputs");
    if (listing.WaitForExit(10000) != 0) return outputs;
    std::istringstream text(Slurp(Home() / "outputs.out"));
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("Output ", 0) == 0) {
            std::istringstream words(line.substr(7));
            outputs.emplace_back();
            words >> outputs.back().name;
        } else if (outputs.empty()) {
            continue;
        } else if (line.find("Current mode:") != std::string::npos) {
            std::sscanf(line.c_str(), " Current mode: %dx%d", &outputs.back().width, &outputs.back().height);
        } else if (line.find("Position:") != std::string::npos) {
            std::sscanf(line.c_str(), " Position: %d,%d", &outputs.back().x, &outputs.back().y);
        } else if (line.find("Scale factor:") != std::string::npos) {
            std::sscanf(line.c_str(), " Scale factor: %lf", &outputs.back().scale);
        }
    }
    return outputs;
}

std::string WaylandSession::AddOutput(int width, int height, int x, int y, double scale) const {
    // The list must be taken before create_output: the new output's name is found by comparing the
    // names before and after. With HEADLESS-1 before and HEADLESS-1 and HEADLESS-2 after, the
    // result is HEADLESS-2.
    std::vector<Output> before = Outputs();
    if (!Swaymsg({"create_output"})) return {};
    std::string name;
    WaitFor([&] {
        for (const Output& o : Outputs()) {
            bool known = false;
            for (const Output& b : before) known = known || b.name == o.name;
            if (!known) name = o.name;
        }
        return !name.empty();
    }, 5000);
    if (name.empty()) return {};
    // A stream writes 2 as "2" and 1.5 as "1.5", where std::to_string would pad both to six
    // decimals.
    std::ostringstream scaleText;
    scaleText << scale;
    if (!Swaymsg({"output", name, "resolution", std::to_string(width) + "x" + std::to_string(height), "position",
                  std::to_string(x), std::to_string(y), "scale", scaleText.str()}))
        return {};
    // Waits until the listing itself shows the requested mode and position, so that callers can
    // place windows by them. The scale is sent but not compared.
    bool set = WaitFor([&] {
        for (const Output& o : Outputs()) {
            if (o.name == name) return o.width == width && o.height == height && o.x == x && o.y == y;
        }
        return false;
    }, 5000);
    return set ? name : std::string();
}

bool WaylandSession::Unplug(const std::string& output) const {
    if (!IsSway() || compositor_ == Compositor::Sway) return false;
    // Nested, the output's window closes; sway 1.8 and later unplug a headless output themselves.
    bool asked = compositor_ == Compositor::SwayNested
                     ? Run({"swaymsg", "-s", parentSwaySocket_, "[title=\"wlroots - " + output + "\"]", "kill"}) == 0
                     : Swaymsg({"output", output, "unplug"});
    if (!asked) return false;
    return WaitFor([&] {
        std::vector<Output> outputs = Outputs();
        return std::none_of(outputs.begin(), outputs.end(), [&](const Output& o) { return o.name == output && o.width > 0; });
    }, 5000);
}

std::optional<platform::Surface> WaylandSession::Grab(const std::string& output) const {
    // The counter gives each grab its own file, so a picture can't be mistaken for an earlier one.
    // It is mutable because grabbing leaves the session logically unchanged.
    fs::path file = Home() / ("grab-" + std::to_string(++grabs_) + ".png");
    if (Run({"grim", "-o", output, file.string()}) != 0) return std::nullopt;
    platform::Surface picture;
    std::string error;
    bool read = platform::ReadPng(file.string(), picture, error);
    // Removed before the result is looked at, so an unreadable picture leaves no file behind
    // either.
    fs::remove(file);
    if (!read) return std::nullopt;
    return picture;
}

bool WaylandSession::Type(const std::string& text) const { return Run({"wtype", "-s", "300", text}) == 0; }

bool WaylandSession::PressKey(const std::string& keysym) const { return Run({"wtype", "-s", "300", "-k", keysym}) == 0; }

bool WaylandSession::Pointer(const std::vector<std::string>& steps) const {
    std::vector<std::string> argv{pointerTool_.string()};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return Run(argv) == 0;
}

// Uses Start where Pointer uses Run, so the caller holds the process and can grab pictures or run
// tools meanwhile.
Child WaylandSession::HoldPointer(const std::vector<std::string>& steps, int holdMs) const {
    std::vector<std::string> argv{pointerTool_.string(), "--wait", std::to_string(holdMs)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return Start(argv, "pointer");
}

Child WaylandSession::Quorls(const std::vector<std::string>& arguments, const std::string& name,
                             const std::vector<std::string>& extraEnvironment) const {
    std::vector<std::string> argv{quorls_.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Start(argv, name, extraEnvironment);
}

fs::path WaylandSession::MakeProfile(const std::string& name, const std::string& controlIni) const {
    fs::path dir = Home() / ("profile-" + name);
    // A folder left by an earlier call with the same name is cleared, so the profile holds nothing
    // but the given control.ini.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "control.ini") << controlIni;
    user_.Own(dir);
    return dir;
}

// Found by the path of the session's own copy, which nothing else runs.
std::vector<pid_t> WaylandSession::QuorlsProcesses() const {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename();
        // Process folders in /proc have purely numeric names, which also keeps std::stol below
        // from failing on other entries.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command = Slurp(entry.path() / "cmdline");
        std::string state = Slurp(entry.path() / "stat");
        // The program name stands in parentheses and may itself contain ") ", so the last one is
        // searched for; the state letter follows it. "12 (a) b) Z 1" gives Z, a process that has
        // ended but has not been waited for.
        std::size_t close = state.rfind(") ");
        bool zombie = close != std::string::npos && state.compare(close + 2, 1, "Z") == 0;
        // The arguments in cmdline are separated by NUL bytes, so c_str() ends after the first,
        // the program's path.
        if (!zombie && command.c_str() == quorls_.string()) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

namespace {

// Pads to six upper-case digits: 0xFF becomes "0000FF". Repaint searches the report for exactly
// this spelling, so the desktop window tool has to write its colours the same way.
std::string Hex(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

}  // namespace

DesktopWindow::DesktopWindow(const WaylandSession& session, uint32_t rgb, const std::string& name, uint32_t repaintRgb,
                             bool striped)
    : report_(session.Home() / (name + ".report")), repaintRgb_(repaintRgb) {
    // Environment drops a bare name, so a window without stripes gets no such variable at all,
    // rather than an empty one.
    client_ = session.Start({session.desktopTool_.string(), report_.string(), "0x" + Hex(rgb), "0x" + Hex(repaintRgb)},
                            name, {striped ? "DESKTOP_WINDOW_STRIPES=1" : "DESKTOP_WINDOW_STRIPES"});
}

bool DesktopWindow::WaitReported(const std::string& text, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        // The report is read before the process is checked, so text written by a client that has
        // since exited still counts.
        if (Report().find(text) != std::string::npos) return true;
        if (!client_.Running()) return false;
        testsupport::SleepMs(50);
    }
    return false;
}

bool DesktopWindow::WaitShown(int width, int height, int timeoutMs) {
    // The final space closes the height: without it, waiting for 640 by 36 would accept "shown 640
    // 360".
    return WaitReported("shown " + std::to_string(width) + " " + std::to_string(height) + " ", timeoutMs);
}

bool DesktopWindow::Repaint(int timeoutMs) {
    // SIGUSR1 ends a process that has not yet installed a handler, so call WaitShown first. The
    // search covers the whole report: a line already there that ends in the second colour
    // satisfies it immediately.
    client_.Signal(SIGUSR1);
    return WaitReported(" " + Hex(repaintRgb_) + "\n", timeoutMs);
}

int DesktopWindow::Keys() const {
    std::istringstream text(Report());
    std::string line;
    int keys = 0;
    while (std::getline(text, line)) keys += line.rfind("key ", 0) == 0;
    return keys;
}

int CountColour(const platform::Surface& picture, uint32_t rgb) {
    // A ColorRef keeps red in its lowest byte, so 0x12AB34 becomes 0x34AB12. The comparison is
    // exact, without tolerance for blended pixels.
    ColorRef wanted = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
    int count = 0;
    for (ColorRef pixel : picture.Pixels()) count += pixel == wanted;
    return count;
}

int CountDark(const platform::Surface& picture) {
    int count = 0;
    for (ColorRef pixel : picture.Pixels()) {
        // All three channels must be below 32: 0x1F1F1F counts, while a single channel at 0x20
        // rules the pixel out.
        count += (pixel & 0xFF) < 0x20 && (pixel >> 8 & 0xFF) < 0x20 && (pixel >> 16 & 0xFF) < 0x20;
    }
    return count;
}

platform::Rect ActiveCaption(const platform::Surface& picture) {
    ColorRef navy = RGB(0, 0, 0x80);
    // Starts inside out, so the first navy pixel sets all four sides. Right and bottom are
    // exclusive: navy from x 10 to 19 gives left 10 and right 20. The box spans all navy pixels,
    // and 500 or fewer yield the empty rectangle.
    platform::Rect box{picture.Width(), picture.Height(), 0, 0};
    int count = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.Get(x, y) != navy) continue;
            ++count;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    }
    // A caption is a band: a few stray pixels of the colony are no dialog.
    return count > 500 ? box : platform::Rect{};
}

std::optional<platform::Point> BrokenBlock(const platform::Surface& picture, const platform::Rect& area, int n) {
    platform::Rect clipped = area.Intersect(picture.Bounds());
    // Whole blocks only.
    clipped.right = clipped.left + clipped.Width() / n * n;
    clipped.bottom = clipped.top + clipped.Height() / n * n;
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        for (int x = clipped.left; x < clipped.right; ++x) {
            int cornerX = clipped.left + (x - clipped.left) / n * n;
            int cornerY = clipped.top + (y - clipped.top) / n * n;
            if (picture.Get(x, y) != picture.Get(cornerX, cornerY)) return platform::Point{x, y};
        }
    }
    return std::nullopt;
}

}  // namespace wayland_test
