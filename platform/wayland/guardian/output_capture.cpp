// The copies of the outputs, by either protocol: started together, waited for, and placed.
#include "platform/wayland/guardian/output_capture.h"

#include <poll.h>
#include <wayland-client.h>

#include <memory>
#include <vector>

#include "platform/graphics/block_scale.h"
#include "platform/graphics/pixel_order.h"
#include "platform/guardian/guarded_child.h"
#include "platform/wayland/guardian/output_copy.h"

namespace platform {

namespace {

// One limit for the whole capture, not one for each output: CaptureOutputs sets a single deadline
// that all the frames share.
constexpr int64_t kCapturePatienceMs = 3000;
// DRM's four-character codes of the byte orders with red and blue the other way round.
constexpr uint32_t kXbgr8888 = 0x34324258;
constexpr uint32_t kAbgr8888 = 0x34324241;

}  // namespace

bool UsableCopyFormat(uint32_t format) {
    return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == kXbgr8888 ||
           format == kAbgr8888;
}

bool RedBlueSwapped(uint32_t format) { return format == kXbgr8888 || format == kAbgr8888; }

bool OutputCopy::MakeBuffer() {
    std::string error;
    buffer = WaylandShmBuffer::Make(connection->Globals().shm, width, height, format, stride, error);
    if (!buffer) done = true;
    return buffer != nullptr;
}

bool Offers(const WaylandGlobals& globals, CopyProtocol protocol) {
    if (protocol == CopyProtocol::ImageCopy) return globals.imageCopy != nullptr && globals.outputSources != nullptr;
    return globals.screencopy != nullptr;
}

void PlaceCopy(const uint8_t* pixels, int width, int height, int stride, bool flipped, bool swapRedBlue,
               const Rect& area, SharedScreen& screen) {
    Rect target = area.Intersect({0, 0, screen.Width(), screen.Height()});
    if (target.Empty() || width <= 0 || height <= 0) return;
    int w = area.Width();
    int h = area.Height();
    bool swap = swapRedBlue != (screen.Order() == SharedScreen::PixelOrder::Xbgr);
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
            if (swap) value = SwapRedBlue(value);
            row[x] = value & 0xFFFFFF;
        }
    }
}

bool CaptureOutputs(WaylandConnection& connection, CopyProtocol protocol, const std::vector<OutputArea>& outputs,
                    SharedScreen& screen, std::vector<bool>& copied, std::string& error) {
    if (!Offers(connection.Globals(), protocol)) return true;
    copied.resize(outputs.size(), false);
    std::vector<std::unique_ptr<OutputCopy>> copies(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (copied[i]) continue;
        copies[i] = protocol == CopyProtocol::ImageCopy ? StartImageCopy(connection, *outputs[i].output)
                                                        : StartScreencopy(connection, *outputs[i].output);
    }
    int64_t deadline = MonotonicNowMs() + kCapturePatienceMs;
    auto waiting = [&] {
        for (const auto& c : copies) {
            if (c && !c->done) return true;
        }
        return false;
    };
    while (waiting()) {
        int64_t now = MonotonicNowMs();
        if (now >= deadline) break;  // what has not come is left as it was
        if (!connection.BeforeWait()) break;
        pollfd wait{connection.Fd(), POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(deadline - now));
        if (!connection.AfterWait(ready > 0 && (wait.revents & POLLIN) != 0)) break;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        OutputCopy* c = copies[i].get();
        if (c == nullptr || !c->copied) continue;
        PlaceCopy(c->buffer->Bytes(), c->width, c->height, c->stride, c->flipped, RedBlueSwapped(c->format),
                  outputs[i].area, screen);
        copied[i] = true;
    }
    copies.clear();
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
    const WaylandGlobals& globals = connection.Globals();
    bool imageCopy = Offers(globals, CopyProtocol::ImageCopy);
    if ((!imageCopy && !Offers(globals, CopyProtocol::Screencopy)) || points.empty()) return true;
    std::unique_ptr<SharedScreen> copy = SharedScreen::Make(screen.Width(), screen.Height(), error, screen.Order());
    std::vector<bool> copied(outputs.size(), false);
    if (!copy ||
        !CaptureOutputs(connection, imageCopy ? CopyProtocol::ImageCopy : CopyProtocol::Screencopy, outputs, *copy,
                        copied, error))
        return true;
    std::size_t same = 0;
    for (const DamagePoint& p : points) {
        if (p.x < 0 || p.y < 0 || p.x >= screen.Width() || p.y >= screen.Height()) continue;
        same += (copy->Row(p.y)[p.x] & 0xFFFFFF) == (screen.Row(p.y)[p.x] & 0xFFFFFF);
    }
    return same * 4 >= points.size();
}

}  // namespace platform
