// The backend of a run without a display: the screen is a picture in memory,
// input comes from a schedule, and the clock is simulated, jumping straight
// to the next thing that can happen, so a run is exact and never sleeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/backend.h"
#include "platform/headless/scripted_input.h"

namespace platform {

class HeadlessBackend : public Backend {
public:
    // runFor counts from clockStart; event times are on the platform clock and in time order. The
    // picture is the physical screen: at a scale above 1 the desktop sees it block by block averaged.
    HeadlessBackend(Surface picture, DWORD clockStart, std::optional<DWORD> runFor,
                    std::vector<InputEvent> events, int scale = 1);

    DWORD Now() override { return Clock(); }
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent* event) override;

    int ScreenWidth() override { return width_; }
    int ScreenHeight() override { return height_; }
    int Scale() const override { return scale_; }
    MonitorLayout Monitors() override { return monitors_; }
    void CaptureScreen(Surface& into) override;

    // The screen is composed from the windows' surfaces when it is needed, so nothing is shown here.
    void WindowShown(HWND, const TopLevelInfo&, const Surface&) override {}
    void WindowHidden(HWND) override {}
    void WindowMoved(HWND, const Rect&) override {}
    void WindowDestroyed(HWND) override {}
    void Present(HWND, const Surface&) override {}
    bool WantsChanges() const override { return false; }

    Point CursorPos() override { return cursor_; }
    void SetCursorPos(Point position) override;
    void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }

    // The starting picture's memory, for the screen at the end of the run to be composed into: the desktop
    // has its own copy, so a run holds two screen-sized pictures, not three. Captures after it are black.
    Surface ReleasePicture();

    // Adds an event behind every scheduled one of the same time or earlier.
    void Schedule(const InputEvent& event);
    // Plays a script's events, each before the scheduled ones of its time, read one at a time as they fall due.
    void Play(std::unique_ptr<ScriptedInput> script);
    // The scheduled events not yet delivered, a script's counted only as far as it has been read.
    std::size_t PendingEvents() const { return pending_.size() + (scripted_ ? 1 : 0); }
    bool CursorVisible() const { return cursorVisible_; }
    // The monitors a test gives the screen, in desktop pixels; none: one over the whole screen.
    void SetMonitors(MonitorLayout layout) { monitors_ = std::move(layout); }

private:
    struct Pending {
        int64_t at;  // ms since clockStart
        InputEvent event;
    };

    DWORD Clock() const;
    // An absolute platform time as ms since clockStart, read within half the clock's range of now.
    int64_t Elapsed(DWORD time) const;
    Point Clamp(int x, int y) const;
    void ReadScript();

    Surface picture_;  // in desktop pixels
    int width_ = 0;
    int height_ = 0;
    int scale_;
    MonitorLayout monitors_;
    DWORD clockStart_;
    std::optional<int64_t> runFor_;
    int64_t elapsed_ = 0;
    std::deque<Pending> pending_;
    std::unique_ptr<ScriptedInput> script_;
    std::optional<Pending> scripted_;  // the script's next event
    Point cursor_;
    bool cursorVisible_ = true;
};

}  // namespace platform
