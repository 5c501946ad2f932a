// SIGTERM and SIGINT made readable for a display's wait: while one of these lives, the two signals
// write to a pipe instead of ending the process, so the run can end through the message loop and
// finish what it writes.
#pragma once

namespace platform {

class TerminationPipe {
public:
    TerminationPipe();
    ~TerminationPipe();  // the signals' earlier handlers come back
    TerminationPipe(const TerminationPipe&) = delete;
    TerminationPipe& operator=(const TerminationPipe&) = delete;

    // -1 when no pipe could be made: the signals then keep their earlier handlers.
    int Fd() const;
    // Empties the pipe; true when a signal had come.
    bool Take();
};

}  // namespace platform
