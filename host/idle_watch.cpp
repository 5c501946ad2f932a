// The idle watch's loop: one poll over the idle source, the system's sleep and the signals, and
// the saver run as a child in a process group of its own, so that neither's end takes the other.
#include "host/idle_watch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/display_choice.h"
#include "host/instance_lock.h"
#include "platform/core/idle_source.h"
#include "platform/core/sleep_watch.h"
#include "platform/dbus/gnome_idle_monitor.h"
#include "platform/dbus/logind_sleep_watch.h"
#include "platform/guardian/guarded_child.h"
#include "platform/profile/profile.h"
#include "platform/wayland/wayland_idle_source.h"
#include "platform/x11/x11_idle_source.h"

namespace platform {
namespace {

constexpr int kBadHostInput = 2;
constexpr char kIdleFile[] = "CONTROL.INI";
constexpr char kIdleSection[] = "Screen Saver.Quorls";
constexpr char kIdleKey[] = "IdleTime";
// An unprotected saver told to end with the watch has this long before it is killed.
constexpr int kSaverEndMs = 5000;

// The idle time in seconds: the option's, else the profile's; 0 with a line when the profile's is out of range.
int IdleSeconds(const HostOptions& options) {
    if (options.idleSeconds) return *options.idleSeconds;
    int seconds = GetPrivateProfileInt(kIdleSection, kIdleKey, kDefaultIdle, kIdleFile);
    if (seconds >= 1) return seconds;
    char stored[32] = "";
    GetPrivateProfileString(kIdleSection, kIdleKey, "", stored, sizeof stored, kIdleFile);
    std::fprintf(stderr, "quorls: %s [%s] %s=%s is not a number of seconds from 1 to %d\n", kIdleFile, kIdleSection,
                 kIdleKey, stored, kLongestIdle);
    return 0;
}

// The display the instance lock names, as the display's own source would have named it.
std::string DisplayName(DisplayKind kind, const HostOptions& options) {
    const char* name = kind == DisplayKind::Wayland ? std::getenv("WAYLAND_DISPLAY")
                       : options.display.empty()    ? std::getenv("DISPLAY")
                                                    : options.display.c_str();
    if (name != nullptr && *name != '\0') return name;
    return kind == DisplayKind::Wayland ? "wayland-0" : ":0";
}

// The display's own source, else the desktop's; null with one line saying what was tried.
std::unique_ptr<IdleSource> OpenIdleSource(const HostOptions& options, int& status) {
    std::string error;
    std::optional<DisplayKind> kind =
        ChooseDisplay(options, std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), error);
    if (!kind) {
        std::fprintf(stderr, "quorls: %s\n", error.c_str());
        status = kBadHostInput;
        return nullptr;
    }
    bool reached = false;
    std::unique_ptr<IdleSource> source = *kind == DisplayKind::Wayland
                                             ? OpenWaylandIdleSource(error, reached)
                                             : OpenX11IdleSource(options.display, error, reached);
    if (source) return source;
    if (reached) {
        // GNOME's compositor offers no idle protocol; its idle monitor on the session bus tells instead.
        std::string monitorError;
        source = OpenGnomeIdleMonitor(DisplayName(*kind, options), monitorError);
        if (source) return source;
        error += ", and " + monitorError;
    }
    std::fprintf(stderr, "quorls: no idle source: %s\n", error.c_str());
    status = kBadHostInput;
    return nullptr;
}

class IdleWatch {
public:
    IdleWatch(const HostOptions& options, const std::function<bool()>& protectedSaver, IdleSource& source,
              SleepWatch* sleep, int signals, const sigset_t& startMask)
        : options_(options), protectedSaver_(protectedSaver), source_(source), sleep_(sleep), signals_(signals),
          startMask_(startMask) {}

