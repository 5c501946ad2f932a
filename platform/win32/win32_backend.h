// The Windows backend: the virtual screen captured before anything covers it,
// each top-level window a native popup that shows its surface (the saver's
// topmost over every monitor), Windows' input as the platform's events, the
// performance counter as the clock. In a preview the windows are children of
// the window Windows lent, over a copy of the screen shrunk to its size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/backend.h"
#include "platform/win32/native.h"

namespace platform {

struct Win32Options {
    int scale = 0;                       // desktop pixels shown as scale x scale blocks; 0: the monitor's DPI
    win32::NativeWindow owner = 0;       // the settings' owner (/c:HWND)
    win32::NativeWindow previewParent = 0;  // set: the preview (/p HWND) inside this window
};

class Win32Backend : public Backend {
public:
    // Captures the screen at once. nullptr with a reason when there is no screen to run on.
    static std::unique_ptr<Win32Backend> Open(const Win32Options& options, std::string& error);

    DWORD Now() override;
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override;

    int ScreenWidth() override { return width_; }
    int ScreenHeight() override { return height_; }
    int Scale() const override { return scale_; }
    MonitorLayout Monitors() override;
    void CaptureScreen(Surface& into) override { into = captured_; }

    void WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) override;
    void WindowHidden(HWND window) override;
    void WindowMoved(HWND window, const Rect& rect) override;
    void WindowRetitled(HWND window, const std::string& title) override;
    void WindowDestroyed(HWND window) override;
    void Present(HWND window, const Surface& pixels) override;
    void WindowActivated(HWND window) override;

    Point CursorPos() override;
    void SetCursorPos(Point position) override;
    void SetCursorVisible(bool visible) override;

    bool Preview() const { return options_.previewParent != 0; }
    // The preview's parent is gone: the run is over.
    bool PreviewEnded() const { return previewEnded_; }

private:
    explicit Win32Backend(const Win32Options& options) : options_(options) {}

    struct Shown {
        win32::NativeWindow native = 0;
        Rect rect;  // desktop pixels
        bool visible = false;
        int pictureWidth = 0;  // the native picture's size, which follows the surface's
        int pictureHeight = 0;
    };

    win32::ScreenRect Physical(const Rect& rect) const;
    bool Translate(const win32::Event& native, InputEvent& event);
    void CopyAll(Shown& shown, const Surface& pixels);
    void CopyChanges(Shown& shown, const Surface& pixels);
    HWND Owned(win32::NativeWindow native) const;

    Win32Options options_;
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    win32::ScreenRect screen_;  // the virtual screen; in a preview the parent's client area
    Surface captured_;
    std::map<HWND, Shown> windows_;
    std::vector<uint8_t> dirtyTiles_;
    bool previewEnded_ = false;
};

}  // namespace platform
