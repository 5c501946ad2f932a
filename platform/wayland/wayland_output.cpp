// The output's properties as wl_output and xdg-output tell them, kept until each done.
#include "platform/wayland/wayland_output.h"

#include <wayland-client.h>

#include "xdg-output-unstable-v1-client.h"

namespace platform {

// Gathers what the compositor tells about one output over two event streams, wl_output and the
// optional xdg-output, and derives its logical rectangle and readiness from them. The callbacks
// write each property straight into the WaylandOutput passed as their data, and the done of either
// stream runs Done, which decides whether ready_ can be set. The constructor starts the first
// stream; WatchLogical adds the second and takes ready_ back until a later done. Logical prefers
// the rectangle xdg-output gave and otherwise works one out from geometry, mode and scale.
struct WaylandOutput::Listener {
    static void Geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t transform) {
        auto* self = static_cast<WaylandOutput*>(data);
        self->geometryX_ = x;
        self->geometryY_ = y;
        self->transform_ = transform;
    }
    static void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        auto* self = static_cast<WaylandOutput*>(data);
        // An output may list modes it is not using; only the current one sets the size.
        if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
        self->modeWidth_ = width;
        self->modeHeight_ = height;
    }
    static void OutputDone(void* data, wl_output*) {
        auto* self = static_cast<WaylandOutput*>(data);
        self->outputDone_ = true;
        self->Done();
    }
    static void Scale(void* data, wl_output*, int32_t factor) {
        // Logical divides by the scale, so it is kept at 1 or more.
        static_cast<WaylandOutput*>(data)->scale_ = factor > 0 ? factor : 1;
    }
    static void Name(void* data, wl_output*, const char* name) { static_cast<WaylandOutput*>(data)->name_ = name; }
    static void Description(void*, wl_output*, const char*) {}

    // Position and size come as separate events, so each keeps what the other has set: a 1920x1080
    // rectangle at 0,0 moved to 1920,0 becomes {1920, 0, 3840, 1080}.
    static void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
        auto* self = static_cast<WaylandOutput*>(data);
        self->logical_ = {x, y, x + self->logical_.Width(), y + self->logical_.Height()};
        self->logicalKnown_ = true;
    }
    static void LogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
        auto* self = static_cast<WaylandOutput*>(data);
        self->logical_.right = self->logical_.left + width;
        self->logical_.bottom = self->logical_.top + height;
        self->logicalKnown_ = true;
    }
    static void XdgDone(void* data, zxdg_output_v1*) {
        auto* self = static_cast<WaylandOutput*>(data);
        self->xdgDone_ = true;
        self->Done();
    }
    static void XdgName(void* data, zxdg_output_v1*, const char* name) {
        auto* self = static_cast<WaylandOutput*>(data);
        // The name from wl_output wins: this one only fills an empty name, while Name overwrites.
        if (self->name_.empty()) self->name_ = name;
    }
    static void XdgDescription(void*, zxdg_output_v1*, const char*) {}
};

namespace {

// The slots are filled by position and must follow the protocol's event order.
const wl_output_listener kOutputListener = {
    WaylandOutput::Listener::Geometry, WaylandOutput::Listener::Mode,  WaylandOutput::Listener::OutputDone,
    WaylandOutput::Listener::Scale,    WaylandOutput::Listener::Name, WaylandOutput::Listener::Description,
};

const zxdg_output_v1_listener kXdgOutputListener = {
    WaylandOutput::Listener::LogicalPosition, WaylandOutput::Listener::LogicalSize,
    WaylandOutput::Listener::XdgDone,         WaylandOutput::Listener::XdgName,
    WaylandOutput::Listener::XdgDescription,
};

}  // namespace

WaylandOutput::WaylandOutput(wl_output* output, uint32_t globalName) : output_(output), globalName_(globalName) {
    wl_output_add_listener(output_, &kOutputListener, this);
}

// The xdg-output goes before the wl_output it was made from. The release request tells the
// compositor; outputs bound at an older version lack it, and only the client's proxy is destroyed.
WaylandOutput::~WaylandOutput() {
    if (xdgOutput_ != nullptr) zxdg_output_v1_destroy(xdgOutput_);
    if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output_);
    } else {
        wl_output_destroy(output_);
    }
}

void WaylandOutput::WatchLogical(zxdg_output_manager_v1* manager) {
    if (manager == nullptr || xdgOutput_ != nullptr) return;
    xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(manager, output_);
    zxdg_output_v1_add_listener(xdgOutput_, &kXdgOutputListener, this);
    // The output may have been ready on wl_output alone; it now waits for the xdg-output's
    // rectangle too.
    ready_ = false;
}

void WaylandOutput::Done() {
    if (!outputDone_) return;
    // Before version 3 xdg-output ends its own batch of properties with a done of its own.
    if (xdgOutput_ != nullptr && zxdg_output_v1_get_version(xdgOutput_) < 3 && !xdgDone_) return;
    // outputDone_ may still be set from before WatchLogical, so a done alone does not prove that
    // the rectangle has come.
    if (xdgOutput_ != nullptr && !logicalKnown_) return;
    ready_ = true;
}

// Only quarter turns swap the sides; a half turn or a plain flip keeps width and height.
bool WaylandOutput::Turned() const {
    return transform_ == WL_OUTPUT_TRANSFORM_90 || transform_ == WL_OUTPUT_TRANSFORM_270 ||
           transform_ == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform_ == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

Rect WaylandOutput::Logical() const {
    if (logicalKnown_) return logical_;
    // The mode is in the output's own pixels, before its turn and its scale.
    int width = PhysicalWidth() / scale_;
    // A 3840x2160 mode turned by 90 degrees at scale 2 measures 2160x3840 along the logical sides
    // and so gives 1080x1920.
    int height = PhysicalHeight() / scale_;
    return {geometryX_, geometryY_, geometryX_ + width, geometryY_ + height};
}

}  // namespace platform
