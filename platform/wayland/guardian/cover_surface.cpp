// The cover's surfaces: their roles, their configures, and each commit's copy and damage.
#include "platform/wayland/guardian/cover_surface.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "ext-session-lock-v1-client.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace platform {

struct CoverSurface::Listener {
    static void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                               uint32_t height) {
        auto* self = static_cast<CoverSurface*>(data);
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        self->Configure(static_cast<int>(width), static_cast<int>(height));
    }
    // Only sets the flag; Present then stops drawing, and the protocol objects live on until the
    // destructor.
    static void LayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<CoverSurface*>(data)->closed_ = true; }

    static void LockConfigure(void* data, ext_session_lock_surface_v1* surface, uint32_t serial, uint32_t width,
                              uint32_t height) {
        auto* self = static_cast<CoverSurface*>(data);
        ext_session_lock_surface_v1_ack_configure(surface, serial);
        self->Configure(static_cast<int>(width), static_cast<int>(height));
    }

    // Ends a configure sequence: the toplevel's size arrived just before in ToplevelConfigure, so
    // it is applied here, after the acknowledgement.
    static void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
        auto* self = static_cast<CoverSurface*>(data);
        xdg_surface_ack_configure(surface, serial);
        self->Configure(self->toplevelWidth_, self->toplevelHeight_);
    }
    // Only stores the size, since the state is not complete until the xdg_surface configure
    // follows. Zero means the client may choose, which Configure turns into the output's logical
    // size.
    static void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        auto* self = static_cast<CoverSurface*>(data);
        self->toplevelWidth_ = width;
        self->toplevelHeight_ = height;
    }
    static void ToplevelClose(void* data, xdg_toplevel*) { static_cast<CoverSurface*>(data)->closed_ = true; }

    static void FrameDone(void* data, wl_callback* callback, uint32_t) {
        auto* self = static_cast<CoverSurface*>(data);
        wl_callback_destroy(callback);
        self->frame_ = nullptr;
        self->shown_ = true;
    }
};

namespace {

const zwlr_layer_surface_v1_listener kLayerListener = {CoverSurface::Listener::LayerConfigure,
                                                       CoverSurface::Listener::LayerClosed};
const wl_callback_listener kFrameListener = {CoverSurface::Listener::FrameDone};
const ext_session_lock_surface_v1_listener kLockListener = {CoverSurface::Listener::LockConfigure};
const xdg_surface_listener kXdgSurfaceListener = {CoverSurface::Listener::SurfaceConfigure};
// Bound at version 2: configure_bounds and wm_capabilities never come.
const xdg_toplevel_listener kToplevelListener = {CoverSurface::Listener::ToplevelConfigure,
                                                 CoverSurface::Listener::ToplevelClose, nullptr, nullptr};

// The buffers hold the screen's pixels as they lie in the planes.
uint32_t ShmFormat(const SharedScreen& screen) {
    return screen.Order() == SharedScreen::PixelOrder::Xbgr ? WL_SHM_FORMAT_XBGR8888 : WL_SHM_FORMAT_XRGB8888;
}

}  // namespace

ScreenPlanes::~ScreenPlanes() {
    retired.clear();
    if (pool != nullptr) wl_shm_pool_destroy(pool);
}

bool ScreenPlanes::Held(int plane) const {
    return std::any_of(retired.begin(), retired.end(), [&](const auto& r) { return r.first == plane && r.second->Busy(); });
}

void ScreenPlanes::Forget() {
    std::erase_if(retired, [](const auto& r) { return !r.second->Busy(); });
}

