// An output's copy through wlr-screencopy: the buffer events, the copy, ready or failed.
#include <wayland-client.h>

#include "platform/wayland/guardian/output_copy.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace platform {

namespace {

struct ScreencopyCopy : OutputCopy {
    zwlr_screencopy_frame_v1* frame = nullptr;
    bool offered = false;  // a wl_shm buffer the copy can go into was named

    ~ScreencopyCopy() override {
        if (frame != nullptr) zwlr_screencopy_frame_v1_destroy(frame);
    }
    void Copy() {
        if (MakeBuffer()) zwlr_screencopy_frame_v1_copy(frame, buffer->Buffer());
    }
};

ScreencopyCopy& Of(void* data) { return *static_cast<ScreencopyCopy*>(data); }

void OnBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width, uint32_t height,
              uint32_t stride) {
    ScreencopyCopy& c = Of(data);
    if (c.offered || !UsableCopyFormat(format)) return;
    c.offered = true;
    c.format = format;
    c.width = static_cast<int>(width);
    c.height = static_cast<int>(height);
    c.stride = static_cast<int>(stride);
    // Before version 3 the buffer event is all there is to wait for.
    if (zwlr_screencopy_frame_v1_get_version(frame) < 3) c.Copy();
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    Of(data).flipped = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    Of(data).done = Of(data).copied = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) { Of(data).done = true; }
void OnDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    ScreencopyCopy& c = Of(data);
    if (c.offered) c.Copy();
    else c.done = true;  // no buffer of ours fits
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                          OnDamage, OnDmabuf, OnBufferDone};

}  // namespace

std::unique_ptr<OutputCopy> StartScreencopy(WaylandConnection& connection, WaylandOutput& output) {
    auto c = std::make_unique<ScreencopyCopy>();
    c->connection = &connection;
    c->frame = zwlr_screencopy_manager_v1_capture_output(connection.Globals().screencopy, 0, output.Output());
    zwlr_screencopy_frame_v1_add_listener(c->frame, &kFrameListener, c.get());
    return c;
}

}  // namespace platform
