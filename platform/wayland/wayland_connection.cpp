// The registry: globals bound at the versions this backend speaks, outputs and seats as they come and go.
#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-image-capture-source-v1-client.h"
#include "ext-image-copy-capture-v1-client.h"
#include "ext-session-lock-v1-client.h"
#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"
#include "wlr-input-inhibitor-unstable-v1-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace platform {

namespace {

// Binds at the lower of the offered and the spoken version: an offer of 6 against a spoken 4 gives
// 4, an offer of 3 gives 3. Asking for more than was offered is a protocol error. A pointer that
// is already set stays as it is, so a second announcement of the same interface neither replaces
// nor leaks the first binding.
template <typename T>
void Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t spoken,
          T*& into) {
    if (into != nullptr) return;
    into = static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, spoken)));
}

// The compositor pings to learn whether the client still answers; without the pong carrying the
// same serial it may treat the windows as hung.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

void ShmFormat(void* data, wl_shm*, uint32_t format) {
    if (format == WL_SHM_FORMAT_XBGR8888) static_cast<WaylandGlobals*>(data)->shmXbgr8888 = true;
}
const wl_shm_listener kShmListener = {ShmFormat};

}  // namespace

struct WaylandConnection::Registry {
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<WaylandConnection*>(data);
        WaylandGlobals& g = self->globals_;
        std::string_view which = interface;
        if (which == wl_compositor_interface.name) {
            Bind(registry, name, &wl_compositor_interface, version, 4, g.compositor);  // 4: damage_buffer
        } else if (which == wl_shm_interface.name) {
            if (g.shm == nullptr) {
                Bind(registry, name, &wl_shm_interface, version, 1, g.shm);
                wl_shm_add_listener(g.shm, &kShmListener, &g);
            }
        } else if (which == xdg_wm_base_interface.name) {
            if (g.wmBase == nullptr) {
                Bind(registry, name, &xdg_wm_base_interface, version, 2, g.wmBase);
                xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, nullptr);
            }
        } else if (which == zxdg_output_manager_v1_interface.name) {
            Bind(registry, name, &zxdg_output_manager_v1_interface, version, 3, g.outputManager);
        } else if (which == zwlr_layer_shell_v1_interface.name) {
            Bind(registry, name, &zwlr_layer_shell_v1_interface, version, 4, g.layerShell);
        } else if (which == zwlr_screencopy_manager_v1_interface.name) {
            Bind(registry, name, &zwlr_screencopy_manager_v1_interface, version, 3, g.screencopy);
        } else if (which == zwlr_input_inhibit_manager_v1_interface.name) {
            Bind(registry, name, &zwlr_input_inhibit_manager_v1_interface, version, 1, g.inputInhibitor);
        } else if (which == ext_session_lock_manager_v1_interface.name) {
            Bind(registry, name, &ext_session_lock_manager_v1_interface, version, 1, g.sessionLock);
        } else if (which == wp_viewporter_interface.name) {
            Bind(registry, name, &wp_viewporter_interface, version, 1, g.viewporter);
        } else if (which == zxdg_decoration_manager_v1_interface.name) {
            Bind(registry, name, &zxdg_decoration_manager_v1_interface, version, 1, g.decorations);
        } else if (which == wp_fractional_scale_manager_v1_interface.name) {
            Bind(registry, name, &wp_fractional_scale_manager_v1_interface, version, 1, g.fractionalScale);
        } else if (which == ext_image_copy_capture_manager_v1_interface.name) {
            Bind(registry, name, &ext_image_copy_capture_manager_v1_interface, version, 1, g.imageCopy);
        } else if (which == ext_output_image_capture_source_manager_v1_interface.name) {
            Bind(registry, name, &ext_output_image_capture_source_manager_v1_interface, version, 1, g.outputSources);
        } else if (which == wl_output_interface.name) {
            self->AddOutput(name, version);
        } else if (which == wl_seat_interface.name) {
            wl_seat* seat = nullptr;
            Bind(registry, name, &wl_seat_interface, version, 7, seat);
            self->seats_.push_back(std::make_unique<WaylandSeat>(seat, name));
            self->seats_.back()->SetSink(self->sink_);
        }
    }
    static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
        static_cast<WaylandConnection*>(data)->RemoveGlobal(name);
    }
};

