// The guardian of a saver on a Wayland display: a small process that copies the outputs before
// anything is covered, covers each output with a surface of its own (on the overlay layer; under
// the session lock or with the input inhibitor once the module's lock flag is on; a fullscreen
// window where the compositor has neither), and runs the module in a child process of the same
// program that draws into a screen in shared memory, gets its input from here and names what it
// changed each tick. A child that ends in any way but its own "closed" while its lock flag is on
// (or not yet known) leaves every output covered, and a new one starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/guardian/lock_terms.h"
#include "platform/wayland/guardian/starting_picture.h"

namespace platform {

class WaylandGuardian {
public:
    // scale: physical pixels per screen pixel on every output; 0: each output's own, rounded to a whole
    // number. sources: where the starting picture may come from. Null with a one-line reason when the
    // display ($WAYLAND_DISPLAY) cannot be reached.
    static std::unique_ptr<WaylandGuardian> Open(int scale, WaylandPictureSources sources, std::string& error);
    ~WaylandGuardian();
    WaylandGuardian(const WaylandGuardian&) = delete;
    WaylandGuardian& operator=(const WaylandGuardian&) = delete;

    std::string DisplayName() const;
    // Covers the outputs and runs /proc/self/exe with the shared cover's option and these arguments
    // until a child closes the module; the exit status, with a one-line message when the run failed.
    // Every child is held to the terms, which stay the caller's until Run returns. runForMs >= 0 ends the
    // run after that many ms of real time with status 124, the lock included.
    int Run(const std::vector<std::string>& arguments, const LockTerms& terms, std::string& message,
            int64_t runForMs = -1);

    struct State;

private:
    explicit WaylandGuardian(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
