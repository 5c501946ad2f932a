// Device contexts: a window's client area on its top-level surface, clipped
// to what is visible of it.
#pragma once

#include <vector>

#include "platform/api.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/surface.h"

namespace platform {

struct DeviceContext {
    bool inUse = false;
    HWND window = 0;
    Surface* surface = nullptr;
    int originX = 0;              // client (0,0) in surface pixels
    int originY = 0;
    Rect visible;                 // surface pixels
    std::vector<Rect> occluders;  // surface pixels covered by windows above
};

struct DcTable {
    std::vector<DeviceContext> contexts;
};

DeviceContext* FindDc(HDC dc);
// Empties every context's fast path (a new desktop).
void CloseAllFastPaths();
// Contexts still held on a surface that is going, or on a window that is, reach nothing from now on.
void DetachDcsFrom(const Surface* surface);
void DetachDcsOf(HWND window);

// Stock objects are handles 0x100 + their number.
constexpr HGDIOBJ StockObjectHandle(int16_t object) { return static_cast<HGDIOBJ>(0x100 | object); }
// The colour a class's background brush fills with; only stock brushes exist.
ColorRef StockBrushColor(HBRUSH brush);

}  // namespace platform
