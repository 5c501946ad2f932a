// The guardian of a saver on its own X display: a small process that holds
// the screen cover, the keyboard and pointer grabs and the captured picture
// (a pixmap on the server), and runs the module in a child process of the
// same program that draws inside the cover and gets its input from here. A
// child that ends in any way but its own "closed" while its lock flag is on
// (or not yet known) leaves the screen covered and grabbed, and a new one starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/guardian/lock_terms.h"
#include "platform/guardian/picture_source.h"

namespace platform {

class X11Guardian {
public:
    // standIn: shown in place of the screen (--capture none); null: the screen as it is. Null with a one-line
    // reason when the display cannot be opened.
    static std::unique_ptr<X11Guardian> Open(const std::string& display, std::unique_ptr<StandInPicture> standIn,
                                             std::string& error);
    ~X11Guardian();
    X11Guardian(const X11Guardian&) = delete;
    X11Guardian& operator=(const X11Guardian&) = delete;

    std::string DisplayName() const;
    // Covers the screen and runs /proc/self/exe with the cover option and these arguments until a
    // child closes the module; the exit status, with a one-line message when the run failed.
    // Every child is held to the terms, which stay the caller's until Run returns. runForMs >= 0 ends the
    // run after that many ms of real time with status 124, the lock included.
    int Run(const std::vector<std::string>& arguments, const LockTerms& terms, std::string& message,
            int64_t runForMs = -1);

    struct State;

private:
    explicit X11Guardian(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
