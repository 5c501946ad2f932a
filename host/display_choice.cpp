// The display's choice from the options and the environment.
#include "host/display_choice.h"

namespace platform {

namespace {

// Settles the display by precedence: headless returns at once, an explicit request comes next, and
// otherwise the two environment strings decide. A refusal fills error and returns nullopt, while a
// success leaves error untouched.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::optional<DisplayKind> ChooseDisplay(const HostOptions& options, const char* wayland, const char* x,
                                         std::string& error) {
    if (options.headless) return DisplayKind::Headless;
    DisplayKind kind = DisplayKind::X11;
    switch (options.displayWanted) {
    case DisplayWanted::X11:
        if (options.display.empty() && !Set(x)) {
            error = "no X display: set DISPLAY, give --display NAME or use --headless";
            return std::nullopt;
        }
        return DisplayKind::X11;
    // Asked for outright, Wayland is taken without looking at the wayland string, whereas X11
    // above needs a name from somewhere.
    case DisplayWanted::Wayland: kind = DisplayKind::Wayland; break;
    case DisplayWanted::Session:
        if (Set(wayland)) {
            kind = DisplayKind::Wayland;
        } else if (Set(x)) {
            kind = DisplayKind::X11;
        } else {
            error = "no display: set WAYLAND_DISPLAY or DISPLAY, give --display NAME or use --headless";
            return std::nullopt;
        }
        break;
    }
    // Placed after the switch so that it covers a Wayland display the session chose as well as one
    // asked for.
    if (kind == DisplayKind::Wayland && (options.root || options.windowId)) {
        error = "--root and --window-id name X windows, and Wayland has no window ids: use --x11 under XWayland";
        return std::nullopt;
    }
    return kind;
}

}  // namespace platform
