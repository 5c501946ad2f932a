// The window manager's own view of windows: classes, the window table,
// stacking, focus, activation, capture and invalidation. The dialog manager
// and the controls build on these; the module sees only api.h.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/surface.h"

namespace platform {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
};

// Per-window data a control or a dialog keeps beside the window.
struct WindowExtra {
    virtual ~WindowExtra() = default;
    // A control that keeps its text itself (an edit wipes a password's storage) copies it out
    // cut to size - 1 and returns its length; -1 leaves the window's own text to answer.
    virtual int CopyText(char* buffer, int size) const {
        (void)buffer;
        (void)size;
        return -1;
    }
};

struct Window {
    HWND handle = 0;
    std::shared_ptr<const WindowClass> windowClass;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = 0;              // children only
    HWND owner = 0;               // top-level windows only
    Rect rect;                    // top level: screen pixels; child: the parent's client pixels
    Rect frame;                   // frame thickness on each side (left, top, right, bottom)
    std::string text;
    int16_t id = 0;
    HINSTANCE instance = 0;
    // Top-level windows hold the pixels of their window and children; one over the whole screen
    // may hold the desktop's own picture (one copy of the screen, not two).
    std::shared_ptr<Surface> surface;
    std::vector<HWND> children;        // creation order; later children lie above earlier ones
    std::unique_ptr<WindowExtra> extra;
    bool needsPaint = false;
    bool needsErase = false;
    bool destroying = false;
    bool shownToBackend = false;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Enabled() const { return (style & WS_DISABLED) == 0; }
    Rect ClientRect() const {  // in the window's own client coordinates
        return {0, 0, rect.Width() - frame.left - frame.right, rect.Height() - frame.top - frame.bottom};
    }
};

class WindowTable {
public:
    Window* Find(HWND handle);
    Window& Add(std::unique_ptr<Window> window);  // assigns the handle
    void Remove(HWND handle);
    std::map<HWND, std::unique_ptr<Window>>& All() { return windows_; }

    std::vector<std::shared_ptr<const WindowClass>> classes;
    std::vector<HWND> zOrder;  // top-level windows of modules, bottom to top
    HWND desktop = 0;
    HWND active = 0;
    HWND focus = 0;
    HWND capture = 0;
    HCURSOR cursor = 0;
    bool appActive = false;

private:
    std::map<HWND, std::unique_ptr<Window>> windows_;
    HWND next_ = 0x20;
};

WindowTable& Windows();
Window* FindWindow(HWND handle);
// The top-level window a window belongs to (itself for a top-level window).
Window* TopLevelOf(HWND handle);
Surface* SurfaceOf(HWND handle);
// Where the window's client area (0,0) lies in its top-level window's surface.
Point ClientOriginInSurface(HWND handle);
// Where the window's client area (0,0) lies on the screen.
Point ClientOriginOnScreen(HWND handle);
// The window's client area clipped by its ancestors, in surface coordinates.
Rect VisibleClientInSurface(HWND handle);
// Screen rectangles of the visible top-level windows stacked above this one's top-level window.
std::vector<Rect> OccludersOf(HWND handle);
// The deepest enabled, visible window under a screen point (0 when none).
HWND WindowFromScreenPoint(Point point);
bool IsDescendant(HWND ancestor, HWND handle);

void Invalidate(HWND handle, bool erase = true);
void Validate(HWND handle);
// The next window waiting for WM_PAINT (parents before children), or 0.
HWND NextWindowToPaint();

// Moves a top-level window (and those it owns) to the top of its band.
void BringToTop(HWND handle);
// Passes activation; false when the active window refused to let it go.
bool ActivateWindow(HWND handle);
HWND SetCapture(HWND handle);
void ReleaseCapture();
HWND GetCapture();

// The standard arrow cursor of the platform's own windows.
constexpr HCURSOR kArrowCursor = 1;
// Registers a class of the platform's own (controls, dialogs); replaces one of the same name.
void RegisterSystemClass(const WindowClass& windowClass);

}  // namespace platform
