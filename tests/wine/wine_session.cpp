// The Wine session: Xvfb, openbox, a fresh prefix and the programs started in it.
#include "tests/wine/wine_session.h"

#include <X11/Xutil.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace wine_test {
namespace fs = std::filesystem;

namespace {

bool Runnable(const char* path) { return access(path, X_OK) == 0; }

void Collect(Display* display, Window window, int x, int y, std::vector<ShownWindow>& found) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            bool ours = hint.res_name != nullptr && std::strcmp(hint.res_name, "quorls.scr") == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            // Wine's 1x1 input-method window is not one of the program's own.
            if (ours && a.width > 1) found.push_back({children[i], x + a.x, y + a.y, a.width, a.height});
        }
        Collect(display, children[i], x + a.x, y + a.y, found);
    }
    if (children) XFree(children);
}

}  // namespace

std::string WineSession::Missing() {
    if (!Runnable("/usr/bin/wine")) return "Wine is not installed (scripts/install-deps.sh installs it)";
    if (!x11_test::XvfbSession::Available()) return "Xvfb or xdotool is not installed";
    if (!Runnable("/usr/bin/openbox")) return "openbox is not installed";
    if (!fs::exists(QUORLS_WINDOWS_SAVER)) return std::string(QUORLS_WINDOWS_SAVER) + " is not built (see test.sh)";
    return "";
}

WineSession& WineSession::Get() {
    static std::unique_ptr<WineSession> session(new WineSession());
    return *session;
}

WineSession::WineSession() {
    scratch_ = fs::path(QUORLS_BUILD_DIR) / "wine-tests";
    prefix_ = scratch_ / "prefix";
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
    fs::create_directories(scratch_);
    x_ = std::make_unique<x11_test::XvfbSession>(kWidth, kHeight);
    if (!x_->Ok()) {
        failure_ = "Xvfb did not start";
        return;
    }
    openbox_ = Child({"openbox"}, x_->Environment(), scratch_ / "openbox.err");
    // The server in the foreground, as this process's child, for the whole run.
    wineserver_ = Child({"wineserver", "--foreground", "--persistent"}, Environment(), scratch_ / "wineserver.err");
    Child boot({"wineboot", "--init"}, Environment(), scratch_ / "wineboot.err");
    std::optional<int> booted = boot.WaitForExit(120000);
    if (booted != 0) failure_ = "wineboot --init failed: " + boot.Stderr();
}

WineSession::~WineSession() {
    Child kill({"wineserver", "--kill"}, Environment(), scratch_ / "wineserver-kill.err");
    kill.WaitForExit(20000);
    wineserver_.Stop();
    openbox_.Stop();
}

std::vector<std::string> WineSession::Environment() const {
    return x_->Environment({"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all",
                            // No offers to download Mono or Gecko into the fresh prefix.
                            "WINEDLLOVERRIDES=mscoree,mshtml=", "WINEARCH=win64",
                            std::string("HOME=") + (std::getenv("HOME") ? std::getenv("HOME") : "/root"),
                            std::string("USER=") + (std::getenv("USER") ? std::getenv("USER") : "root")});
}

std::string WineSession::WindowsPath(const fs::path& path) {
    std::string windows = "Z:" + fs::absolute(path).string();
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

fs::path WineSession::AppData() const {
    const passwd* user = getpwuid(geteuid());
    std::string name = std::getenv("USER") ? std::getenv("USER") : (user ? user->pw_name : "root");
    return prefix_ / "drive_c" / "users" / name / "AppData" / "Roaming";
}

Child WineSession::Start(const std::string& name, const std::vector<std::string>& arguments, const std::string& program,
                         const fs::path& out) {
    std::vector<std::string> argv{"wine", program.empty() ? std::string(QUORLS_WINDOWS_SAVER) : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Child(argv, Environment(), scratch_ / (name + ".err"), std::nullopt, out);
}

std::vector<ShownWindow> WineSession::SaverWindows() const {
    std::vector<ShownWindow> found;
    Collect(x_->Dpy(), x_->Root(), 0, 0, found);
    return found;
}

bool WineSession::Covered() const {
    for (const ShownWindow& w : SaverWindows()) {
        if (w.x <= 0 && w.y <= 0 && w.width >= kWidth && w.height >= kHeight) return true;
    }
    return false;
}

}  // namespace wine_test
