// Toplevels: made, configured and acknowledged, sized to the platform's window, and painted from
// the platform's surface into whichever buffer the compositor has released.
#include "platform/wayland/wayland_toplevel.h"

#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/text_util.h"
#include "platform/graphics/block_scale.h"
#include "platform/graphics/pixel_order.h"
#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace platform {

namespace {

// The platform's colours are 0x00BBGGRR; wl_shm's XRGB8888 is 0x00RRGGBB.
inline uint32_t Xrgb(ColorRef color) { return SwapRedBlue(color); }

// Each pixel as a scale x scale block (nearest neighbour), so the compositor need not enlarge it.
void CopyArea(const Surface& from, const WaylandShmBuffer& to, const Rect& area, int scale) {
    Rect clipped = area.Intersect(from.Bounds()).Intersect({0, 0, to.Width() / scale, to.Height() / scale});
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        const ColorRef* source = from.Row(y);
        uint32_t* target = to.Row(y * scale);
        for (int x = clipped.left; x < clipped.right; ++x) std::fill_n(target + x * scale, scale, Xrgb(source[x]));
        int count = clipped.Width() * scale;
        for (int dy = 1; dy < scale; ++dy) {
            std::copy_n(target + clipped.left * scale, count, to.Row(y * scale + dy) + clipped.left * scale);
        }
    }
}

// At a fractional density each buffer pixel takes the window pixel under its centre: sharp, some pixels a
// buffer pixel wider than others.
void CopyAreaFractional(const Surface& from, const WaylandShmBuffer& to, const Rect& bufferArea, int density) {
    Rect clipped = bufferArea.Intersect({0, 0, to.Width(), to.Height()});
    auto source = [density](int at, int side) { return std::min(side - 1, (2 * at + 1) * 120 / (2 * density)); };
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        const ColorRef* row = from.Row(source(y, from.Height()));
        uint32_t* target = to.Row(y);
        for (int x = clipped.left; x < clipped.right; ++x) target[x] = Xrgb(row[source(x, from.Width())]);
    }
}

}  // namespace

struct WaylandToplevel::Listener {
    static void SurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
        static_cast<WaylandToplevel*>(data)->Configured(serial);
    }
    // The platform's dialogs keep their size, so the size the compositor suggests is passed over.
    static void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
    static void Close(void* data, xdg_toplevel*) {
        auto* self = static_cast<WaylandToplevel*>(data);
        if (self->onClose_) self->onClose_();
    }
    static void ConfigureBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
    static void WmCapabilities(void*, xdg_toplevel*, wl_array*) {}
    static void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t) {}
    static void Enter(void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandToplevel*>(data);
        self->outputs_.push_back(output);
        self->Rescale();
    }
    static void Leave(void* data, wl_surface*, wl_output* output) {
        auto* self = static_cast<WaylandToplevel*>(data);
        std::erase(self->outputs_, output);
        self->Rescale();
    }
    static void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
        auto* self = static_cast<WaylandToplevel*>(data);
        self->preferred_ = static_cast<int>(scale);
        self->Rescale();
    }
};

namespace {

const xdg_surface_listener kSurfaceListener = {WaylandToplevel::Listener::SurfaceConfigure};
// Version 2 at most is bound; later events are listed so a newer binding cannot reach a null slot.
const xdg_toplevel_listener kToplevelListener = {
    WaylandToplevel::Listener::ToplevelConfigure, WaylandToplevel::Listener::Close,
    WaylandToplevel::Listener::ConfigureBounds, WaylandToplevel::Listener::WmCapabilities};
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {WaylandToplevel::Listener::DecorationConfigure};
const wl_surface_listener kWlSurfaceListener = {WaylandToplevel::Listener::Enter, WaylandToplevel::Listener::Leave};
const wp_fractional_scale_v1_listener kFractionalListener = {WaylandToplevel::Listener::PreferredScale};

}  // namespace

