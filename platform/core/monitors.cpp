// Monitor layouts and the placement of top-level windows on them.
#include "platform/core/monitors.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/core/desktop.h"

namespace platform {

namespace {

// Answers which part of the screen each monitor shows and where a top-level window should lie on
// it. CurrentMonitors asks the backend anew on each call, so nothing is cached and a changed
// layout counts from the next call on. PlaceOnMonitor takes that layout and returns a rectangle
// without touching a window; applying it is the caller's part. BlackOutUnseen works on a finished
// picture, row by row.
Rect ScreenRect() { return {0, 0, TheBackend().ScreenWidth(), TheBackend().ScreenHeight()}; }

// Moves a span of length size so that its centre lands at centre, inside [low, high) when it fits.
int PlaceSpan(int centre, int size, int low, int high) {
    int start = centre - size / 2;
    // The outer max wins when the span is longer than the room: it then starts at low and runs
    // past high. Centre 100 and size 50 in [0, 110) give start 75, held back to 60.
    return std::max(low, std::min(start, high - size));
}

}  // namespace

MonitorLayout CurrentMonitors() {
    Rect screen = ScreenRect();
    MonitorLayout given = TheBackend().Monitors();
    MonitorLayout layout;
    for (std::size_t i = 0; i < given.monitors.size(); ++i) {
        Rect shown = given.monitors[i].Intersect(screen);
        if (shown.Empty()) continue;
        // The backend's index counts monitors that may be skipped here, so it is translated to the
        // place the rectangle takes in the next line.
        if (i == given.primary) layout.primary = layout.monitors.size();
        layout.monitors.push_back(shown);
    }
    // Keeps the list from ever being empty, which PrimaryMonitor relies on when it indexes it.
    if (layout.monitors.empty()) layout = {{screen}, 0};
    return layout;
}

Rect PrimaryMonitor() {
    MonitorLayout layout = CurrentMonitors();
    return layout.monitors[layout.primary];
}

bool CoversScreen(const Rect& rect, const Rect& screen) {
    return rect.left <= screen.left && rect.top <= screen.top && rect.right >= screen.right &&
           rect.bottom >= screen.bottom;
}

Rect PlaceOnMonitor(const Rect& window, const MonitorLayout& layout, const Rect& screen) {
    if (layout.monitors.empty() || screen.Empty() || CoversScreen(window, screen)) return window;
    Rect onScreen = window.Intersect(screen);
    if (onScreen.Empty()) return window;
    for (const Rect& monitor : layout.monitors) {
        if (onScreen.Intersect(monitor) == onScreen) return window;
    }
    const Rect& target = layout.monitors[std::min(layout.primary, layout.monitors.size() - 1)];
    auto across = [](int centre, int low, int size, int targetLow, int targetSize) {
        // The product is formed in 64 bits before the division. Centre 1500 on a screen 0 to 2000
        // lands at 750 on a target 0 to 1000.
        return targetLow + static_cast<int>(static_cast<int64_t>(centre - low) * targetSize / size);
    };
    int cx = across(window.left + window.Width() / 2, screen.left, screen.Width(), target.left, target.Width());
    int cy = across(window.top + window.Height() / 2, screen.top, screen.Height(), target.top, target.Height());
    int left = PlaceSpan(cx, window.Width(), target.left, target.right);
    int top = PlaceSpan(cy, window.Height(), target.top, target.bottom);
    return window.Offset(left - window.left, top - window.top);
}

Rect PlaceOnMonitor(const Rect& window) {
    if (!DesktopStarted()) return window;
    return PlaceOnMonitor(window, CurrentMonitors(), ScreenRect());
}

void BlackOutUnseen(Surface& picture, const MonitorLayout& layout) {
    if (layout.monitors.empty()) return;
    std::vector<std::pair<int, int>> shown;
    for (int y = 0; y < picture.Height(); ++y) {
        shown.clear();
        for (const Rect& monitor : layout.monitors) {
            if (y >= monitor.top && y < monitor.bottom) shown.emplace_back(monitor.left, monitor.right);
        }
        // Sorted by left edge, the spans need one sweep, with x as the end of what is covered so
        // far. Spans 0-800 and 1000-1800 leave 800-1000 to fill.
        std::sort(shown.begin(), shown.end());
        int x = 0;
        for (auto [left, right] : shown) {
            if (left > x) picture.Fill({x, y, left, y + 1}, 0);
            x = std::max(x, right);
        }
        if (x < picture.Width()) picture.Fill({x, y, picture.Width(), y + 1}, 0);
    }
}

}  // namespace platform
