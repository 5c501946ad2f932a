// An output's copy through ext-image-copy-capture-v1: a capture source of the output, a session that
// tells the buffer it wants, one frame copied into it, ready or failed.
#include <wayland-client.h>

#include "ext-image-capture-source-v1-client.h"
#include "ext-image-copy-capture-v1-client.h"
#include "platform/wayland/guardian/output_copy.h"

namespace platform {

namespace {

struct ImageCopy : OutputCopy {
    ext_image_capture_source_v1* source = nullptr;
    ext_image_copy_capture_session_v1* session = nullptr;
    ext_image_copy_capture_frame_v1* frame = nullptr;
    bool formatFound = false;
    bool xrgbFound = false;

    ~ImageCopy() override {
        if (frame != nullptr) ext_image_copy_capture_frame_v1_destroy(frame);
        if (session != nullptr) ext_image_copy_capture_session_v1_destroy(session);
        if (source != nullptr) ext_image_capture_source_v1_destroy(source);
    }
    void Capture();
};

ImageCopy& Of(void* data) { return *static_cast<ImageCopy*>(data); }

void OnTransform(void* data, ext_image_copy_capture_frame_v1*, uint32_t transform) {
    // Upside down is the one turn a copy of an unturned output is known to come in.
    Of(data).flipped = transform == WL_OUTPUT_TRANSFORM_FLIPPED_180;
}
void OnDamage(void*, ext_image_copy_capture_frame_v1*, int32_t, int32_t, int32_t, int32_t) {}
void OnPresentationTime(void*, ext_image_copy_capture_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void OnReady(void* data, ext_image_copy_capture_frame_v1*) { Of(data).done = Of(data).copied = true; }
void OnFailed(void* data, ext_image_copy_capture_frame_v1*, uint32_t) { Of(data).done = true; }

const ext_image_copy_capture_frame_v1_listener kFrameListener = {OnTransform, OnDamage, OnPresentationTime, OnReady,
                                                                 OnFailed};

void ImageCopy::Capture() {
    stride = width * 4;
    if (!MakeBuffer()) return;
    frame = ext_image_copy_capture_session_v1_create_frame(session);
    ext_image_copy_capture_frame_v1_add_listener(frame, &kFrameListener, this);
    ext_image_copy_capture_frame_v1_attach_buffer(frame, buffer->Buffer());
    ext_image_copy_capture_frame_v1_damage_buffer(frame, 0, 0, width, height);
    ext_image_copy_capture_frame_v1_capture(frame);
}

void OnBufferSize(void* data, ext_image_copy_capture_session_v1*, uint32_t width, uint32_t height) {
    Of(data).width = static_cast<int>(width);
    Of(data).height = static_cast<int>(height);
}
void OnShmFormat(void* data, ext_image_copy_capture_session_v1*, uint32_t format) {
    ImageCopy& c = Of(data);
    // XRGB where offered; either order is placed in the shared screen's.
    if (!UsableCopyFormat(format) || c.xrgbFound) return;
    c.format = format;
    c.formatFound = true;
    c.xrgbFound = format == WL_SHM_FORMAT_XRGB8888;
}
void OnDmabufDevice(void*, ext_image_copy_capture_session_v1*, wl_array*) {}
void OnDmabufFormat(void*, ext_image_copy_capture_session_v1*, uint32_t, wl_array*) {}
void OnDone(void* data, ext_image_copy_capture_session_v1*) {
    ImageCopy& c = Of(data);
    if (c.frame != nullptr || c.done) return;  // constraints told again while the copy is on its way
    if (!c.formatFound || c.width <= 0 || c.height <= 0) {
        c.done = true;  // no buffer of ours fits
        return;
    }
    c.Capture();
}
void OnStopped(void* data, ext_image_copy_capture_session_v1*) { Of(data).done = true; }

const ext_image_copy_capture_session_v1_listener kSessionListener = {OnBufferSize,   OnShmFormat, OnDmabufDevice,
                                                                     OnDmabufFormat, OnDone,      OnStopped};

}  // namespace

std::unique_ptr<OutputCopy> StartImageCopy(WaylandConnection& connection, WaylandOutput& output) {
    const WaylandGlobals& g = connection.Globals();
    auto c = std::make_unique<ImageCopy>();
    c->connection = &connection;
    c->source = ext_output_image_capture_source_manager_v1_create_source(g.outputSources, output.Output());
    c->session = ext_image_copy_capture_manager_v1_create_session(g.imageCopy, c->source, 0);
    ext_image_copy_capture_session_v1_add_listener(c->session, &kSessionListener, c.get());
    return c;
}

}  // namespace platform
