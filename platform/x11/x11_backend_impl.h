// The X11 backend's state, shared by the files that each handle one concern
// of it: the connection and its event loop, windows, presentation, capture,
// input and grabs. Only the X11 backend's own files include this.
#pragma once

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/core/monotonic_clock.h"
#include "platform/core/termination_pipe.h"
#include "platform/guardian/module_board.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_image.h"

namespace platform {

constexpr long kPointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kInputEvents = KeyPressMask | KeyReleaseMask | kPointerEvents;

// A property holding one 32-bit id (a window, a pixmap) of the given type; 0 when it holds none.
unsigned long OneIdProperty(Display* display, Window window, Atom property, Atom type);

// The scale the desktop of this display asks for (Xft.dpi, GDK_SCALE).
int X11DesktopScale(Display* display);
// The platform's arrow, each pixel a block of the scale.
Cursor MakeArrowCursor(Display* display, Window root, int scale);

inline int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// One top-level window of the platform as the server sees it.
struct X11Window {
    HWND hwnd = 0;
    Window xid = 0;
    TopLevelInfo info;
    Point crop;                        // the surface pixel at the X window's (0, 0)
    int width = 0;                     // size of the X window
    int height = 0;
    const Surface* surface = nullptr;  // the platform's pixels; null while it is being replaced
    Rect pendingPaint;                 // surface area to send as soon as the surface is known
    Rect exposing;                     // Expose rectangles of a series, in surface coordinates
    bool exposed = false;              // the server has asked for pixels once: before that, sending is wasted
    bool own = true;                   // false: the embedding program's window
    bool managed = false;              // framed by the window manager
    bool coversScreen = false;         // the saver's window: it holds the grab
    bool mapped = false;
    bool focusWhenMapped = false;
    Point reported;                    // top-left corner of the platform's rectangle as the platform has it
};

struct X11Backend::Impl {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Window target = 0;  // what "the screen" is: the root, or the embedding window
    bool embed = false;
    bool insideCover = false;  // target is a guardian's cover, or the scene inside it
    CoverLink link;
    std::optional<TerminationPipe> termination;  // SIGTERM and SIGINT end the wait
    std::optional<ModuleBoard> board;  // inside a cover: where the signs of life and the lock flag go
    int lockFlagChanges = -1;  // readable when the lock flag may have changed
    bool saverShown = false;   // a screen-covering window was shown, so a close can have been checked
    int width = 0;   // of the target, in desktop pixels
    int height = 0;
    int scale = 1;   // physical pixels per desktop pixel along a side
    int physicalWidth = 0;  // of the target, in the server's pixels: a strip narrower than a block may be left over
    int physicalHeight = 0;
    bool randrMonitors = false;  // the server tells its monitors (RandR 1.5)
    std::string displayName;
    X11PixelTarget pixels;
    GC gc = nullptr;
    std::unique_ptr<X11ImageTransfer> transfer;
    Cursor invisibleCursor = 0;
    Cursor arrowCursor = 0;
    bool cursorHidden = false;
    std::vector<X11Window> windows;  // in the order they were shown or raised, bottom to top
    std::deque<InputEvent> events;
    std::optional<RunEnded> ending;
    uint64_t readSeen = 0;  // the connection's bytes read when Xlib last took them all in
    int waiter = -1;        // an epoll set of what Wait watches, made at its first wait
    std::function<bool()> inputMustStayWithSaver;
    Window grabWindow = 0;
    bool keyboardGrabbed = false;
    bool pointerGrabbed = false;
    std::vector<long> iconProperty;
    std::string getImageHelper;  // xscreensaver-getimage for an embedded run's picture; empty: none
    std::function<void(Surface& into)> standIn;  // an embedded run's picture in place of the screen's
    // Room for a frame's changed pixels of each colour they have, one point request a colour.
    std::vector<std::vector<XPoint>> colorPoints;
    static constexpr std::size_t kMostPointColors = 16;  // past this many a frame's points go with its area
    std::vector<XRectangle> blocks;        // points sent as blocks of the scale

    // Desktop pixels to the server's and back.
    int Up(int value) const { return value * scale; }
    int Down(int value) const { return value >= 0 ? value / scale : -((-value + scale - 1) / scale); }

    struct {
        Atom protocols, deleteWindow, netWmName, utf8String, netWmIcon, netWmPid, windowType, typeDialog, typeNormal,
            activeWindow, screenshot;
    } atoms{};

    ~Impl();

    // Waits at most timeout ms (-1: no end) for what Wait watches; ready gets each one's epoll events.
    // The count of those ready, -1 with errno on a failure.
    int WaitForInput(int timeout, uint32_t (&ready)[4]);

    X11Window* Find(HWND hwnd);
    bool IsOurs(Window xid) const;

    // The server's monitors.
    void FindRandr();

    // Window creation and stacking.
    void CreateOverrideRedirect(X11Window& w);
    void CreateManaged(X11Window& w);
    void SetManagedProperties(X11Window& w);
    void TakeInput(X11Window& w);
    void ReleaseInput();
    void KeepOnTop();
    void Focus(X11Window& w);
    void Forget(HWND hwnd);

    // Pixels.
    void Paint(X11Window& w, const Rect& area);
    // Sends the surface's changed pixels as points; returns where those of colours past the
    // requests' limit lie, to be sent with the area.
    Rect DrawChangedPixels(X11Window& w, const Surface& surface);
    void DrawPoints(X11Window& w, ColorRef color, const XPoint* points, std::size_t count);
    void BlackOutLeftOver(X11Window& w);
    Rect VisiblePart(const X11Window& w, const Surface& surface) const;
    void CaptureTarget(Surface& into);
    Rect PhysicalBounds(const Surface& surface) const;  // the server's pixels a surface of the screen stands for
    bool CaptureScreenshotProperty(Surface& into);
    bool CaptureWithGetImage(Surface& into);
    bool CapturePixmap(Pixmap pixmap, Surface& into);
    bool PixmapShape(Pixmap pixmap, unsigned& width, unsigned& height, unsigned& depth);

    // Inside a guardian's cover.
    bool JoinCover(const CoverLink& cover, std::string& error);
    Window SceneOf(Window cover, unsigned pictureWidth, unsigned pictureHeight);
    void ReadGuardian();

    // Events.
    void Handle(XEvent& e);
    void OnExpose(const XExposeEvent& e);
    void OnConfigure(const XConfigureEvent& e);
    void QueuePointer(const XEvent& e);
    void QueueKey(XKeyEvent& e);
    HWND HwndOf(Window xid) const;
    [[noreturn]] void LoseDisplay();
};

}  // namespace platform