WaylandToplevel::WaylandToplevel(const WaylandConnection& connection, HWND window, const TopLevelInfo& info,
                                 const Surface& pixels, xdg_toplevel* parent, int forcedScale,
                                 std::function<void()> onClose)
    : connection_(connection), globals_(connection.Globals()), window_(window), info_(info), pixels_(&pixels),
      onClose_(std::move(onClose)), forcedScale_(forcedScale) {
    const WaylandGlobals& globals = globals_;
    surface_ = wl_compositor_create_surface(globals.compositor);
    wl_surface_add_listener(surface_, &kWlSurfaceListener, this);
    if (forcedScale_ == 0 && globals.fractionalScale != nullptr) {
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(globals.fractionalScale, surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &kFractionalListener, this);
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(globals.wmBase, surface_);
    xdg_surface_add_listener(xdgSurface_, &kSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_app_id(toplevel_, "quorls");
    xdg_toplevel_set_title(toplevel_, Utf8FromLatin1(info.title).c_str());
    if (parent != nullptr) xdg_toplevel_set_parent(toplevel_, parent);
    // The period frame is the window's own: a compositor that would add its own is asked not to.
    if (globals.decorations != nullptr) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorations, toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }
    SetSize();
    Rescale();
    // The first commit carries no buffer: it asks for the configure that allows one.
    wl_surface_commit(surface_);
    pending_.SetBounds(pixels.Bounds());
    pending_.AddAll();
}

WaylandToplevel::~WaylandToplevel() {
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
    if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
}

// A fixed size tells a tiling compositor the window is a dialog to float, not a tile to stretch.
void WaylandToplevel::SetSize() {
    int width = std::max(1, info_.rect.Width() * scale_ / bufferScale_);
    int height = std::max(1, info_.rect.Height() * scale_ / bufferScale_);
    xdg_toplevel_set_min_size(toplevel_, width, height);
    xdg_toplevel_set_max_size(toplevel_, width, height);
    xdg_surface_set_window_geometry(xdgSurface_, 0, 0, width, height);
    if (viewport_ != nullptr) wp_viewport_set_destination(viewport_, width, height);
}

int WaylandToplevel::BufferSide(int pixels) const {
    return Fractional() ? (pixels * density_ + 60) / 120 : pixels * scale_;
}

Rect WaylandToplevel::BufferArea(const Rect& area) const {
    if (!Fractional()) return {area.left * scale_, area.top * scale_, area.right * scale_, area.bottom * scale_};
    // Every buffer pixel whose centre falls in the area, and one more each side for the rounding.
    auto down = [this](int at) { return std::max(0, at * density_ / 120 - 1); };
    auto up = [this](int at) { return (at * density_ + 119) / 120 + 1; };
    return {down(area.left), down(area.top), up(area.right), up(area.bottom)};
}

void WaylandToplevel::SetTitle(const std::string& title) {
    info_.title = title;
    xdg_toplevel_set_title(toplevel_, Utf8FromLatin1(title).c_str());
}

void WaylandToplevel::Move(const Rect& rect) {
    bool resized = rect.Width() != info_.rect.Width() || rect.Height() != info_.rect.Height();
    info_.rect = rect;
    if (!resized) return;
    // The platform has replaced the surface: buffers of the old size go, the next Present sends all.
    pixels_ = nullptr;
    DropBuffers();
    SetSize();
    Rescale();  // a forced scale's buffer scale depends on the size
}

void WaylandToplevel::DropBuffers() {
    for (Slot& slot : slots_) slot = Slot{};
    pending_.SetBounds({0, 0, info_.rect.Width(), info_.rect.Height()});
    pending_.AddAll();
}

void WaylandToplevel::Rescale() {
    int output = 0;  // the densest output's whole-number scale
    for (wl_output* on : outputs_) {
        if (const WaylandOutput* known = connection_.FindOutput(on)) output = std::max(output, known->Scale());
    }
    int scale = forcedScale_;
    int bufferScale = 0;
    if (scale > 0) {
        // Blocks of N physical pixels: shown at the output's own scale, so the compositor neither enlarges
        // nor shrinks them. Before the window is on an output, the densest one's is a guess.
        if (output == 0) {
            for (const WaylandOutput* known : connection_.Outputs()) output = std::max(output, known->Scale());
        }
        bufferScale = std::clamp(output, 1, kLargestScale);
        // A buffer's sides must be whole multiples of its scale: else the largest that divides them, the
        // blocks then enlarged by the compositor.
        while (bufferScale > 1 && ((info_.rect.Width() * scale) % bufferScale != 0 ||
                                   (info_.rect.Height() * scale) % bufferScale != 0)) {
            --bufferScale;
        }
    } else {
        scale = preferred_ > 0 ? static_cast<int>(std::lround(preferred_ / 120.0)) : output;
        scale = std::clamp(scale, 1, kLargestScale);
        bufferScale = scale;
    }
    // A fractional scale the compositor prefers: a buffer of the output's own pixels through a viewport, which the
    // compositor shows as it is, rather than one of the rounded scale it would smooth down or up.
    bool fractional = forcedScale_ == 0 && preferred_ % 120 != 0 && globals_.viewporter != nullptr &&
                      preferred_ > 120 && preferred_ <= 120 * kLargestScale;
    int density = fractional ? preferred_ : scale * 120;
    if (scale == scale_ && density == density_ && bufferScale == bufferScale_) return;
    scale_ = scale;
    density_ = density;
    bufferScale_ = bufferScale;
    // Buffers at the new density, drawn whole; the scale goes with the next buffer's commit.
    DropBuffers();
    if (fractional && viewport_ == nullptr) viewport_ = wp_viewporter_get_viewport(globals_.viewporter, surface_);
    if (!fractional && viewport_ != nullptr) {
        wp_viewport_destroy(viewport_);
        viewport_ = nullptr;
    }
    wl_surface_set_buffer_scale(surface_, fractional ? 1 : bufferScale_);
    SetSize();
    Flush();
}

void WaylandToplevel::Present(const Surface& pixels) {
    pixels_ = &pixels;
    if (pending_.Bounds() != pixels.Bounds()) {
        pending_.SetBounds(pixels.Bounds());
        pending_.AddAll();
    }
    pending_.AddRect(pixels.ChangedArea());
    for (ChangedPoint p : pixels.ChangedPoints()) pending_.AddPoint(p.x, p.y);
    Flush();
}

void WaylandToplevel::Configured(uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface_, serial);
    configured_ = true;
    Flush();
}

