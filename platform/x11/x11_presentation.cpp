// The X11 backend's presentation: exposed areas and changed pixels of the
// platform's surfaces sent to their X windows.
#include "platform/x11/x11_backend_impl.h"

#include <cstddef>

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
    transfer->Put(w.xid, gc, pixels, *w.surface, visible, {-w.crop.x, -w.crop.y}, scale);
}

static_assert(sizeof(XPoint) == sizeof(ChangedPoint) && offsetof(XPoint, x) == offsetof(ChangedPoint, x) &&
                  offsetof(XPoint, y) == offsetof(ChangedPoint, y),
              "the surface records points as X takes them");

// Single pixels go as the surface recorded them, one point request per colour (a tick's black trail
// is one request) with no pass of their own; then the few that must come last, in the colour they have.
void X11Backend::Impl::DrawChangedPixels(X11Window& w, const Surface& surface) {
    for (std::size_t i = 0; i < surface.ChangedColorCount(); ++i) {
        const ColorChanges& changes = surface.ChangedColors()[i];
        DrawPoints(w, changes.color, changes.points);
    }
    if (surface.ChangedLast().empty()) return;
    for (ColorChanges& group : lastPoints) group.points.clear();
    for (ChangedPoint p : surface.ChangedLast()) {
        ColorRef color = surface.Get(p.x, p.y);
        auto group = std::find_if(lastPoints.begin(), lastPoints.end(),
                                  [color](const ColorChanges& g) { return g.color == color || g.points.empty(); });
        if (group == lastPoints.end()) group = lastPoints.insert(lastPoints.end(), ColorChanges{});
        group->color = color;
        group->points.push_back(p);
    }
    for (const ColorChanges& group : lastPoints) DrawPoints(w, group.color, group.points);
    // A frame that touched many colours last should not keep their buffers.
    if (lastPoints.size() > Surface::kMaxChangedColors) lastPoints.resize(Surface::kMaxChangedColors);
}

void X11Backend::Impl::DrawPoints(X11Window& w, ColorRef color, const PointList& points) {
    if (points.empty()) return;
    const XPoint* sent = reinterpret_cast<const XPoint*>(points.data());
    // A framed window's X window starts at crop; the server clips what falls outside it.
    if (w.crop.x != 0 || w.crop.y != 0) {
        shifted.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            shifted[i] = {static_cast<short>(points[i].x - w.crop.x), static_cast<short>(points[i].y - w.crop.y)};
        }
        sent = shifted.data();
    }
    XSetForeground(display, gc, pixels.format.FromColor(color));
    if (scale > 1) {
        // Each pixel a block: still one request for the colour.
        blocks.resize(points.size());
        auto side = static_cast<unsigned short>(scale);
        for (std::size_t i = 0; i < points.size(); ++i) {
            blocks[i] = {static_cast<short>(Up(sent[i].x)), static_cast<short>(Up(sent[i].y)), side, side};
        }
        XFillRectangles(display, w.xid, gc, blocks.data(), static_cast<int>(blocks.size()));
        return;
    }
    XDrawPoints(display, w.xid, gc, const_cast<XPoint*>(sent), static_cast<int>(points.size()), CoordModeOrigin);
}

void X11Backend::Impl::BlackOutLeftOver(X11Window& w) {
    int right = Up(w.width);
    int bottom = Up(w.height);
    if (right >= physicalWidth && bottom >= physicalHeight) return;
    XSetForeground(display, gc, pixels.format.FromColor(0));
    if (right < physicalWidth) {
        XFillRectangle(display, w.xid, gc, right, 0, static_cast<unsigned>(physicalWidth - right),
                       static_cast<unsigned>(physicalHeight));
    }
    if (bottom < physicalHeight) {
        XFillRectangle(display, w.xid, gc, 0, bottom, static_cast<unsigned>(right),
                       static_cast<unsigned>(physicalHeight - bottom));
    }
}

void X11Backend::Impl::OnExpose(const XExposeEvent& e) {
    for (X11Window& w : windows) {
        if (w.xid != e.window) continue;
        // The server's pixels to the blocks they touch.
        Rect area{Down(e.x) + w.crop.x, Down(e.y) + w.crop.y, Down(e.x + e.width + scale - 1) + w.crop.x,
                  Down(e.y + e.height + scale - 1) + w.crop.y};
        w.exposing = w.exposing.Union(area);
        if (e.count != 0) continue;
        w.exposed = true;
        Rect gathered = w.exposing;
        w.exposing = {};
        Paint(w, gathered);
        if (w.coversScreen) BlackOutLeftOver(w);
    }
}

void X11Backend::Present(HWND window, const Surface& pixels) {
    Impl& x = *impl_;
    X11Window* w = x.Find(window);
    if (w == nullptr) return;
    w->surface = &pixels;
    // Until the first Expose the window shows the screen it was made from; that Expose sends everything.
    if (!w->exposed) return;
    // The area goes after the points, so its image has the last word over any point inside it.
    x.DrawChangedPixels(*w, pixels);
    Rect area = pixels.ChangedArea().Union(w->pendingPaint);
    w->pendingPaint = {};
    if (!area.Empty()) x.Paint(*w, area);
}

}  // namespace platform
