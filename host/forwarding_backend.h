// A backend that passes every call to the run's backend, for the host's watches on a run (the
// recording, the time limit) to override only the calls they look at.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/core/backend.h"

namespace platform {

class ForwardingBackend : public Backend {
public:
    explicit ForwardingBackend(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}

    DWORD Now() override { return inner_->Now(); }
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override { return inner_->Wait(deadline, event); }
    int ScreenWidth() override { return inner_->ScreenWidth(); }
    int ScreenHeight() override { return inner_->ScreenHeight(); }
    int Scale() const override { return inner_->Scale(); }
    MonitorLayout Monitors() override { return inner_->Monitors(); }
    void CaptureScreen(Surface& into) override { inner_->CaptureScreen(into); }
    void WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) override {
        inner_->WindowShown(window, info, pixels);
    }
    void WindowHidden(HWND window) override { inner_->WindowHidden(window); }
    void WindowMoved(HWND window, const Rect& rect) override { inner_->WindowMoved(window, rect); }
    void WindowRetitled(HWND window, const std::string& title) override { inner_->WindowRetitled(window, title); }
    void WindowDestroyed(HWND window) override { inner_->WindowDestroyed(window); }
    void Present(HWND window, const Surface& pixels) override { inner_->Present(window, pixels); }
    bool WantsChanges() const override { return inner_->WantsChanges(); }
    bool WindowManagerRuns() override { return inner_->WindowManagerRuns(); }
    void WindowActivated(HWND window) override { inner_->WindowActivated(window); }
    Point CursorPos() override { return inner_->CursorPos(); }
    void SetCursorPos(Point position) override { inner_->SetCursorPos(position); }
    void SetCursorVisible(bool visible) override { inner_->SetCursorVisible(visible); }

protected:
    Backend& Inner() { return *inner_; }

private:
    std::unique_ptr<Backend> inner_;
};

}  // namespace platform
