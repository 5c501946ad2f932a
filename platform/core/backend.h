// The seam between the platform and a display: a backend tells the time,
// delivers input events with timestamps and presents top-level windows'
// pixels. It knows nothing of window procedures, dialogs or the module.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/surface.h"

namespace platform {

enum class Button : uint8_t { Left, Right, Middle };

struct InputEvent {
    // CloseRequest: the display's close control on window. WindowMoved: the display moved window;
    // x, y is its new top-left corner. Focused: the display gave the keyboard to window, or (0) to
    // another program's.
    enum class Kind : uint8_t { PointerMove, ButtonDown, ButtonUp, KeyDown, KeyUp, CloseRequest, WindowMoved, Focused };
    Kind kind = Kind::PointerMove;
    DWORD time = 0;         // platform clock
    int16_t x = 0;          // pointer position in screen pixels, for every kind
    int16_t y = 0;
    Button button = Button::Left;
    WORD vk = 0;            // virtual-key code
    BYTE character = 0;     // the byte the key types, 0 for none
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    HWND window = 0;        // top-level window the display saw it in; 0 lets the platform route it
};

enum class WaitResult {
    Event,     // *event holds an input event
    Deadline,  // the clock reached the deadline
    Expired,   // the run's time is up (headless --run-for)
    Idle,      // no deadline and no input can ever come
    Closed,    // a window's close button or the display went away; see CloseRequest
};

// How a top-level window is shown.
struct TopLevelInfo {
    Rect rect;               // screen pixels
    std::string title;
    bool popup = false;      // WS_POPUP without a caption: the display draws no frame
    bool topmost = false;    // WS_EX_TOPMOST
    bool managed = false;    // an ordinary desktop window the window manager may frame
    Rect frame;              // thickness of the platform's own frame on each side
    bool framedByDisplay = false;  // managed, and a window manager frames it: the platform's frame stays hidden
    HWND owner = 0;
    bool systemMenu = false;  // the caption starts with the system-menu box
};

// The monitors that show the screen, in the desktop's pixels. Parts of the screen that no
// monitor shows may lie between them.
struct MonitorLayout {
    std::vector<Rect> monitors;  // empty: the whole screen is one monitor
    std::size_t primary = 0;     // where dialogs go
};

class Backend {
public:
    virtual ~Backend() = default;

    // Milliseconds of the platform clock.
    virtual DWORD Now() = 0;
    // Waits for input or until the clock reaches deadline.
    virtual WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) = 0;

    // The screen's size in the desktop's pixels: the physical size divided by Scale().
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    // Physical pixels per desktop pixel along each side: each desktop pixel shows as a block this wide.
    virtual int Scale() const { return 1; }
    // Asked whenever a window is placed, so monitors that come and go are followed.
    virtual MonitorLayout Monitors() { return {}; }
    // The picture on the screen when the module starts, before any window of it shows, in desktop
    // pixels (each block of physical pixels averaged).
    // into is the desktop's surface for the whole run: a display that shows the screen from memory of its own,
    // in the platform's pixel order, may make it a surface over that memory (Surface::Over), so a window over
    // the whole screen draws straight into what is shown, and move it between messages (MoveSurfaceStore).
    virtual void CaptureScreen(Surface& into) = 0;

    virtual void WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) = 0;
    virtual void WindowHidden(HWND window) = 0;
    virtual void WindowMoved(HWND window, const Rect& rect) = 0;
    virtual void WindowRetitled(HWND window, const std::string& title) {
        (void)window;
        (void)title;
    }
    virtual void WindowDestroyed(HWND window) = 0;
    // Sends the surface's changes since its last ClearChanges; the platform clears them after.
    virtual void Present(HWND window, const Surface& pixels) = 0;
    // False when Present ignores what changed, so surfaces need not record it.
    virtual bool WantsChanges() const { return true; }
    // True when a window manager runs that gives managed windows a frame and title bar of its own.
    virtual bool WindowManagerRuns() { return false; }
    // Asks the display to give the keyboard to this window (X11: focus, raise).
    virtual void WindowActivated(HWND window) { (void)window; }

    virtual Point CursorPos() = 0;
    virtual void SetCursorPos(Point position) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
};

// For a display that keeps a surface over memory of its own: the surface's picture now lies at pixels
// (the display copied it there), and the device contexts held on it draw there too.
void MoveSurfaceStore(Surface& surface, ColorRef* pixels);

}  // namespace platform
