// The X11 backend's presentation: exposed areas and changed pixels of the
// platform's surfaces sent to their X windows.
#include "platform/x11/x11_backend_impl.h"

#include <cstddef>
#include <span>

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

// The points go in the colour each pixel has by now, so a pixel set twice in a frame shows its last
// colour whatever came between. A tick's black trail is one request, a few marks one more each.
Rect X11Backend::Impl::DrawChangedPixels(X11Window& w, const Surface& surface) {
    Rect spilled;
    std::span<const ChangedPoint> changed = surface.ChangedPoints();
    if (changed.empty()) return spilled;
    std::size_t used = 0;
    std::size_t at = 0;  // the colour of the point before: most points have it too
    for (ChangedPoint p : changed) {
        ColorRef color = surface.Get(p.x, p.y);
        if (at >= used || colorPoints[at].color != color) {
            at = 0;
            while (at < used && colorPoints[at].color != color) ++at;
            if (at == used) {
                if (used == kMostPointColors) {
                    spilled = spilled.Union({p.x, p.y, p.x + 1, p.y + 1});
                    continue;
                }
                if (colorPoints.size() == used) colorPoints.emplace_back();
                colorPoints[used].color = color;
                colorPoints[used].points.clear();
                ++used;
            }
        }
        // A framed window's X window starts at crop; the server clips what falls outside it.
        colorPoints[at].points.push_back({static_cast<short>(p.x - w.crop.x), static_cast<short>(p.y - w.crop.y)});
    }
    for (std::size_t i = 0; i < used; ++i) DrawPoints(w, colorPoints[i].color, colorPoints[i].points);
    return spilled;
}

void X11Backend::Impl::DrawPoints(X11Window& w, ColorRef color, const std::vector<XPoint>& points) {
    if (points.empty()) return;
    const XPoint* sent = points.data();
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
    Rect spilled = x.DrawChangedPixels(*w, pixels);
    Rect area = pixels.ChangedArea().Union(spilled).Union(w->pendingPaint);
    w->pendingPaint = {};
    if (!area.Empty()) x.Paint(*w, area);
}

}  // namespace platform
