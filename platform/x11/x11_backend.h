// The backend of a real X11 display: the captured screen, the real
// monotonic clock, X input events, and top-level windows shown as X windows
// (override-redirect for the full-screen saver and what sits on it, managed
// windows for dialogs), or, when embedded, drawing into another program's
// window. X headers stay inside platform/x11.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/backend.h"
#include "platform/module.h"
#include "platform/guardian/guardian_link.h"

namespace platform {

struct X11Options {
    std::string display;                    // empty: $DISPLAY
    bool embed = false;                     // draw into a window of another program, take no input
    std::optional<unsigned long> windowId;  // that window; none: $XSCREENSAVER_WINDOW, else the root
    // Asked when a screen-covering window cannot hold the keyboard and pointer; true ends the run (status 1).
    std::function<bool()> inputMustStayWithSaver;
    // Readable when the answer above may have changed; -1: it is asked again every few seconds.
    int lockFlagChanges = -1;
    const IconEntry* icon = nullptr;  // shown by window managers beside the titles
    // Run on the lent window for the picture of an embedded run (XScreenSaver's xscreensaver-getimage); empty: none.
    std::string getImageHelper;
    // Embedded: draws the picture in place of the screen's (--capture none); empty: the screen's.
    std::function<void(Surface& into)> standIn;
    // Inside a guardian's cover: windows go inside it, the picture and the input come from the guardian.
    std::optional<CoverLink> cover;
    // Physical pixels per desktop pixel along a side, 1 to 4; 0: the desktop's (Xft.dpi, GDK_SCALE).
    int scale = 0;
};

class X11Backend : public Backend {
public:
    // Null with a one-line reason when the display cannot be opened or drawn on.
    static std::unique_ptr<X11Backend> Open(const X11Options& options, std::string& error);
    ~X11Backend() override;

    // The display as the connection names it, for the one-copy-per-display lock.
    std::string DisplayName() const;
    bool Embedded() const;
    // Inside a cover: tells the guardian the module has really closed, so the lock may end.
    void ModuleClosed();

    DWORD Now() override;
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override;

    int ScreenWidth() override;
    int ScreenHeight() override;
    int Scale() const override;
    MonitorLayout Monitors() override;
    void CaptureScreen(Surface& into) override;

    void WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) override;
    void WindowHidden(HWND window) override;
    void WindowMoved(HWND window, const Rect& rect) override;
    void WindowRetitled(HWND window, const std::string& title) override;
    void WindowDestroyed(HWND window) override;
    void Present(HWND window, const Surface& pixels) override;
    void WindowActivated(HWND window) override;
    bool WindowManagerRuns() override;

    Point CursorPos() override;
    void SetCursorPos(Point position) override;
    void SetCursorVisible(bool visible) override;

    struct Impl;

private:
    explicit X11Backend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Called when the connection to the display breaks, just before the process ends with
// status 1 (Xlib cannot go on after it), so the host can finish what it writes. Null: none.
void SetDisplayLostHandler(std::function<void()> handler);

// The scale a desktop asks for: GDK_SCALE when it is a whole number, else Xft.dpi in steps of 96 dpi
// (nearest, at least 1); 1 when neither says. Either may be null. At most the largest scale.
int DesktopScale(const char* xftDpi, const char* gdkScale);

// Reads a window id as X tools write it: decimal or 0x hexadecimal; false for anything else.
bool ParseWindowId(const std::string& text, unsigned long& id);

}  // namespace platform
