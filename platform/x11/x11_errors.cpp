// The X error handlers and the error trap.
#include "platform/x11/x11_errors.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <utility>

#include "platform/x11/x11_backend.h"

namespace platform {

namespace {

// Protocol errors go to RecordError, which keeps the first code reported while a trap is open. The
// outermost X11ErrorTrap opens and later clears that process-wide record, and a nested trap shares
// it, so it also reports an error the outer one has already caught. A broken connection goes to
// ConnectionLost, which runs the registered handler once and exits.
bool trapping = false;
bool quiet = false;
unsigned char trappedCode = 0;

int RecordError(Display*, XErrorEvent* error) {
    // Errors outside a trap belong to requests whose failure changes nothing (a window already gone).
    if (trapping && trappedCode == 0) trappedCode = error->error_code;
    return 0;
}

std::function<void()> displayLost;

[[noreturn]] int ConnectionLost(Display*) {
    static const char message[] = "quorls: the display went away\n";
    if (!quiet) {
        ssize_t written = write(STDERR_FILENO, message, std::strlen(message));
        (void)written;
    }
    // The slot is emptied before the call, so a handler that touches the dead display and lands
    // here again goes straight to the exit.
    if (std::function<void()> handler = std::exchange(displayLost, nullptr)) handler();
    _exit(1);
}

}  // namespace

void SetDisplayLostHandler(std::function<void()> handler) { displayLost = std::move(handler); }

void InstallX11ErrorHandlers(bool quietLoss) {
    quiet = quietLoss;
    XSetErrorHandler(RecordError);
    XSetIOErrorHandler(ConnectionLost);
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display), outer_(!trapping) {
    // Errors of earlier requests arrive here, before trapping is set, and are not blamed on this
    // trap.
    XSync(display_, False);
    if (outer_) {
        trapping = true;
        trappedCode = 0;
    }
}

X11ErrorTrap::~X11ErrorTrap() {
    if (!outer_) return;
    XSync(display_, False);
    trapping = false;
    trappedCode = 0;
}

bool X11ErrorTrap::Failed() { return Code() != 0; }

unsigned char X11ErrorTrap::Code() {
    XSync(display_, False);
    return trappedCode;
}

}  // namespace platform
