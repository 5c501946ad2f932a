// What happens when the X server reports an error: protocol errors are
// recorded and the request that caused them counts as refused; a broken
// connection ends the process at once with one line on stderr and status 1,
// since Xlib cannot carry on after it.
#pragma once

#include <X11/Xlib.h>

namespace platform {

// Installs the handlers for the process (idempotent). quietLoss: a lost display ends it without a word,
// for a process whose guardian reports it.
void InstallX11ErrorHandlers(bool quietLoss = false);

// Catches the protocol errors of the requests made while it lives.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to answer every request so far; true if one of them failed.
    bool Failed();
    unsigned char Code();

private:
    Display* display_;
    bool outer_;
};

}  // namespace platform
