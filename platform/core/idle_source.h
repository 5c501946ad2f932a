// Where the idle watch learns that nobody has used the keyboard or the pointer for a while: the
// display's own account (Wayland's idle protocols, X's screen-saver extension) or the desktop's (a
// session bus's idle monitor). The host polls its descriptor beside its own.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class IdleSource {
public:
    virtual ~IdleSource() = default;

    // The display as the one-copy-per-display lock names it.
    virtual std::string DisplayName() const = 0;
    // What tells the idleness, for messages: "ext-idle-notify-v1", "MIT-SCREEN-SAVER".
    virtual std::string What() const = 0;

    // Waits anew for idleMs without input, counted from now at the earliest; false when the display is lost.
    virtual bool Watch(uint32_t idleMs) = 0;
    // Tells nothing until the next Watch.
    virtual void Pause() = 0;

    virtual int Fd() const = 0;
    // Before the caller's poll: milliseconds until Check must run even without anything to read; -1: never.
    virtual int Timeout() = 0;
    enum class State : uint8_t { Waiting, Idle, Lost };
    // After the poll: Idle once the watched time has passed without input (told once a Watch);
    // Lost when the display went away, with Failure saying why.
    virtual State Check(bool readable) = 0;
    virtual std::string Failure() const = 0;
};

}  // namespace platform
