// The picture of an embedded run as XScreenSaver's image hacks get theirs:
// xscreensaver-getimage fills a pixmap of the lent window's size with the
// desktop, a picture from the user's folder or colour bars, as the user chose.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/x11/x11_backend_impl.h"
#include "platform/x11/x11_errors.h"

extern char** environ;

namespace platform {
namespace {

// Loading a picture from a folder of large files can take a while; a helper that hangs cannot hold the saver.
constexpr int kGetImagePatienceMs = 5000;
constexpr int kGetImagePollMs = 20;

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// Our environment with DISPLAY naming the display we are on, which --display may have changed.
std::vector<std::string> HelperEnvironment(const std::string& displayName) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) env.emplace_back(*entry);
    }
    env.push_back("DISPLAY=" + displayName);
    return env;
}

// Runs the helper without a shell and waits for it; false when it cannot start, fails or takes too long.
bool RunHelper(const std::string& helper, const std::vector<std::string>& arguments, const std::string& displayName) {
    std::vector<std::string> env = HelperEnvironment(displayName);
    std::vector<char*> argv{const_cast<char*>(helper.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Its chatter on standard output would mix with ours; its complaints keep going to standard error.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so a helper that leaves children of its own can be stopped whole.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    pid_t child = -1;
    int spawned = posix_spawn(&child, helper.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;

    int status = 0;
    for (int waited = 0;; waited += kGetImagePollMs) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        if (waited >= kGetImagePatienceMs) break;
        usleep(kGetImagePollMs * 1000);
    }
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

}  // namespace

bool X11Backend::Impl::CaptureWithGetImage(Surface& into) {
    if (getImageHelper.empty() || access(getImageHelper.c_str(), X_OK) != 0) return false;
    int w = Up(into.Width());
    int h = Up(into.Height());
    if (w <= 0 || h <= 0) return false;
    Pixmap pixmap = None;
    {
        X11ErrorTrap trap(display);
        pixmap = XCreatePixmap(display, target, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               static_cast<unsigned>(pixels.depth));
        // Failed() waits for the server, so the pixmap exists before the helper, another client, looks for it.
        if (trap.Failed()) return false;
    }
    bool ok = RunHelper(getImageHelper, {Hex(target), Hex(pixmap)}, displayName) &&
              transfer->Get(pixmap, pixels, PhysicalBounds(into), into, {0, 0}, scale);
    XFreePixmap(display, pixmap);
    XFlush(display);
    return ok;
}

}  // namespace platform
