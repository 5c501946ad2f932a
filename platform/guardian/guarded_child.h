// The module process a guardian runs, on any display: started from the program itself with the
// cover's hidden option, its signs of life and lock flag read from the board, its messages read
// from the socket pair, killed when it hangs, and judged when it ends: the run is over, or a new
// child starts while the lock flag is on (or not yet known).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/guardian/guardian_link.h"
#include "platform/guardian/lock_terms.h"

namespace platform {

class GuardedChild {
public:
    static constexpr int64_t kSilenceMs = 5000;     // a child that shows no sign of life for this long is hung
    static constexpr int64_t kRestartGapMs = 1000;  // children that keep dying start at most this often
    static constexpr int kRunOverStatus = 124;      // the run's end came (--run-for), as on the headless clock

    GuardedChild();
    ~GuardedChild();
    GuardedChild(const GuardedChild&) = delete;
    GuardedChild& operator=(const GuardedChild&) = delete;

    // Blocks SIGTERM, SIGINT and SIGCHLD into a signalfd and makes the board; false with errno set.
    bool Prepare();
    int SignalFd() const { return signals_; }
    // From now on SIGHUP, SIGQUIT, SIGUSR1/2, SIGPIPE, the fault signals another program sends and every
    // other signal that would end or stop the process come to the signalfd too, read as SIGTERM is: a
    // user's end while userMayEnd, else nothing.
    bool HoldSignals();
    int BoardFd() const { return boardFd_; }

    // The hidden option and its value for a child whose end of the socket pair is `socket`.
    using CoverArguments = std::function<std::vector<std::string>(int socket)>;
    // Starts /proc/self/exe with the cover's arguments, then these; false with errno set.
    bool Start(const CoverArguments& cover, const std::vector<std::string>& arguments);
    // A descriptor every child gets beside its socket and the board (the shared screen).
    void Inherit(int fd) { inherited_ = fd; }
    // The lock's terms, sent to every child before it runs; a locked run is judged locked whatever its
    // children's boards say. Kept by the caller for as long as children start.
    void Hold(const LockTerms& terms) { terms_ = &terms; }

    pid_t Pid() const { return child_; }
    int Socket() const { return socket_; }
    bool Locked() const { return locked_; }
    bool Heard() const { return heard_; }
    bool Closed() const { return closed_; }

    // Reads the board: signs of life and the lock flag.
    void ReadBoard(int64_t now);
    using Handler = std::function<bool(const GuardianMessage&, const std::vector<uint8_t>& payload)>;
    // Module messages other than "closed" go here; it returns false for one no module sends.
    void OnMessage(Handler handler) { handler_ = std::move(handler); }
    // Reads what the child sent: "closed" is noted, the rest handed on. A child that sends what no module
    // sends, or whose end closed, is killed.
    void ReadMessages();
    // Kills a child that has been silent too long, and starts a new one when one is due.
    void Watch(int64_t now, const CoverArguments& cover, const std::vector<std::string>& arguments);
    // Milliseconds until Watch or RunIsOver has something to do; -1: nothing.
    int Timeout(int64_t now) const;

    // When the run ends on the monotonic clock, whatever the lock flag says (the user asked for it when
    // starting the saver); -1: never.
    void EndAt(int64_t when) { endAt_ = when; }
    // True once that time has come: the child is then ended as the user's SIGTERM ends it.
    bool RunIsOver(int64_t now);

    enum class Signals { Nothing, ChildChanged, UserEnd };
    // Reads the signalfd: the user asked to end (the child is then ended too), or a child changed. While
    // userMayEnd is false, SIGTERM, SIGINT and the held signals are read and ignored.
    Signals ReadSignals(bool userMayEnd = true);
    // After ChildChanged: true when the child has ended and the run is over, with its status and a
    // one-line message; false while it runs, or when it ended and a new one is due (`restarting`).
    bool Reap(int& status, std::string& message, bool& restarting);

    void Kill();
    // Ends the running child without judging its end, and starts a new one as soon as the gap allows.
    void Replace();

    // The running child, for a handler that must end it as the process goes.
    static pid_t Running();
    // Waits a moment for the child to end by itself; true once it has ended and is reaped.
    static bool AwaitFinish(pid_t child);

private:
    void End(int signal);

    Handler handler_;
    std::vector<uint8_t> payload_;

    int signals_ = -1;
    sigset_t previousMask_{};
    bool maskSaved_ = false;
    pid_t child_ = -1;
    int socket_ = -1;
    int boardFd_ = -1;
    int inherited_ = -1;
    GuardianBoard* board_ = nullptr;
    const LockTerms* terms_ = nullptr;
    uint32_t lastBeats_ = 0;   // the board's count when it was last seen to move
    int64_t lastSign_ = 0;     // the child's start, or when its count was last seen to move
    int64_t lastStart_ = 0;
    int started_ = 0;          // children started so far
    bool heard_ = false;       // the child has said whether its lock flag is on
    bool spoke_ = false;       // the child has joined the cover: it reached the display
    bool locked_ = true;       // fail closed until a child says otherwise
    bool closed_ = false;      // the child said the module closed
    int64_t restartAt_ = -1;   // when the next child starts; -1: none waiting
    int64_t endAt_ = -1;       // when the run ends; -1: never
};

// Milliseconds of the monotonic clock.
int64_t MonotonicNowMs();

}  // namespace platform
