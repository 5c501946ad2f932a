// The backend of an ordinary Wayland client, for everything but the saver: the configuration, About,
// the change-password dialog and message boxes as xdg-shell toplevels with the platform's own frame,
// input from the seats, the arrow over them and the platform clock.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_key_repeat.h"
#include "platform/wayland/wayland_shm_buffer.h"
#include "platform/wayland/wayland_toplevel.h"

struct wl_surface;

namespace platform {

class WaylandClientBackend : public Backend, private WaylandInputSink {
public:
    // display: the name, else $WAYLAND_DISPLAY. scale: each pixel an N x N block on every output; 0: at
    // the scale of the output a window is on. Null with a one-line reason when it cannot be reached or
    // offers no xdg-shell.
    static std::unique_ptr<WaylandClientBackend> Open(const std::string& display, int scale, std::string& error);
    ~WaylandClientBackend() override;

    // The display as the connection names it, for the one-copy-per-display lock.
    std::string DisplayName() const;

    DWORD Now() override;
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override;

    int ScreenWidth() override;
    int ScreenHeight() override;
    // The forced scale, else the densest output's, so a snapshot keeps the dialogs' sharpest pixels.
    int Scale() const override;
    void CaptureScreen(Surface& into) override;

    void WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) override;
    void WindowHidden(HWND window) override;
    void WindowMoved(HWND window, const Rect& rect) override;
    void WindowRetitled(HWND window, const std::string& title) override;
    void WindowDestroyed(HWND window) override;
    void Present(HWND window, const Surface& pixels) override;

    Point CursorPos() override;
    void SetCursorPos(Point position) override;
    void SetCursorVisible(bool visible) override;

private:
    WaylandClientBackend(std::unique_ptr<WaylandConnection> connection, int scale);

    WaylandToplevel* Find(HWND window) const;
    WaylandToplevel* Find(const wl_surface* surface) const;
    void Forget(HWND window);
    Rect Screen() const;

    // Input, in wayland_client_input.cpp.
    void KeyboardEntered(WaylandSeat& seat, wl_surface* surface) override;
    void KeyboardLeft(WaylandSeat& seat, wl_surface* surface) override;
    void Key(WaylandSeat& seat, const WaylandKey& key, bool pressed, uint32_t time) override;
    void PointerEntered(WaylandSeat& seat, wl_surface* surface, uint32_t serial, double x, double y) override;
    void PointerMoved(WaylandSeat& seat, wl_surface* surface, double x, double y, uint32_t time) override;
    void PointerButton(WaylandSeat& seat, wl_surface* surface, Button button, bool pressed, uint32_t time) override;
    void PointAt(const WaylandToplevel& window, double x, double y);
    void QueuePointer(InputEvent::Kind kind, HWND window, Button button);
    void ShowCursor(WaylandSeat& seat, uint32_t serial);
    void QueueRepeats();
    // An event about a window of ours (its close, the keyboard's coming and going).
    void QueueWindowEvent(InputEvent::Kind kind, HWND window);

    std::unique_ptr<WaylandConnection> connection_;
    int forcedScale_ = 0;
    std::vector<std::unique_ptr<WaylandToplevel>> windows_;
    std::deque<InputEvent> events_;
    WaylandKeyRepeat repeat_;
    InputEvent repeated_;  // what the held key sends again
    HWND keyboardWindow_ = 0;  // the window the compositor gives the keys to
    bool leftUs_ = false;      // the keys left our windows in the events just read
    Point pointer_;            // screen pixels: the window's rectangle plus the surface position
    // A press on the caption or the system-menu box is the frame's; its release goes with it.
    bool framePress_ = false;
    bool closePress_ = false;  // the press was on the system-menu box of this window
    HWND closeWindow_ = 0;
    // The arrow, and the seat and serial of the pointer's last entry into one of ours, to show or hide it.
    wl_surface* cursorSurface_ = nullptr;
    std::unique_ptr<WaylandShmBuffer> cursorBuffer_;
    int cursorScale_ = 0;  // the arrow's blocks in cursorBuffer_
    int cursorBufferScale_ = 0;
    WaylandSeat* cursorSeat_ = nullptr;
    HWND cursorWindow_ = 0;  // the window the pointer last entered
    uint32_t cursorSerial_ = 0;
    bool cursorHidden_ = false;
};

}  // namespace platform