namespace {

const wl_registry_listener kRegistryListener = {WaylandConnection::Registry::Global,
                                                WaylandConnection::Registry::GlobalRemove};

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::Open(const std::string& name, std::string& error) {
    // Worked out only for the messages and Name(); with an empty name libwayland gets null and
    // does its own lookup.
    const char* given = name.empty() ? std::getenv("WAYLAND_DISPLAY") : name.c_str();
    std::string shown = given != nullptr && *given != '\0' ? given : "wayland-0";
    wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (display == nullptr) {
        error = "cannot reach the Wayland display " + shown + ": " + std::strerror(errno);
        return nullptr;
    }
    // From here the connection owns the display, so each early return below disconnects through
    // the destructor.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection);
    connection->display_ = display;
    connection->name_ = shown;
    connection->registry_ = wl_display_get_registry(display);
    // The listener keeps this raw address for the connection's life. It stays valid because the
    // object is on the heap and cannot be copied; only the unique_ptr moves. It must be set before
    // the first roundtrip, which delivers the globals.
    wl_registry_add_listener(connection->registry_, &kRegistryListener, connection.get());
    // The globals, then what the outputs and seats tell of themselves, then the logical layout.
    if (!connection->Roundtrip() || !connection->Roundtrip()) {
        error = "the Wayland display " + shown + " went away: " + connection->Failure();
        return nullptr;
    }
    // Only these two are required; the other globals may stay null, and their users have to check.
    if (connection->globals_.compositor == nullptr || connection->globals_.shm == nullptr) {
        error = "the Wayland display " + shown + " offers no wl_compositor or wl_shm";
        return nullptr;
    }
    for (auto& output : connection->outputs_) output->WatchLogical(connection->globals_.outputManager);
    if (!connection->Roundtrip()) {
        error = "the Wayland display " + shown + " went away: " + connection->Failure();
        return nullptr;
    }
    connection->ReportReadyOutputs();
    return connection;
}

WaylandConnection::~WaylandConnection() {
    if (display_ == nullptr) return;
    if (reading_) wl_display_cancel_read(display_);
    seats_.clear();
    outputs_.clear();
    WaylandGlobals& g = globals_;
    if (g.outputSources != nullptr) ext_output_image_capture_source_manager_v1_destroy(g.outputSources);
    if (g.imageCopy != nullptr) ext_image_copy_capture_manager_v1_destroy(g.imageCopy);
    if (g.fractionalScale != nullptr) wp_fractional_scale_manager_v1_destroy(g.fractionalScale);
    if (g.decorations != nullptr) zxdg_decoration_manager_v1_destroy(g.decorations);
    if (g.viewporter != nullptr) wp_viewporter_destroy(g.viewporter);
    if (g.sessionLock != nullptr) ext_session_lock_manager_v1_destroy(g.sessionLock);
    if (g.inputInhibitor != nullptr) zwlr_input_inhibit_manager_v1_destroy(g.inputInhibitor);
    if (g.screencopy != nullptr) zwlr_screencopy_manager_v1_destroy(g.screencopy);
    if (g.layerShell != nullptr) {
        if (zwlr_layer_shell_v1_get_version(g.layerShell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
            zwlr_layer_shell_v1_destroy(g.layerShell);
        } else {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(g.layerShell));
        }
    }
    if (g.outputManager != nullptr) zxdg_output_manager_v1_destroy(g.outputManager);
    if (g.wmBase != nullptr) xdg_wm_base_destroy(g.wmBase);
    if (g.shm != nullptr) wl_shm_destroy(g.shm);
    if (g.compositor != nullptr) wl_compositor_destroy(g.compositor);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandConnection::AddOutput(uint32_t name, uint32_t version) {
    wl_output* output = nullptr;
    Bind(registry_, name, &wl_output_interface, version, 4, output);
    outputs_.push_back(std::make_unique<WaylandOutput>(output, name));
    // Before Open's end the manager may not be bound yet; Open asks for every output's layout then.
    outputs_.back()->WatchLogical(globals_.outputManager);
}

// The registry names only the global that went, so outputs are searched first and then seats; a
// name matching neither changes nothing. An output leaves reported_ before the callback and is
// destroyed after it: the callback gets a live object that Outputs() no longer lists. One that was
// never reported goes without a callback.
void WaylandConnection::RemoveGlobal(uint32_t name) {
    auto found = std::find_if(outputs_.begin(), outputs_.end(),
                              [name](const auto& output) { return output->GlobalName() == name; });
    if (found != outputs_.end()) {
        auto told = std::find(reported_.begin(), reported_.end(), found->get());
        if (told != reported_.end()) {
            reported_.erase(told);
            if (removed_) removed_(**found);
        }
        outputs_.erase(found);
        return;
    }
    auto seat = std::find_if(seats_.begin(), seats_.end(), [name](const auto& s) { return s->GlobalName() == name; });
    if (seat != seats_.end()) seats_.erase(seat);
}

// Compares addresses without following the pointer, so a caller may ask about a seat that has
// since been destroyed.
bool WaylandConnection::HasSeat(const WaylandSeat* seat) const {
    return std::any_of(seats_.begin(), seats_.end(), [seat](const auto& s) { return s.get() == seat; });
}

// Runs after every dispatch, since any event may complete an output. reported_ keeps each output
// from being announced twice, and it is extended before the callback so that Outputs() and
// FindOutput() already know the new one.
void WaylandConnection::ReportReadyOutputs() {
    for (auto& output : outputs_) {
        if (!output->Ready() || std::find(reported_.begin(), reported_.end(), output.get()) != reported_.end()) {
            continue;
        }
        reported_.push_back(output.get());
        if (added_) added_(*output);
    }
}

std::vector<WaylandOutput*> WaylandConnection::Outputs() const { return reported_; }

// Searches reported outputs only: null for one whose properties are still arriving.
WaylandOutput* WaylandConnection::FindOutput(const wl_output* output) const {
    for (WaylandOutput* known : reported_) {
        if (known->Output() == output) return known;
    }
    return nullptr;
}

// Outputs reported earlier are not replayed to a new callback; the caller finds those through
// Outputs().
void WaylandConnection::OnOutputs(std::function<void(WaylandOutput&)> added,
                                  std::function<void(WaylandOutput&)> removed) {
    added_ = std::move(added);
    removed_ = std::move(removed);
}

void WaylandConnection::SetInputSink(WaylandInputSink* sink) {
    sink_ = sink;
    for (auto& seat : seats_) seat->SetSink(sink);
}

int WaylandConnection::Fd() const { return wl_display_get_fd(display_); }

bool WaylandConnection::BeforeWait() {
    if (reading_) return true;
    // Preparing fails while events are still queued, so they are dispatched until the queue is
    // empty. Otherwise the poll could sleep on events already read from the socket. No read is
    // prepared while the callbacks run here.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
        ReportReadyOutputs();
    }
    // Set before the flush, so that the destructor still cancels the read if the flush fails.
    reading_ = true;
    // A full socket is written later: the compositor is reading, and poll wakes us when it has.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) return false;
    return true;
}

// Pairs with BeforeWait. The flag is cleared first because both branches end the prepared read,
// even a read that fails. After a timeout the read is cancelled, and whatever is queued is still
// dispatched.
bool WaylandConnection::AfterWait(bool readable) {
    if (reading_) {
        reading_ = false;
        if (readable) {
            if (wl_display_read_events(display_) < 0) return false;
        } else {
            wl_display_cancel_read(display_);
        }
    }
    if (wl_display_dispatch_pending(display_) < 0) return false;
    ReportReadyOutputs();
    // Asked last, so that an error raised during the dispatch or the output callbacks also counts
    // as a lost connection.
    return wl_display_get_error(display_) == 0;
}

// wl_display_roundtrip reads the socket itself and would wait forever for a read this thread has
// prepared but not ended, so that one is cancelled first. An AfterWait that follows finds reading_
// false and only dispatches.
bool WaylandConnection::Roundtrip() {
    if (reading_) {
        wl_display_cancel_read(display_);
        reading_ = false;
    }
    bool well = wl_display_roundtrip(display_) >= 0;
    ReportReadyOutputs();
    return well;
}

std::string WaylandConnection::Failure() const {
    int code = wl_display_get_error(display_);
    if (code == 0) return {};
    // EPROTO means the compositor rejected a request, and the display then holds the details,
    // giving for example "protocol error 3 on wl_surface 12". Other codes are plain errno values
    // from the socket.
    if (code != EPROTO) return std::strerror(code);
    const wl_interface* interface = nullptr;
    uint32_t id = 0;
    uint32_t protocolCode = wl_display_get_protocol_error(display_, &interface, &id);
    return std::string("protocol error ") + std::to_string(protocolCode) + " on " +
           (interface != nullptr ? interface->name : "an object") + " " + std::to_string(id);
}

}  // namespace platform
