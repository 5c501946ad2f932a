// The toplevels' list read for the one active, and the activate request that gives the keyboard back.
#include "platform/wayland/guardian/focus_keeper.h"

#include <wayland-client.h>

#include <algorithm>
#include <string_view>

#include "platform/wayland/wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace platform {

struct FocusKeeper::Toplevel {
    FocusKeeper* keeper = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    bool active = false;      // as of the last done
    bool activeNext = false;  // as the states since then say
};

struct FocusKeeper::Listener {
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<FocusKeeper*>(data);
        std::string_view which = interface;
        if (which == zwlr_foreign_toplevel_manager_v1_interface.name && self->manager_ == nullptr) {
            self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
            zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &kManager, self);
        } else if (which == wl_seat_interface.name && self->seat_ == nullptr) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}

    static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<FocusKeeper*>(data);
        auto toplevel = std::make_unique<Toplevel>();
        toplevel->keeper = self;
        toplevel->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandle, toplevel.get());
        self->toplevels_.push_back(std::move(toplevel));
    }
    static void Finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* self = static_cast<FocusKeeper*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->manager_ = nullptr;
    }

    static void Title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void AppId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->activeNext = false;
        const auto* values = static_cast<const uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
            toplevel->activeNext = toplevel->activeNext || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
    }
    static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->active = toplevel->activeNext;
    }
    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* toplevel = static_cast<Toplevel*>(data);
        FocusKeeper* self = toplevel->keeper;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (self->before_ == toplevel) self->before_ = nullptr;
        std::erase_if(self->toplevels_, [toplevel](const auto& t) { return t.get() == toplevel; });
    }
    static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static const wl_registry_listener kRegistry;
    static const zwlr_foreign_toplevel_manager_v1_listener kManager;
    static const zwlr_foreign_toplevel_handle_v1_listener kHandle;
};

const wl_registry_listener FocusKeeper::Listener::kRegistry = {Global, GlobalRemove};
const zwlr_foreign_toplevel_manager_v1_listener FocusKeeper::Listener::kManager = {NewToplevel, Finished};
// Bound at version 1: parent never comes, but its slot is filled.
const zwlr_foreign_toplevel_handle_v1_listener FocusKeeper::Listener::kHandle = {
    Title, AppId, OutputEnter, OutputLeave, State, Done, Closed, Parent};

FocusKeeper::FocusKeeper(WaylandConnection& connection) : connection_(connection) {
    // A registry of its own: the list is read by the guardian alone, not by every client of the connection.
    registry_ = wl_display_get_registry(connection.Display());
    wl_registry_add_listener(registry_, &Listener::kRegistry, this);
    // The globals, then the toplevels the manager announces on being bound.
    if (!connection.Roundtrip() || manager_ == nullptr || !connection.Roundtrip()) return;
    for (const auto& toplevel : toplevels_) {
        if (toplevel->active) before_ = toplevel.get();
    }
}

FocusKeeper::~FocusKeeper() {
    for (const auto& toplevel : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_stop(manager_);
    // After stop the compositor may still announce toplevels until finished; the proxy goes unheard.
    if (manager_ != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
}

void FocusKeeper::GiveBack() {
    // What the compositor did on the cover's going is heard first.
    if (before_ == nullptr || seat_ == nullptr || !connection_.Roundtrip()) return;
    if (before_ == nullptr) return;
    bool someActive = std::any_of(toplevels_.begin(), toplevels_.end(), [](const auto& t) { return t->active; });
    if (someActive) return;
    zwlr_foreign_toplevel_handle_v1_activate(before_->handle, seat_);
    connection_.Roundtrip();
}

}  // namespace platform
