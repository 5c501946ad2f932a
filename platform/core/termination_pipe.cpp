// The handler writes one byte; the wait reads them.
#include "platform/core/termination_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// Turns two signals into bytes on a pipe that a wait can watch through Fd and empty through Take.
// The pipe and the earlier handlers are shared by the whole process, so one instance at a time may
// live.
int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

void OnTerminationSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    int saved = errno;
    char byte = 1;
    ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

}  // namespace

TerminationPipe::TerminationPipe() {
    // Non-blocking ends lets Take's loop stop once the pipe is empty.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
}

TerminationPipe::~TerminationPipe() {
    if (signalPipe[0] < 0) return;
    // Handlers go back before the descriptors close.
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    for (int& fd : signalPipe) {
        close(fd);
        fd = -1;
    }
}

int TerminationPipe::Fd() const { return signalPipe[0]; }

bool TerminationPipe::Take() {
    char drained[16];
    bool came = false;
    while (signalPipe[0] >= 0 && read(signalPipe[0], drained, sizeof drained) > 0) came = true;
    return came;
}

}  // namespace platform
