// Screencopy frames: the buffer the compositor asks for, the copy, and its placing.
#include "platform/wayland/guardian/output_capture.h"

#include <poll.h>
#include <wayland-client.h>

#include <memory>
#include <vector>

#include "platform/graphics/block_scale.h"
#include "platform/guardian/guarded_child.h"
#include "platform/wayland/wayland_shm_buffer.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace platform {

namespace {

constexpr int64_t kCapturePatienceMs = 3000;
// DRM's four-character codes of the byte orders with red and blue the other way round.
constexpr uint32_t kXbgr8888 = 0x34324258;
constexpr uint32_t kAbgr8888 = 0x34324241;

struct Frame {
    WaylandConnection* connection = nullptr;
    Rect area;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::unique_ptr<WaylandShmBuffer> buffer;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool offered = false;  // a wl_shm buffer the copy can go into was named
    bool flipped = false;
    bool done = false;
    bool copied = false;
};

bool Usable(uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == kXbgr8888 ||
           format == kAbgr8888;
}

void Copy(Frame& f) {
    std::string error;
    f.buffer = WaylandShmBuffer::Make(f.connection->Globals().shm, f.width, f.height, f.format, f.stride, error);
    if (!f.buffer) {
        f.done = true;
        return;
    }
    zwlr_screencopy_frame_v1_copy(f.frame, f.buffer->Buffer());
}

void OnBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width, uint32_t height,
              uint32_t stride) {
    auto* f = static_cast<Frame*>(data);
    if (f->offered || !Usable(format)) return;
    f->offered = true;
    f->format = format;
    f->width = static_cast<int>(width);
    f->height = static_cast<int>(height);
    f->stride = static_cast<int>(stride);
    // Before version 3 the buffer event is all there is to wait for.
    if (zwlr_screencopy_frame_v1_get_version(frame) < 3) Copy(*f);
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
    static_cast<Frame*>(data)->flipped = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    auto* f = static_cast<Frame*>(data);
    f->done = f->copied = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->done = true; }
void OnDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    auto* f = static_cast<Frame*>(data);
    if (f->offered) Copy(*f);
    else f->done = true;  // no buffer of ours fits
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                          OnDamage, OnDmabuf, OnBufferDone};

}  // namespace

void PlaceCopy(const uint8_t* pixels, int width, int height, int stride, bool flipped, bool swapRedBlue,
               const Rect& area, SharedScreen& screen) {
    Rect target = area.Intersect({0, 0, screen.Width(), screen.Height()});
    if (target.Empty() || width <= 0 || height <= 0) return;
    int w = area.Width();
    int h = area.Height();
    auto source = [&](int y) {
        return reinterpret_cast<const uint32_t*>(pixels + static_cast<std::size_t>(flipped ? height - 1 - y : y) * stride);
    };
    // A whole-number scale: each logical pixel the average of its block (byte by byte, whatever the order).
    int n = width / w;
    bool blocks = n >= 1 && width == w * n && height == h * n;
    std::vector<uint32_t> means(blocks && n > 1 ? static_cast<std::size_t>(w) : 0);
    BlockAverager averager(static_cast<int>(means.size()), std::max(n, 1));
    for (int y = target.top; y < target.bottom; ++y) {
        uint32_t* row = screen.Row(y);
        int ly = y - area.top;
        if (!means.empty()) {
            for (int dy = 0; dy < n; ++dy) averager.AddRow(source(ly * n + dy));
            averager.Finish(means.data());
        }
        const uint32_t* line = blocks && n == 1 ? source(ly) : nullptr;
        const uint32_t* nearest = blocks ? nullptr : source(static_cast<int>(static_cast<int64_t>(ly) * height / h));
        for (int x = target.left; x < target.right; ++x) {
            int lx = x - area.left;
            uint32_t value = line != nullptr      ? line[lx]
                             : nearest != nullptr ? nearest[static_cast<int64_t>(lx) * width / w]
                                                  : means[static_cast<std::size_t>(lx)];
            if (swapRedBlue) value = (value & 0xFF00) | (value >> 16 & 0xFF) | (value & 0xFF) << 16;
            row[x] = value & 0xFFFFFF;
        }
    }
}

bool CaptureOutputs(WaylandConnection& connection, const std::vector<OutputArea>& outputs, SharedScreen& screen,
                    std::string& error) {
    zwlr_screencopy_manager_v1* manager = connection.Globals().screencopy;
    if (manager == nullptr) return true;
    std::vector<std::unique_ptr<Frame>> frames;
    for (const OutputArea& output : outputs) {
        auto f = std::make_unique<Frame>();
        f->connection = &connection;
        f->area = output.area;
        f->frame = zwlr_screencopy_manager_v1_capture_output(manager, 0, output.output->Output());
        zwlr_screencopy_frame_v1_add_listener(f->frame, &kFrameListener, f.get());
        frames.push_back(std::move(f));
    }
    int64_t deadline = MonotonicNowMs() + kCapturePatienceMs;
    auto waiting = [&] {
        for (const auto& f : frames) {
            if (!f->done) return true;
        }
        return false;
    };
    while (waiting()) {
        int64_t now = MonotonicNowMs();
        if (now >= deadline) break;  // what has not come stays black
        if (!connection.BeforeWait()) break;
        pollfd wait{connection.Fd(), POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(deadline - now));
        if (!connection.AfterWait(ready > 0 && (wait.revents & POLLIN) != 0)) break;
    }
    for (const auto& f : frames) {
        if (f->copied) {
            bool swap = f->format == kXbgr8888 || f->format == kAbgr8888;
            PlaceCopy(f->buffer->Bytes(), f->width, f->height, f->stride, f->flipped, swap, f->area, screen);
        }
        zwlr_screencopy_frame_v1_destroy(f->frame);
    }
    std::string failure = connection.Failure();
    if (!failure.empty()) {
        error = "the Wayland display failed while the screen was copied: " + failure;
        return false;
    }
    return true;
}

bool OutputsShowScreen(WaylandConnection& connection, const std::vector<OutputArea>& outputs,
                       const SharedScreen& screen, const std::vector<DamagePoint>& points) {
    std::string error;
    if (connection.Globals().screencopy == nullptr || points.empty()) return true;
    std::unique_ptr<SharedScreen> copy = SharedScreen::Make(screen.Width(), screen.Height(), error);
    if (!copy || !CaptureOutputs(connection, outputs, *copy, error)) return true;
    std::size_t same = 0;
    for (const DamagePoint& p : points) {
        if (p.x < 0 || p.y < 0 || p.x >= screen.Width() || p.y >= screen.Height()) continue;
        same += (copy->Row(p.y)[p.x] & 0xFFFFFF) == (screen.Row(p.y)[p.x] & 0xFFFFFF);
    }
    return same * 4 >= points.size();
}

}  // namespace platform
