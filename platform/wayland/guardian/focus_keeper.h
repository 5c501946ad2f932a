// The keyboard given back after the cover: the cover's surfaces take the keyboard, and when they go a
// compositor may hand it to whatever it focused meanwhile (sway 1.7 focuses the empty workspace of an
// output that came while the cover was up). Through the compositor's list of toplevels, where it offers
// one, the window that was active before the cover is noted, and made active again if none is after.
#pragma once

#include <memory>
#include <vector>

struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform {

class WaylandConnection;

class FocusKeeper {
public:
    // Notes the active toplevel; does nothing later where the compositor offers no list of them.
    explicit FocusKeeper(WaylandConnection& connection);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

    // Once the cover's surfaces are gone: where no toplevel is active, the one that was gets the keyboard again.
    void GiveBack();

    struct Toplevel;
    struct Listener;

private:
    WaylandConnection& connection_;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    Toplevel* before_ = nullptr;  // active before the cover; null once it closed
};

}  // namespace platform
