// Headless compositors run as the session's user, and the tools the tests drive them with.
#include "tests/platform/wayland/wayland_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/png_file.h"

namespace wayland_test {

namespace fs = std::filesystem;

namespace {

bool OnPath(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (access((dir + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// An entry of the runtime folder by its name's start and end; with no end given, one without a dot
// (the Wayland socket, not its .lock beside it).
std::string FindEntry(const fs::path& dir, const std::string& prefix, const std::string& suffix) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        std::string name = entry.path().filename();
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
        case Compositor::SwayTrixie: return "sway 1.10 (Debian 13)";
        case Compositor::SwaySid: return "sway 1.12 (Debian unstable)";
        case Compositor::Weston: return "weston";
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
    if (compositor == Compositor::Sway) needed.push_back("sway");
    if (compositor != Compositor::Weston) needed.push_back("swaymsg");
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
    if (compositor_ == Compositor::Weston) {
        argv = {"weston", "--backend=headless-backend.so", "--use-pixman", "--socket=wayland-1", "--idle-time=0",
                "--width=" + std::to_string(width), "--height=" + std::to_string(height)};
    } else {
        fs::path config = Home() / "sway.config";
        std::ofstream(config) << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
                              << "default_border none\nfocus_follows_mouse no\n";
        user_.Own(config);
        argv = {"sway", "-c", config.string()};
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
        bool answers = compositor_ == Compositor::Weston ? !socket_.empty()
                                                         : !socket_.empty() && !swaySocket_.empty() &&
                                                               Swaymsg({"-t", "get_outputs"});
        if (answers) {
            // weston has no command channel: its socket is up a moment before its shell.
            if (compositor_ == Compositor::Weston) testsupport::SleepMs(500);
            return true;
        }
        testsupport::SleepMs(50);
    }
    return false;
}

WaylandSession::~WaylandSession() {
    // Clients go with their compositor; the compositor is stopped and waited for here.
    if (server_) server_->Stop();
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
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) add(std::string(keep) + "=" + value);
    }
    return env;
}

Child WaylandSession::Start(const std::vector<std::string>& argv, const std::string& name,
                            const std::vector<std::string>& extraEnvironment) const {
    return Child(argv, Environment(extraEnvironment), Home() / (name + ".err"), user_.As(), Home() / (name + ".out"));
}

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
    if (compositor_ == Compositor::Weston) return false;
    std::vector<std::string> argv{"swaymsg"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv) == 0;
}

// From swaymsg's plain listing: "Output NAME '...'", then "  Current mode: WxH @ ...", "  Position: X,Y",
// "  Scale factor: S".
std::vector<Output> WaylandSession::Outputs() const {
    std::vector<Output> outputs;
    if (compositor_ == Compositor::Weston) return outputs;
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
    std::ostringstream scaleText;
    scaleText << scale;
    if (!Swaymsg({"output", name, "resolution", std::to_string(width) + "x" + std::to_string(height), "position",
                  std::to_string(x), std::to_string(y), "scale", scaleText.str()}))
        return {};
    bool set = WaitFor([&] {
        for (const Output& o : Outputs()) {
            if (o.name == name) return o.width == width && o.height == height && o.x == x && o.y == y;
        }
        return false;
    }, 5000);
    return set ? name : std::string();
}

std::optional<platform::Surface> WaylandSession::Grab(const std::string& output) const {
    fs::path file = Home() / ("grab-" + std::to_string(++grabs_) + ".png");
    if (Run({"grim", "-o", output, file.string()}) != 0) return std::nullopt;
    platform::Surface picture;
    std::string error;
    bool read = platform::ReadPng(file.string(), picture, error);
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
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command = Slurp(entry.path() / "cmdline");
        std::string state = Slurp(entry.path() / "stat");
        std::size_t close = state.rfind(") ");
        bool zombie = close != std::string::npos && state.compare(close + 2, 1, "Z") == 0;
        if (!zombie && command.c_str() == quorls_.string()) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

namespace {

std::string Hex(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

}  // namespace

DesktopWindow::DesktopWindow(const WaylandSession& session, uint32_t rgb, const std::string& name, uint32_t repaintRgb,
                             bool striped)
    : report_(session.Home() / (name + ".report")), repaintRgb_(repaintRgb) {
    client_ = session.Start({session.desktopTool_.string(), report_.string(), "0x" + Hex(rgb), "0x" + Hex(repaintRgb)},
                            name, {striped ? "DESKTOP_WINDOW_STRIPES=1" : "DESKTOP_WINDOW_STRIPES"});
}

bool DesktopWindow::WaitReported(const std::string& text, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (Report().find(text) != std::string::npos) return true;
        if (!client_.Running()) return false;
        testsupport::SleepMs(50);
    }
    return false;
}

bool DesktopWindow::WaitShown(int width, int height, int timeoutMs) {
    return WaitReported("shown " + std::to_string(width) + " " + std::to_string(height) + " ", timeoutMs);
}

bool DesktopWindow::Repaint(int timeoutMs) {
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
    ColorRef wanted = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
    int count = 0;
    for (ColorRef pixel : picture.Pixels()) count += pixel == wanted;
    return count;
}

int CountDark(const platform::Surface& picture) {
    int count = 0;
    for (ColorRef pixel : picture.Pixels()) {
        count += (pixel & 0xFF) < 0x20 && (pixel >> 8 & 0xFF) < 0x20 && (pixel >> 16 & 0xFF) < 0x20;
    }
    return count;
}

platform::Rect ActiveCaption(const platform::Surface& picture) {
    ColorRef navy = RGB(0, 0, 0x80);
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
    platform::Rect aligned{area.left / n * n, area.top / n * n, area.right / n * n, area.bottom / n * n};
    aligned = aligned.Intersect({0, 0, picture.Width() / n * n, picture.Height() / n * n});
    for (int y = aligned.top; y < aligned.bottom; ++y) {
        for (int x = aligned.left; x < aligned.right; ++x) {
            if (picture.Get(x, y) != picture.Get(x / n * n, y / n * n)) return platform::Point{x, y};
        }
    }
    return std::nullopt;
}

}  // namespace wayland_test
