// Device contexts and pixel access: a window's DC reaches exactly the part
// of its client area that is visible, so a window stacked above hides its
// area from the windows under it.
#include "platform/core/dc_table.h"

#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"
#include "platform/core/window_manager.h"

namespace platform {

namespace {

// A device context is a slot in the session's table, and its handle is kFirstDc plus the slot's
// index; the fast-path table uses the same index. GetDC fills a slot with the window's surface,
// its client origin and a snapshot of what is visible, then opens the fast path if the shape
// allows it. The checked pixel calls test each point against that snapshot before touching the
// surface. ReleaseDC and the detach functions close the fast path along with the slot or its
// visible area, so the two tables must change together.
constexpr HDC kFirstDc = dc_fast_path::kFirstHandle;

DcTable& Table() { return State().dcs; }

bool Hidden(const DeviceContext& dc, int x, int y) {
    if (!dc.visible.Contains(x, y)) return true;
    if (dc.occluders.empty()) return false;
    for (const Rect& covered : dc.occluders) {
        if (covered.Contains(x, y)) return true;
    }
    return false;
}

// Resolves the context's fast path: the visible client area, when it starts at the client area's
// (0, 0) and no window above cuts into it (the saver's window; anything else takes the checked path).
// The inline calls answer every point outside that area as hidden, so it must be all the context shows.
void OpenFastPath(const DeviceContext& dc, std::size_t index) {
    if (index >= dc_fast_path::kWindows) return;
    dc_fast_path::PixelWindow& w = dc_fast_path::windows[index];
    w = {};
    if (!dc.occluders.empty() || dc.visible.Empty()) return;
    if (dc.visible.left != dc.originX || dc.visible.top != dc.originY) return;
    w.stride = dc.surface->Width();
    w.pixels = dc.surface->Data() + dc.originY * w.stride + dc.originX;
    w.width = static_cast<uint64_t>(dc.visible.Width());
    w.height = static_cast<uint64_t>(dc.visible.Height());
    if (dc.surface->TracksChanges()) {
        w.room = dc.surface->Room();
        w.recorder = dc.surface;
    }
    w.originX = dc.originX;
    w.originY = dc.originY;
}

void CloseFastPath(std::size_t index) {
    if (index < dc_fast_path::kWindows) dc_fast_path::windows[index] = {};
}

}  // namespace

void CloseAllFastPaths() {
    for (auto& w : dc_fast_path::windows) w = {};
}

namespace {

// The slot stays in use, so its holder can still release the handle. The empty visible area makes
// Hidden answer true for every point, which keeps the checked calls from following a surface
// pointer that may no longer be valid.
template <typename Match>
void DetachDcs(Match match) {
    auto& contexts = Table().contexts;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        if (!contexts[i].inUse || !match(contexts[i])) continue;
        contexts[i].visible = {};
        contexts[i].occluders.clear();
        CloseFastPath(i);
    }
}

}  // namespace

void MoveSurfaceStore(Surface& surface, ColorRef* pixels) {
    surface.MoveStore(pixels);
    auto& contexts = Table().contexts;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        if (contexts[i].inUse && contexts[i].surface == &surface) OpenFastPath(contexts[i], i);
    }
}

void DetachDcsFrom(const Surface* surface) {
    DetachDcs([surface](const DeviceContext& dc) { return dc.surface == surface; });
}

void DetachDcsOf(HWND window) {
    DetachDcs([window](const DeviceContext& dc) { return dc.window == window; });
}

DeviceContext* FindDc(HDC dc) {
    auto& contexts = Table().contexts;
    // For a handle below kFirstDc this index is meaningless; the first test below rejects it
    // before the index is used. The pointer returned holds only until a later GetDC, which may
    // grow the vector and move its elements.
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

namespace dc_fast_path {
PixelWindow windows[kWindows];
}  // namespace dc_fast_path

using namespace platform;

HDC GetDC(HWND window) {
    if (!DesktopStarted()) return 0;
    // Window 0 asks for the desktop window, and so for the whole screen picture.
    Window* target = FindWindow(window == 0 ? Windows().desktop : window);
    Surface* surface = target == nullptr ? nullptr : SurfaceOf(target->handle);
    if (surface == nullptr) return 0;
    auto& contexts = State().dcs.contexts;
    // The lowest free slot is reused, so a released handle can come back for another window.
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
    Window* top = TopLevelOf(target->handle);
    // A hidden top-level window gets a context all the same, but one that shows no pixels.
    dc.visible = top->Visible() ? VisibleClientInSurface(target->handle) : Rect{};
    dc.occluders.clear();
    for (const Rect& covered : OccludersOf(target->handle)) {
        // Occluders come in screen pixels and are moved to the surface's: with the top-level
        // window at left 100, one at 130 starts at 30. Those that miss the visible area are
        // dropped, since an empty list is what permits the fast path.
        Rect local = covered.Offset(-top->rect.left, -top->rect.top).Intersect(dc.visible);
        if (!local.Empty()) dc.occluders.push_back(local);
    }
    // Comes last because it decides from the origin, visible area and occluders set above.
    OpenFastPath(dc, index);
    return static_cast<HDC>(index + kFirstDc);
}

int16_t ReleaseDC(HWND, HDC handle) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) return 0;
    dc->inUse = false;
    dc->surface = nullptr;
    CloseFastPath(static_cast<std::size_t>(handle - kFirstDc));
    return 1;
}

void dc_fast_path::RecordChange(const PixelWindow& window, int16_t x, int16_t y) {
    static_cast<Surface*>(window.recorder)->NoteChange(static_cast<int>(x + window.originX), static_cast<int>(y + window.originY));
}

ColorRef dc_fast_path::CheckedGetPixel(HDC handle, int16_t x, int16_t y) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) return CLR_INVALID;
    int sx = x + dc->originX;
    int sy = y + dc->originY;
    if (Hidden(*dc, sx, sy)) return CLR_INVALID;
    return dc->surface->Get(sx, sy);
}

ColorRef dc_fast_path::CheckedSetPixel(HDC handle, int16_t x, int16_t y, ColorRef color) {
    DeviceContext* dc = FindDc(handle);
    if (dc == nullptr) return CLR_INVALID;
    int sx = x + dc->originX;
    int sy = y + dc->originY;
    if (Hidden(*dc, sx, sy)) return CLR_INVALID;
    // The top byte is dropped before storing, and the caller gets the stored value: 0x01FF8040
    // becomes 0x00FF8040.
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