WaylandToplevel::Slot* WaylandToplevel::FreeSlot() {
    for (Slot& slot : slots_) {
        if (slot.buffer && !slot.buffer->Busy()) return &slot;
    }
    for (Slot& slot : slots_) {
        if (slot.buffer) continue;
        std::string error;
        slot.buffer = WaylandShmBuffer::Make(globals_.shm, BufferSide(pixels_->Width()), BufferSide(pixels_->Height()),
                                             WL_SHM_FORMAT_XRGB8888, 0, error);
        if (!slot.buffer) {
            if (!failed_) std::fprintf(stderr, "quorls: %s\n", error.c_str());
            failed_ = true;
            return nullptr;
        }
        slot.stale.SetBounds(pixels_->Bounds());
        slot.stale.AddAll();
        return &slot;
    }
    return nullptr;  // both are on the screen or being read: the release brings the next chance
}

bool WaylandToplevel::CanFlush() const {
    if (!configured_ || pending_.Empty() || pixels_ == nullptr || failed_) return false;
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.buffer || !s.buffer->Busy(); });
}

void WaylandToplevel::Flush() {
    if (!configured_ || pending_.Empty() || pixels_ == nullptr) return;
    Slot* slot = FreeSlot();
    if (slot == nullptr) return;
    for (Slot& other : slots_) {
        if (&other != slot) other.stale.Add(pending_);
    }
    slot->stale.Add(pending_);
    for (const Rect& area : slot->stale.Merged()) {
        if (Fractional()) CopyAreaFractional(*pixels_, *slot->buffer, BufferArea(area), density_);
        else CopyArea(*pixels_, *slot->buffer, area, scale_);
    }
    slot->stale.Clear();
    wl_surface_attach(surface_, slot->buffer->Buffer(), 0, 0);
    for (const Rect& area : pending_.Merged()) {
        Rect damaged = BufferArea(area);
        wl_surface_damage_buffer(surface_, damaged.left, damaged.top, damaged.Width(), damaged.Height());
    }
    slot->buffer->MarkBusy();
    wl_surface_commit(surface_);
    pending_.Clear();
}

}  // namespace platform
