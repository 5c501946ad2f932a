// The connection to a Wayland compositor: the registry's globals, bound no higher than the versions
// this backend speaks, the outputs with their layout, the seats, and the read and dispatch around a
// poll of the caller's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/wayland_output.h"
#include "platform/wayland/wayland_seat.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_input_inhibit_manager_v1;
struct ext_session_lock_manager_v1;
struct wp_viewporter;
struct zxdg_decoration_manager_v1;
struct wp_fractional_scale_manager_v1;
struct ext_image_copy_capture_manager_v1;
struct ext_output_image_capture_source_manager_v1;

namespace platform {

// What the compositor offers; null where it does not.
struct WaylandGlobals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    zwlr_input_inhibit_manager_v1* inputInhibitor = nullptr;
    ext_session_lock_manager_v1* sessionLock = nullptr;
    wp_viewporter* viewporter = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    ext_image_copy_capture_manager_v1* imageCopy = nullptr;
    ext_output_image_capture_source_manager_v1* outputSources = nullptr;
    // wl_shm takes XBGR8888 (0x00BBGGRR words) besides the two every compositor takes.
    bool shmXbgr8888 = false;
};

class WaylandConnection {
public:
    // The display by name ($WAYLAND_DISPLAY when empty), its globals bound and its outputs told;
    // null with a one-line reason when it cannot be reached or lacks wl_compositor or wl_shm.
    static std::unique_ptr<WaylandConnection> Open(const std::string& name, std::string& error);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* Display() const { return display_; }
    const std::string& Name() const { return name_; }
    const WaylandGlobals& Globals() const { return globals_; }
    // Outputs whose properties are all known, in the order the compositor announced them.
    std::vector<WaylandOutput*> Outputs() const;
    WaylandOutput* FindOutput(const wl_output* output) const;
    // Told after an output is ready (at Open's end and later) and before a removed one is destroyed.
    void OnOutputs(std::function<void(WaylandOutput&)> added, std::function<void(WaylandOutput&)> removed);
    // The seat is still the compositor's (seats can be removed while a caller remembers one).
    bool HasSeat(const WaylandSeat* seat) const;
    // Input of every seat goes here; null drops it.
    void SetInputSink(WaylandInputSink* sink);

    int Fd() const;
    // Before the caller's poll: what is queued dispatched, requests written. False when the connection is lost.
    bool BeforeWait();
    // After it: reads what came when readable, dispatches it. False when the connection is lost.
    bool AfterWait(bool readable);
    // Writes, then waits until the compositor has handled everything sent so far. False when lost.
    bool Roundtrip();
    // The compositor's protocol error or the connection's end, in one line; empty while well.
    std::string Failure() const;

    struct Registry;

private:
    WaylandConnection() = default;
    void AddOutput(uint32_t name, uint32_t version);
    void RemoveGlobal(uint32_t name);
    void ReportReadyOutputs();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::string name_;
    WaylandGlobals globals_;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    std::vector<WaylandOutput*> reported_;  // outputs the listener has been told of
    std::vector<std::unique_ptr<WaylandSeat>> seats_;
    std::function<void(WaylandOutput&)> added_;
    std::function<void(WaylandOutput&)> removed_;
    WaylandInputSink* sink_ = nullptr;
    bool reading_ = false;  // a read is prepared and must be ended by a read or a cancel
};

}  // namespace platform
