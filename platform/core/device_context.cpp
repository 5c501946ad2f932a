// Device contexts and pixel access: a window's DC reaches exactly the part
// of its client area that is visible, so a window stacked above hides its
// area from the windows under it.
#include "platform/core/dc_table.h"

#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"
#include "platform/core/window_manager.h"

namespace platform {

namespace {

constexpr HDC kFirstDc = 0x40;

DcTable& Table() { return State().dcs; }

bool Hidden(const DeviceContext& dc, int x, int y) {
    if (!dc.visible.Contains(x, y)) return true;
    if (dc.occluders.empty()) return false;
    for (const Rect& covered : dc.occluders) {
        if (covered.Contains(x, y)) return true;
    }
    return false;
}

}  // namespace

DeviceContext* FindDc(HDC dc) {
    auto& contexts = Table().contexts;
    std::size_t index = static_cast<std::size_t>(dc - kFirstDc);
    if (dc < kFirstDc || index >= contexts.size() || !contexts[index].inUse) return nullptr;
    return &contexts[index];
}

ColorRef StockBrushColor(HBRUSH brush) {
    switch (brush) {
    case StockObjectHandle(WHITE_BRUSH): return 0x00FFFFFF;
    case StockObjectHandle(GRAY_BRUSH): return 0x00808080;
    case StockObjectHandle(DKGRAY_BRUSH): return 0x00404040;
    case StockObjectHandle(BLACK_BRUSH): return 0x00000000;
    default: return 0x00C0C0C0;
    }
}

}  // namespace platform

using namespace platform;

HDC GetDC(HWND window) {
    if (!DesktopStarted()) return 0;
    Window* target = FindWindow(window == 0 ? Windows().desktop : window);
    Surface* surface = target == nullptr ? nullptr : SurfaceOf(target->handle);
    if (surface == nullptr) return 0;
    auto& contexts = State().dcs.contexts;
    std::size_t index = 0;
    while (index < contexts.size() && contexts[index].inUse) ++index;
    if (index == contexts.size()) contexts.emplace_back();
    DeviceContext& dc = contexts[index];
    dc.inUse = true;
    dc.window = target->handle;
    dc.surface = surface;
    Point origin = ClientOriginInSurface(target->handle);
    dc.originX = origin.x;
    dc.originY = origin.y;
    dc.visible = TopLevelOf(target->handle)->Visible() ? VisibleClientInSurface(target->handle) : Rect{};
    dc.occluders.clear();
    Window* top = TopLevelOf(target->handle);
    for (const Rect& covered : OccludersOf(target->handle)) {
        Rect local = covered.Offset(-top->rect.left, -top->rect.top).Intersect(dc.visible);
        if (!local.Empty()) dc.occluders.push_back(local);
    }
    return static_cast<HDC>(index + 0x40);
}

int16_t ReleaseDC(HWND, HDC handle) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) return 0;
    dc->inUse = false;
    dc->surface = nullptr;
    return 1;
}

ColorRef GetPixel(HDC handle, int16_t x, int16_t y) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) return CLR_INVALID;
    int sx = x + dc->originX;
    int sy = y + dc->originY;
    if (Hidden(*dc, sx, sy)) return CLR_INVALID;
    return dc->surface->Get(sx, sy);
}

ColorRef SetPixel(HDC handle, int16_t x, int16_t y, ColorRef color) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) return CLR_INVALID;
    int sx = x + dc->originX;
    int sy = y + dc->originY;
    if (Hidden(*dc, sx, sy)) return CLR_INVALID;
    ColorRef stored = color & 0x00FFFFFFu;
    dc->surface->Set(sx, sy, stored);
    return stored;
}

int16_t GetDeviceCaps(HDC handle, int16_t index) {
    if (FindDc(handle) == nullptr) return 0;
    switch (index) {
    case HORZRES: return static_cast<int16_t>(TheBackend().ScreenWidth());
    case VERTRES: return static_cast<int16_t>(TheBackend().ScreenHeight());
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int16_t object) {
    if (object < WHITE_BRUSH || object > NULL_BRUSH) return 0;
    return StockObjectHandle(object);
}

int16_t GetSystemMetrics(int16_t index) {
    if (!DesktopStarted()) return 0;
    switch (index) {
    case SM_CXSCREEN: return static_cast<int16_t>(TheBackend().ScreenWidth());
    case SM_CYSCREEN: return static_cast<int16_t>(TheBackend().ScreenHeight());
    case SM_PENWINDOWS: return 0;  // there is no pen extension
    default: return 0;
    }
}
