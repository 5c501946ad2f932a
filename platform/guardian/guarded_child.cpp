// The guardian's child: its start between fork and exec, its board, its messages and its end.
#include "platform/guardian/guarded_child.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

constexpr int64_t kFinishMs = 3000;  // a child told to end may take this long to finish its files

pid_t runningChild = -1;

std::string HowItEnded(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) return "was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    return "ended with status " + std::to_string(WEXITSTATUS(waitStatus)) + " before the saver closed";
}

}  // namespace

int64_t MonotonicNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

pid_t GuardedChild::Running() { return runningChild; }

bool GuardedChild::AwaitFinish(pid_t child) {
    int64_t deadline = MonotonicNowMs() + kFinishMs;
    pid_t ended = 0;
    while ((ended = waitpid(child, nullptr, WNOHANG)) == 0 && MonotonicNowMs() < deadline) usleep(10 * 1000);
    return ended == child;
}

GuardedChild::GuardedChild() { sigprocmask(SIG_SETMASK, nullptr, &previousMask_); }

GuardedChild::~GuardedChild() {
    Kill();
    if (signals_ >= 0) close(signals_);
    if (boardFd_ >= 0) close(boardFd_);
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool GuardedChild::Prepare() {
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGCHLD);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    signals_ = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    return signals_ >= 0 && MakeGuardianBoard(boardFd_, board_);
}

bool GuardedChild::HoldSignals() {
    sigset_t held;
    sigemptyset(&held);
    // The fault signals only as another program sends them: a real fault still ends the process, held or not.
    for (int signal : {SIGTERM, SIGINT, SIGCHLD, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM,
                       SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS, SIGTSTP, SIGTTIN,
                       SIGTTOU, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        sigaddset(&held, signal);
    }
    // Real-time signals end a process by default too.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    return signalfd(signals_, &held, SFD_CLOEXEC | SFD_NONBLOCK) == signals_;
}

bool GuardedChild::Start(const CoverArguments& cover, const std::vector<std::string>& arguments) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // The terms come first, before any input: the child reads them before it reads the profile.
    static const LockTerms unprotected;
    if (!(terms_ != nullptr ? *terms_ : unprotected).Send(ends[0])) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    // Each child starts on a clean board; what the last one said of its lock flag stays in `locked_`.
    board_->beats.store(0);
    board_->locked.store(kLockUnknown);
    lastBeats_ = 0;
    std::vector<std::string> argv{"quorls"};
    for (std::string& argument : cover(ends[1])) argv.push_back(std::move(argument));
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t guardian = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only what is safe between fork and exec: the child goes when the guardian does.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != guardian) _exit(1);
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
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
        fcntl(boardFd_, F_SETFD, 0);
        if (inherited_ >= 0) fcntl(inherited_, F_SETFD, 0);
        // The program itself, never one found by name.
        execv("/proc/self/exe", pointers.data());
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    child_ = runningChild = pid;
    socket_ = ends[0];
    lastSign_ = lastStart_ = MonotonicNowMs();
    heard_ = closed_ = spoke_ = false;
    ++started_;
    restartAt_ = -1;
    return true;
}

void GuardedChild::ReadBoard(int64_t now) {
    uint32_t beats = board_->beats.load();
    if (beats != lastBeats_) {
        lastBeats_ = beats;
        lastSign_ = now;
        spoke_ = true;
    }
    uint8_t flag = board_->locked.load();
    if (flag != kLockUnknown) {
        heard_ = true;
        locked_ = flag != 0 || (terms_ != nullptr && terms_->Locked());
    }
}

void GuardedChild::ReadMessages() {
    while (socket_ >= 0) {
        GuardianMessage message;
        int got = ReceiveGuardianMessage(socket_, message, handler_ ? &payload_ : nullptr);
        if (got == 0) return;
        bool known = got > 0 && !IsInputMessage(message.kind) &&
                     (message.kind == GuardianMessage::Closed || (handler_ && handler_(message, payload_)));
        if (!known) {
            // Gone, or saying what no module says: it is ended and judged as any other end.
            close(socket_);
            socket_ = -1;
            if (!closed_ && child_ > 0) kill(child_, SIGKILL);
            return;
        }
        if (message.kind == GuardianMessage::Closed) closed_ = true;
    }
}

void GuardedChild::Watch(int64_t now, const CoverArguments& cover, const std::vector<std::string>& arguments) {
    if (restartAt_ >= 0 && now >= restartAt_ && !Start(cover, arguments)) restartAt_ = now + kRestartGapMs;
    if (child_ > 0 && now - lastSign_ >= kSilenceMs) {
        kill(child_, SIGKILL);
        lastSign_ = now;  // its end comes as SIGCHLD
    }
}

int GuardedChild::Timeout(int64_t now) const {
    int64_t until = child_ > 0 ? lastSign_ + kSilenceMs : restartAt_;
    if (endAt_ >= 0 && (until < 0 || endAt_ < until)) until = endAt_;
    return until < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(until - now, 0, kSilenceMs));
}

bool GuardedChild::RunIsOver(int64_t now) {
    if (endAt_ < 0 || now < endAt_) return false;
    End(SIGTERM);
    return true;
}

GuardedChild::Signals GuardedChild::ReadSignals(bool userMayEnd) {
    Signals seen = Signals::Nothing;
    signalfd_siginfo signal{};
    while (read(signals_, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) {
        int number = static_cast<int>(signal.ssi_signo);
        // A held stop would freeze the lock's keeper; a broken pipe is the write's to report.
        bool ignored = number == SIGTSTP || number == SIGTTIN || number == SIGTTOU || number == SIGPIPE;
        if (number != SIGCHLD && (ignored || !userMayEnd)) continue;
        if (number != SIGCHLD) {
            End(number == SIGINT ? SIGINT : SIGTERM);  // the user's own processes may always end it
            return Signals::UserEnd;
        }
        seen = Signals::ChildChanged;
    }
    return seen;
}

bool GuardedChild::Reap(int& status, std::string& message, bool& restarting) {
    restarting = false;
    int waitStatus = 0;
    if (child_ <= 0 || waitpid(child_, &waitStatus, WNOHANG) != child_) return false;
    ReadMessages();  // a "closed" may still be waiting behind the child's end
    ReadBoard(MonotonicNowMs());
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    child_ = runningChild = -1;
    if (closed_) {
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
        return true;
    }
    // The first child failing before it has shown anything: it has said why, and nothing was locked yet.
    if (started_ == 1 && !heard_ && WIFEXITED(waitStatus)) {
        status = WEXITSTATUS(waitStatus);
        // One that never spoke did not reach the display, and leaves saying so to the guardian.
        if (!spoke_ && status != 0) message = "the module process cannot reach the display";
        return true;
    }
    if (!locked_) {
        status = 1;
        message = "the module process " + HowItEnded(waitStatus);
        return true;
    }
    restartAt_ = std::max(MonotonicNowMs(), lastStart_ + kRestartGapMs);
    restarting = true;
    return false;
}

void GuardedChild::Kill() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = runningChild = -1;
}

void GuardedChild::Replace() {
    if (child_ <= 0) return;  // one is waiting to start already
    Kill();
    restartAt_ = std::max(MonotonicNowMs(), lastStart_ + kRestartGapMs);
}

// Passes the user's end on, so the module finishes what it writes (a recording), then makes sure.
void GuardedChild::End(int signal) {
    if (child_ > 0) {
        kill(child_, signal);
        if (AwaitFinish(child_)) child_ = runningChild = -1;  // gone and reaped: nothing is left to kill
    }
    Kill();
}

}  // namespace platform