    int Run(uint32_t idleMs) {
        idleMs_ = idleMs;
        rearm_ = true;
        for (;;) {
            if (rearm_) {
                rearm_ = false;
                if (!source_.Watch(idleMs_)) return Lost();
            }
            int timeout = source_.Timeout();
            pollfd fds[3] = {{source_.Fd(), POLLIN, 0}, {signals_, POLLIN, 0}, {sleep_ ? sleep_->Fd() : -1, POLLIN, 0}};
            if (readyAt_ >= 0) {
                int untilReady = static_cast<int>(std::max<int64_t>(readyAt_ - MonotonicNowMs(), 0));
                timeout = timeout < 0 ? untilReady : std::min(timeout, untilReady);
            }
            if (poll(fds, 3, timeout) < 0 && errno != EINTR) return Lost();
            if ((fds[1].revents & POLLIN) != 0 && ReadSignals()) return End();
            IdleSource::State state = source_.Check((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0);
            if (state == IdleSource::State::Lost) return Lost();
            if (state == IdleSource::State::Idle && saver_ < 0) StartSaver();
            // Asked each time round: the bus may have read the signal while it waited for a call's answer.
            if (sleep_ != nullptr && sleep_->Check()) BeforeSleep();
            if (sleep_ != nullptr && sleep_->Gone()) {
                std::fprintf(stderr, "quorls: the system bus went away: no saver starts before the system sleeps\n");
                sleep_ = nullptr;
                readyAt_ = -1;
            }
            if (readyAt_ >= 0 && MonotonicNowMs() >= readyAt_) {
                readyAt_ = -1;
                sleep_->Ready();
            }
        }
    }

private:
    void StartSaver() {
        source_.Pause();
        std::vector<std::string> argv{"quorls"};
        argv.insert(argv.end(), options_.saverArguments.begin(), options_.saverArguments.end());
        argv.push_back("/s");
        std::vector<char*> pointers;
        for (std::string& argument : argv) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        // Its own process group, the signals as they were: the terminal's ^C and the watch's end are the watch's.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setsigmask(&attributes, &startMask_);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        // The program itself, never one found by name.
        int failed = posix_spawn(&saver_, "/proc/self/exe", nullptr, &attributes, pointers.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0) {
            saver_ = -1;
            std::fprintf(stderr, "quorls: cannot start the saver: %s\n", std::strerror(failed));
            rearm_ = true;
        }
    }

    void BeforeSleep() {
        // Only a protected saver makes the machine wake locked; an unprotected one would only be in the way.
        if (saver_ < 0 && protectedSaver_()) StartSaver();
        // The cover takes a moment to come up before the system may sleep.
        readyAt_ = saver_ >= 0 ? MonotonicNowMs() + kCoverUpMs : MonotonicNowMs();
    }

    // True when the watch is to end.
    bool ReadSignals() {
        bool end = false;
        signalfd_siginfo signal{};
        while (read(signals_, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) {
            if (signal.ssi_signo != SIGCHLD) end = true;
        }
        if (saver_ > 0 && waitpid(saver_, nullptr, WNOHANG) == saver_) {
            saver_ = -1;
            rearm_ = true;
        }
        return end;
    }

    // A protected saver keeps its lock and outlives the watch; an unprotected one ends with it.
    int End() {
        if (saver_ > 0 && !protectedSaver_()) {
            kill(saver_, SIGTERM);
            int64_t deadline = MonotonicNowMs() + kSaverEndMs;
            while (waitpid(saver_, nullptr, WNOHANG) == 0) {
                if (MonotonicNowMs() >= deadline) {
                    kill(saver_, SIGKILL);
                    waitpid(saver_, nullptr, 0);
                    break;
                }
                usleep(20 * 1000);
            }
        }
        return 0;
    }

    int Lost() {
        std::string failure = source_.Failure();
        std::fprintf(stderr, "quorls: %s\n", failure.empty() ? "the display went away" : failure.c_str());
        return 1;
    }

    static constexpr int64_t kCoverUpMs = 1000;

    const HostOptions& options_;
    const std::function<bool()>& protectedSaver_;
    IdleSource& source_;
    SleepWatch* sleep_;
    int signals_;
    sigset_t startMask_;  // the signal mask the watch was started with, the saver's too
    uint32_t idleMs_ = 0;
    pid_t saver_ = -1;
    bool rearm_ = false;    // the saver has ended: the wait for idleness starts again
    int64_t readyAt_ = -1;  // when the system is let sleep; -1: it is not waiting
};

}  // namespace

int RunIdleWatch(const HostOptions& options, const std::function<bool()>& protectedSaver) {
    int seconds = IdleSeconds(options);
    if (seconds == 0) return kBadHostInput;
    int status = 0;
    std::unique_ptr<IdleSource> source = OpenIdleSource(options, status);
    if (!source) return status;
    InstanceLock instanceLock(InstanceLock::PathFor(source->DisplayName(), "idle"));
    if (instanceLock.HeldElsewhere()) {
        std::fprintf(stderr, "quorls: another quorls --idle already watches the display %s\n",
                     source->DisplayName().c_str());
        return 0;
    }
    std::string error;
    std::unique_ptr<SleepWatch> sleep = OpenLogindSleepWatch(error);
    if (!sleep) std::fprintf(stderr, "quorls: %s: no saver starts before the system sleeps\n", error.c_str());

    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGCHLD);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    int signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        std::fprintf(stderr, "quorls: cannot watch for signals: %s\n", std::strerror(errno));
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return 1;
    }
    IdleWatch watch(options, protectedSaver, *source, sleep.get(), signals, previous);
    status = watch.Run(static_cast<uint32_t>(seconds) * 1000);
    close(signals);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

}  // namespace platform
