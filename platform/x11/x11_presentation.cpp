// The X11 backend's presentation: exposed areas and changed pixels of the
// platform's surfaces sent to their X windows.
#include "platform/x11/x11_backend_impl.h"

namespace platform {

Rect X11Backend::Impl::VisiblePart(const X11Window& w, const Surface& surface) const {
    return Rect{w.crop.x, w.crop.y, w.crop.x + w.width, w.crop.y + w.height}.Intersect(surface.Bounds());
}

void X11Backend::Impl::Paint(X11Window& w, const Rect& area) {
    if (w.surface == nullptr) {
        w.pendingPaint = w.pendingPaint.Union(area);
        return;
    }
    Rect visible = area.Intersect(VisiblePart(w, *w.surface));
    if (visible.Empty()) return;
    transfer->Put(w.xid, gc, pixels, *w.surface, visible, {-w.crop.x, -w.crop.y});
}

// Single pixels go as one point request per colour: a tick's black trail is one request.
void X11Backend::Impl::DrawChangedPixels(X11Window& w, const Surface& surface, const Rect& alreadySent) {
    const std::vector<uint32_t>& changed = surface.ChangedPixels();
    if (changed.empty()) return;
    Rect visible = VisiblePart(w, surface);
    const ColorRef* all = surface.Pixels().data();
    auto width = static_cast<uint32_t>(surface.Width());
    // Row = index / width by one multiplication, exact while width * width * height < 2^40.
    uint64_t reciprocal = (uint64_t{1} << 40) / width + 1;
    bool multiply = uint64_t{width} * width * static_cast<uint64_t>(surface.Height()) < (uint64_t{1} << 40);
    for (ColorPoints& bucket : buckets) bucket.points.clear();
    bucketOf.clear();
    std::size_t used = 0;
    std::size_t last = 0;
    for (uint32_t index : changed) {
        auto row = multiply ? static_cast<uint32_t>((index * reciprocal) >> 40) : index / width;
        int x = static_cast<int>(index - row * width);
        int y = static_cast<int>(row);
        if (!visible.Contains(x, y) || alreadySent.Contains(x, y)) continue;
        // A pixel set twice goes twice, in its final colour both times.
        ColorRef color = all[index];
        if (used == 0 || buckets[last].color != color) {
            last = FindBucket(color, used);
            if (last == used) {
                if (buckets.size() == used) buckets.emplace_back();
                buckets[used].color = color;
                if (used >= kScannedBuckets) bucketOf[color] = used;
                ++used;
            }
        }
        buckets[last].points.push_back({static_cast<short>(x - w.crop.x), static_cast<short>(y - w.crop.y)});
    }
    for (std::size_t i = 0; i < used; ++i) {
        std::vector<XPoint>& points = buckets[i].points;
        XSetForeground(display, gc, pixels.format.FromColor(buckets[i].color));
        XDrawPoints(display, w.xid, gc, points.data(), static_cast<int>(points.size()), CoordModeOrigin);
    }
    // A frame that touched many colours once should not keep their buffers.
    if (buckets.size() > kScannedBuckets * 4) buckets.resize(kScannedBuckets);
}

// The bucket of a colour among the first used ones; used when it has none yet.
std::size_t X11Backend::Impl::FindBucket(ColorRef color, std::size_t used) const {
    std::size_t scanned = std::min(used, kScannedBuckets);
    for (std::size_t i = 0; i < scanned; ++i) {
        if (buckets[i].color == color) return i;
    }
    if (used <= kScannedBuckets) return used;
    auto found = bucketOf.find(color);
    return found == bucketOf.end() ? used : found->second;
}

void X11Backend::Impl::OnExpose(const XExposeEvent& e) {
    for (X11Window& w : windows) {
        if (w.xid != e.window) continue;
        Rect area{e.x + w.crop.x, e.y + w.crop.y, e.x + e.width + w.crop.x, e.y + e.height + w.crop.y};
        w.exposing = w.exposing.Union(area);
        if (e.count != 0) continue;
        w.exposed = true;
        Rect gathered = w.exposing;
        w.exposing = {};
        Paint(w, gathered);
    }
}

void X11Backend::Present(HWND window, const Surface& pixels) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr) return;
    w->surface = &pixels;
    // Until the first Expose the window shows the screen it was made from; that Expose sends everything.
    if (!w->exposed) return;
    Rect area = pixels.ChangedArea().Union(w->pendingPaint);
    w->pendingPaint = {};
    if (!area.Empty()) x.Paint(*w, area);
    x.DrawChangedPixels(*w, pixels, area);
}

}  // namespace platform
