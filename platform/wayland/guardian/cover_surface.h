// One output's part of the cover: a surface on the overlay layer, a lock surface of the session
// lock, or a fullscreen window, showing its rectangle of the shared screen, each commit naming just
// what changed. Shown pixel for pixel, the buffers are the shared screen's planes themselves; else
// buffers of its own (a second only while the compositor holds the first) that the plane is copied into.
// Each of the module's pixels is drawn as a block of `blocks` x `blocks` buffer pixels; the buffer is
// shown at the output's whole-number scale where that fits the surface, else through a viewport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/wayland_damage.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_shm_buffer.h"

struct wl_callback;
struct wl_surface;
struct zwlr_layer_surface_v1;
struct ext_session_lock_v1;
struct ext_session_lock_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wl_shm_pool;

namespace platform {

// The shared screen's planes as the compositor takes them: one pool over the screen's memory, and the
// buffers of surfaces that went while the compositor still held them, whose planes stay unwritten.
struct ScreenPlanes {
    wl_shm_pool* pool = nullptr;  // null: every surface copies into buffers of its own
    std::vector<std::pair<int, std::unique_ptr<WaylandShmBuffer>>> retired;
    ScreenPlanes() = default;
    ScreenPlanes(const ScreenPlanes&) = delete;
    ScreenPlanes& operator=(const ScreenPlanes&) = delete;
    ~ScreenPlanes();
    bool Held(int plane) const;
    // Drops the retired buffers the compositor has released.
    void Forget();
};

class CoverSurface {
public:
    enum class Role { Overlay, Lock, Fullscreen };

    // area: the output's part of the shared screen, in its pixels; empty for an output that shows black.
    // blocks: physical pixels per screen pixel. lock: the session lock, for Role::Lock.
    CoverSurface(WaylandConnection& connection, WaylandOutput& output, Role role, const Rect& area, int blocks,
                 ext_session_lock_v1* lock, ScreenPlanes& planes);
    ~CoverSurface();
    CoverSurface(const CoverSurface&) = delete;
    CoverSurface& operator=(const CoverSurface&) = delete;

    Role GetRole() const { return role_; }
    wl_surface* Surface() const { return surface_; }
    WaylandOutput& Output() const { return output_; }
    // The output's part of the shared screen; empty where it shows black.
    const Rect& Area() const { return area_; }
    int Blocks() const { return blocks_; }
    // A point of the surface (its logical coordinates) on the module's screen; null for a surface
    // that shows black.
    std::optional<Point> ToScreen(double x, double y) const;

    // From now on it shows this part of the shared screen, its pixels as blocks of this size; all is drawn anew.
    void Show(const Rect& area, int blocks);
    // A change on the shared screen, in its pixels.
    void Damage(const Rect& area);
    // Many changed points at once: the guardian gets thousands a tick.
    void Damage(const std::vector<DamagePoint>& points);
    // Commits what changed since the last commit, once the compositor has configured the surface and a
    // buffer is free; false with a one-line reason when no buffer can be had.
    bool Present(const SharedScreen& screen, std::string& error);
    // The compositor may still read this plane through the surface.
    bool Holds(int plane) const { return planeBuffers_[plane] && planeBuffers_[plane]->Busy(); }
    // The compositor has given the surface its size.
    bool Configured() const { return configured_; }
    // The compositor took the surface away (a layer surface closed, a window closed).
    bool Closed() const { return closed_; }
    // The compositor has shown a frame of it committed since the last AskShown: it says so once the frame
    // is on the screen.
    bool Shown() const { return shown_; }
    void AskShown();

    struct Listener;

private:
    struct Buffer {
        std::unique_ptr<WaylandShmBuffer> shm;
        WaylandDamage stale;  // what changed since this buffer was last drawn
    };
    void Configure(int width, int height);
    void CopyInto(Buffer& buffer, const SharedScreen& screen);
    // The surface shows its part of the screen pixel for pixel, so a plane itself can be its buffer.
    bool Direct(const SharedScreen& screen) const;
    void DropPlaneBuffers();
    void Commit(WaylandShmBuffer& buffer);

    WaylandConnection& connection_;
    WaylandOutput& output_;
    Role role_;
    Rect area_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    ext_session_lock_surface_v1* lockSurface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    int width_ = 0;  // as configured, in surface pixels
    int height_ = 0;
    int bufferWidth_ = 0;  // what a buffer holds, in the module's pixels
    int bufferHeight_ = 0;
    int blocks_ = 1;  // as asked
    int scale_ = 1;   // as drawn: each of the module's pixels a block of scale x scale
    int bufferScale_ = 1;  // the buffer pixels to a logical pixel along a side, as the compositor is told
    bool configured_ = false;
    bool closed_ = false;
    bool shown_ = false;
    wl_callback* frame_ = nullptr;  // asked with the commits until the first frame shows
    uint32_t pendingSerial_ = 0;
    bool ackPending_ = false;
    int toplevelWidth_ = 0;  // from xdg_toplevel.configure, applied at xdg_surface.configure
    int toplevelHeight_ = 0;
    std::vector<Buffer> buffers_;
    ScreenPlanes& planes_;
    std::unique_ptr<WaylandShmBuffer> planeBuffers_[SharedScreen::kPlanes];  // over this surface's part of each plane
    int attached_ = -1;  // the plane last committed, -1 for none
    WaylandDamage sinceCommit_;  // buffer pixels changed since the last commit
    std::vector<Point> local_;   // the points of one Damage call in the buffer's pixels, kept for its room
};

}  // namespace platform
