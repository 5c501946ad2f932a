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

namespace {

// A colour's place in a 64-entry table, which may hold another colour there.
unsigned ColorSlot(ColorRef color) { return (color * 0x9E3779B1u) >> 26; }

}  // namespace

// The points go in the colour each pixel has by now, so a pixel set twice in a frame shows its last
// colour whatever came between. A tick's black trail is one request, its birth and death marks one each.
Rect X11Backend::Impl::DrawChangedPixels(X11Window& w, const Surface& surface) {
    Rect spilled;
    std::span<const ChangedPoint> changed = surface.ChangedPoints();
    if (changed.empty()) return spilled;
    // The colour's group is looked up, not searched for: a tick's colours come mixed, and a branch on
    // which one a point has would be mispredicted at every third point. The loop keeps its own counts.
    uint8_t groupOf[64] = {};  // a slot's group + 1, 0 for none
    ColorRef colors[kMostPointColors];
    XPoint* next[kMostPointColors];
    std::size_t used = 0;
    const int cropX = w.crop.x;
    const int cropY = w.crop.y;
    for (ChangedPoint p : changed) {
        ColorRef color = surface.Get(p.x, p.y);
        unsigned slot = ColorSlot(color);
        std::size_t group = groupOf[slot] - 1u;
        if (group >= used || colors[group] != color) {
            group = 0;
            while (group < used && colors[group] != color) ++group;
            if (group == used) {
                if (used == kMostPointColors) {
                    spilled = spilled.Union({p.x, p.y, p.x + 1, p.y + 1});
                    continue;
                }
                if (colorPoints.size() == used) colorPoints.emplace_back();
                std::vector<XPoint>& room = colorPoints[used];
                if (room.size() < changed.size()) room.resize(changed.size());
                colors[used] = color;
                next[used] = room.data();
                ++used;
            }
            groupOf[slot] = static_cast<uint8_t>(group + 1);
        }
        // A framed window's X window starts at crop; the server clips what falls outside it.
        *next[group]++ = {static_cast<short>(p.x - cropX), static_cast<short>(p.y - cropY)};
    }
    for (std::size_t i = 0; i < used; ++i) {
        const XPoint* first = colorPoints[i].data();
        DrawPoints(w, colors[i], first, static_cast<std::size_t>(next[i] - first));
    }
    return spilled;
}

void X11Backend::Impl::DrawPoints(X11Window& w, ColorRef color, const XPoint* sent, std::size_t count) {
    if (count == 0) return;
    XSetForeground(display, gc, pixels.format.FromColor(color));
    if (scale > 1) {
        // Each pixel a block: still one request for the colour.
        blocks.resize(count);
        auto side = static_cast<unsigned short>(scale);
        for (std::size_t i = 0; i < count; ++i) {
            blocks[i] = {static_cast<short>(Up(sent[i].x)), static_cast<short>(Up(sent[i].y)), side, side};
        }
        XFillRectangles(display, w.xid, gc, blocks.data(), static_cast<int>(blocks.size()));
        return;
    }
    XDrawPoints(display, w.xid, gc, const_cast<XPoint*>(sent), static_cast<int>(count), CoordModeOrigin);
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