CoverSurface::CoverSurface(WaylandConnection& connection, WaylandOutput& output, Role role, const Rect& area,
                           int blocks, ext_session_lock_v1* lock, ScreenPlanes& planes)
    : connection_(connection), output_(output), role_(role), area_(area), blocks_(std::max(1, blocks)),
      planes_(planes) {
    const WaylandGlobals& g = connection.Globals();
    surface_ = wl_compositor_create_surface(g.compositor);
    // Nothing of what lies beneath shows through, which spares the compositor drawing it.
    wl_region* opaque = wl_compositor_create_region(g.compositor);
    wl_region_add(opaque, 0, 0, SharedScreen::kLargestSide, SharedScreen::kLargestSide);
    wl_surface_set_opaque_region(surface_, opaque);
    wl_region_destroy(opaque);
    switch (role) {
    case Role::Overlay:
        layer_ = zwlr_layer_shell_v1_get_layer_surface(g.layerShell, surface_, output.Output(),
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quorls");
        zwlr_layer_surface_v1_add_listener(layer_, &kLayerListener, this);
        zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(layer_, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer_,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        break;
    case Role::Lock:
        lockSurface_ = ext_session_lock_v1_get_lock_surface(lock, surface_, output.Output());
        ext_session_lock_surface_v1_add_listener(lockSurface_, &kLockListener, this);
        break;
    case Role::Fullscreen:
        xdgSurface_ = xdg_wm_base_get_xdg_surface(g.wmBase, surface_);
        xdg_surface_add_listener(xdgSurface_, &kXdgSurfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
        xdg_toplevel_set_title(toplevel_, "quorls");
        xdg_toplevel_set_app_id(toplevel_, "quorls");
        xdg_toplevel_set_fullscreen(toplevel_, output.Output());
        break;
    }
    // The first commit carries no buffer: the compositor answers with the size it gives.
    if (role != Role::Lock) wl_surface_commit(surface_);
}

CoverSurface::~CoverSurface() {
    DropPlaneBuffers();
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    if (layer_ != nullptr) zwlr_layer_surface_v1_destroy(layer_);
    if (lockSurface_ != nullptr) ext_session_lock_surface_v1_destroy(lockSurface_);
    if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_ != nullptr) xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    buffers_.clear();
}

void CoverSurface::AskShown() {
    // An answer still due is for an older frame.
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    frame_ = nullptr;
    shown_ = false;
}

// Turns a surface position into a screen pixel, with no result before a size is known or when the
// output has no part. With a 2560-pixel part shown through a viewport on a surface 1707 wide, sx
// is about 1.4997, so x = 1000 gives column 1499 of the part. The result is not clamped to the
// part.
std::optional<Point> CoverSurface::ToScreen(double x, double y) const {
    if (area_.Empty() || width_ <= 0 || height_ <= 0) return std::nullopt;
    // Through the viewport the buffer's module pixels span the configured size; else each is
    // scale_ buffer pixels, bufferScale_ of them to a logical pixel.
    double sx = viewport_ != nullptr ? static_cast<double>(bufferWidth_) / width_
                                     : static_cast<double>(bufferScale_) / scale_;
    double sy = viewport_ != nullptr ? static_cast<double>(bufferHeight_) / height_
                                     : static_cast<double>(bufferScale_) / scale_;
    return Point{area_.left + static_cast<int>(x * sx), area_.top + static_cast<int>(y * sy)};
}

void CoverSurface::Configure(int width, int height) {
    // A size left to the client: the output's.
    Rect logical = output_.Logical();
    if (width <= 0) width = logical.Width();
    if (height <= 0) height = logical.Height();
    configured_ = true;
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    const WaylandGlobals& g = connection_.Globals();
    bool scalable = wl_surface_get_version(surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
    int outputScale = scalable ? std::max(1, output_.Scale()) : 1;
    // The module's pixels in blocks, shown by the output's own scale where the buffer fits the surface that way,
    // else through a viewport; without one, the picture from the corner at the output's scale, black beyond it.
    int blockWidth = area_.Width() * blocks_;
    int blockHeight = area_.Height() * blocks_;
    bool viewport = false;
    if (area_.Empty()) {
        scale_ = bufferScale_ = 1;
        bufferWidth_ = width;
        bufferHeight_ = height;
    } else if ((blockWidth == width * outputScale && blockHeight == height * outputScale) ||
               (blockWidth == width && blockHeight == height) || g.viewporter != nullptr) {
        bool byOutput = blockWidth == width * outputScale && blockHeight == height * outputScale;
        viewport = !byOutput && (blockWidth != width || blockHeight != height);
        scale_ = blocks_;
        bufferScale_ = byOutput ? outputScale : 1;
        bufferWidth_ = area_.Width();
        bufferHeight_ = area_.Height();
    } else {
        scale_ = bufferScale_ = outputScale;
        bufferWidth_ = width;
        bufferHeight_ = height;
    }
    if (viewport) {
        if (viewport_ == nullptr) viewport_ = wp_viewporter_get_viewport(g.viewporter, surface_);
        wp_viewport_set_destination(viewport_, width, height);
    } else if (viewport_ != nullptr) {
        wp_viewport_destroy(viewport_);
        viewport_ = nullptr;
    }
    if (scalable) wl_surface_set_buffer_scale(surface_, bufferScale_);
    // New buffers at the new size, drawn whole; a buffer the compositor still reads goes once it is released.
    buffers_.clear();
    DropPlaneBuffers();
    sinceCommit_.SetBounds({0, 0, bufferWidth_, bufferHeight_});
    sinceCommit_.AddAll();
}

void CoverSurface::Show(const Rect& area, int blocks) {
    area_ = area;
    blocks_ = std::max(1, blocks);
    if (!configured_) return;
    // The configured size again, laid out for the new part.
    int width = width_;
    int height = height_;
    width_ = height_ = 0;
    Configure(width, height);
}

// Clips to this output's part and shifts to its corner, still in screen pixels; scale_ comes in
// only when copying and reporting damage.
void CoverSurface::Damage(const Rect& area) {
    if (area_.Empty()) return;
    Rect local = area.Intersect(area_).Offset(-area_.left, -area_.top);
    if (local.Empty()) return;
    sinceCommit_.AddRect(local);
    for (Buffer& buffer : buffers_) buffer.stale.AddRect(local);
}

void CoverSurface::Damage(const std::vector<DamagePoint>& points) {
    if (area_.Empty()) return;
    local_.resize(points.size());
    std::size_t kept = 0;
    for (const DamagePoint& p : points) {
        // Each point is written to the next slot, but the slot is kept only if the point lies
        // inside the part, so an outside point is overwritten by the one after it. kept never
        // passes the number of points read, so the write stays in range.
        local_[kept] = {p.x - area_.left, p.y - area_.top};
        kept += area_.Contains(p.x, p.y) ? 1 : 0;
    }
    if (kept == 0) return;
    local_.resize(kept);
    sinceCommit_.AddPoints(local_);
    for (Buffer& buffer : buffers_) buffer.stale.AddPoints(local_);
}

// Brings one buffer level with the screen by copying only its stale places, then clears them. A
// buffer that sat out a commit still holds the changes it missed in its own set.
void CoverSurface::CopyInto(Buffer& buffer, const SharedScreen& screen) {
    if (area_.Empty() || buffer.stale.Empty()) {
        buffer.stale.Clear();
        return;
    }
    // What of the buffer the picture covers; the rest stays black as new memory is.
    Rect picture = Rect{0, 0, area_.Width(), area_.Height()}.Intersect({0, 0, bufferWidth_, bufferHeight_});
    // The screen's bounds seen from the part's corner, so that no row or column outside the shared
    // screen is read: a screen 1920 wide and a part starting at 1280 leave columns 0 to 639.
    Rect onScreen = Rect{0, 0, screen.Width(), screen.Height()}.Offset(-area_.left, -area_.top);
    picture = picture.Intersect(onScreen);
    int n = scale_;
    auto copyRect = [&](const Rect& wanted) {
        Rect r = wanted.Intersect(picture);
        if (r.Empty()) return;
        std::size_t bytes = static_cast<std::size_t>(r.Width()) * 4;
        for (int y = r.top; y < r.bottom; ++y) {
            const uint32_t* from = screen.Row(y + area_.top) + area_.left;
            if (n == 1) {
                std::memcpy(buffer.shm->Row(y) + r.left, from + r.left, bytes);
                continue;
            }
            // Widens the row once, then copies the result for the block's other rows. With n = 2,
            // the pixel at x = 5, y = 3 fills columns 10 and 11 of row 6, and row 7 is a copy of
            // row 6.
            uint32_t* to = buffer.shm->Row(y * n);
            for (int x = r.left; x < r.right; ++x) std::fill_n(to + x * n, n, from[x]);
            for (int dy = 1; dy < n; ++dy) {
                std::memcpy(buffer.shm->Row(y * n + dy) + r.left * n, to + r.left * n, bytes * n);
            }
        }
    };
    if (buffer.stale.All()) {
        copyRect(picture);
    } else {
        for (const Rect& r : buffer.stale.Rects()) copyRect(r);
        for (const Point& p : buffer.stale.Points()) {
            // Unscaled single pixels skip the rectangle work; copyRect does its own clipping for
            // the others.
            if (n == 1 && picture.Contains(p.x, p.y)) {
                buffer.shm->Row(p.y)[p.x] = screen.Row(p.y + area_.top)[p.x + area_.left];
            } else {
                copyRect({p.x, p.y, p.x + 1, p.y + 1});
            }
        }
    }
    buffer.stale.Clear();
}

void CoverSurface::DropPlaneBuffers() {
    for (int plane = 0; plane < SharedScreen::kPlanes; ++plane) {
        std::unique_ptr<WaylandShmBuffer>& buffer = planeBuffers_[plane];
        if (buffer && buffer->Busy()) planes_.retired.emplace_back(plane, std::move(buffer));
        buffer.reset();
    }
    attached_ = -1;
}

bool CoverSurface::Direct(const SharedScreen& screen) const {
    return planes_.pool != nullptr && !area_.Empty() && scale_ == 1 && viewport_ == nullptr &&
           bufferWidth_ == area_.Width() && bufferHeight_ == area_.Height() &&
           area_.Intersect({0, 0, screen.Width(), screen.Height()}) == area_;
}

bool CoverSurface::Present(const SharedScreen& screen, std::string& error) {
    if (!configured_ || closed_) return true;
    int plane = screen.Shown();
    bool direct = Direct(screen);
    // A plane shown here is the module's again only once the newer one replaces it, though nothing changed here.
    if (sinceCommit_.Empty() && !(direct && attached_ >= 0 && attached_ != plane)) return true;
    if (direct) {
        buffers_.clear();
        std::unique_ptr<WaylandShmBuffer>& buffer = planeBuffers_[plane];
        if (!buffer) {
            std::size_t offset = screen.PlaneOffset(plane) +
                                 (static_cast<std::size_t>(area_.top) * static_cast<std::size_t>(screen.Width()) +
                                  static_cast<std::size_t>(area_.left)) * 4;
            buffer = WaylandShmBuffer::InPool(planes_.pool, static_cast<int32_t>(offset), area_.Width(), area_.Height(),
                                              screen.Width() * 4, ShmFormat(screen));
        }
        Commit(*buffer);
        attached_ = plane;
        return true;
    }
    Buffer* free = nullptr;
    for (Buffer& buffer : buffers_) {
        if (!buffer.shm->Busy()) {
            free = &buffer;
            break;
        }
    }
    if (free == nullptr) {
        // Both held by the compositor: the changes wait for a release.
        if (buffers_.size() >= 2) return true;
        Buffer made;
        made.shm = WaylandShmBuffer::Make(connection_.Globals().shm, bufferWidth_ * scale_, bufferHeight_ * scale_,
                                          ShmFormat(screen), 0, error);
        if (!made.shm) return false;
        made.stale.SetBounds({0, 0, bufferWidth_, bufferHeight_});
        made.stale.AddAll();
        buffers_.push_back(std::move(made));
        free = &buffers_.back();
    }
    CopyInto(*free, screen);
    Commit(*free->shm);
    attached_ = -1;
    return true;
}

void CoverSurface::Commit(WaylandShmBuffer& buffer) {
    wl_surface_attach(surface_, buffer.Buffer(), 0, 0);
    // A buffer swapped for an equal one still names a pixel: a compositor that draws nothing may keep the old one.
    if (sinceCommit_.Empty()) sinceCommit_.AddRect({0, 0, 1, 1});
    // Before version 4 only surface coordinates, which are the buffer's where nothing scales.
    bool inBuffer = wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    for (const Rect& r : sinceCommit_.Merged()) {
        if (inBuffer) wl_surface_damage_buffer(surface_, r.left * scale_, r.top * scale_, r.Width() * scale_, r.Height() * scale_);
        else wl_surface_damage(surface_, r.left, r.top, r.Width(), r.Height());
    }
    if (!shown_ && frame_ == nullptr) {
        frame_ = wl_surface_frame(surface_);
        wl_callback_add_listener(frame_, &kFrameListener, this);
    }
    wl_surface_commit(surface_);
    buffer.MarkBusy();
    sinceCommit_.Clear();
}

}  // namespace platform
