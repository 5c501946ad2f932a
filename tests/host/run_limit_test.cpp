// The time limit of a run on a display: a wait never passes the end, and one that reaches it says the
// run's time is up, also where the platform clock wraps during the run.
#include "host/run_limit.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// A display whose clock moves only by waiting: to the deadline, or by `step` for an input event.
class ClockedBackend : public Backend {
public:
    ClockedBackend(DWORD start, std::vector<std::optional<DWORD>>& deadlines) : now_(start), deadlines_(deadlines) {}
    DWORD step = 0;  // 0: no input comes, the wait lasts until its deadline

    DWORD Now() override { return now_; }
    WaitResult Wait(std::optional<DWORD> deadline, InputEvent*) override {
        deadlines_.push_back(deadline);
        if (step != 0) {
            now_ += step;
            return WaitResult::Event;
        }
        if (deadline) now_ = *deadline;
        return WaitResult::Deadline;
    }
    int ScreenWidth() override { return 64; }
    int ScreenHeight() override { return 64; }
    void CaptureScreen(Surface&) override {}
    void WindowShown(HWND, const TopLevelInfo&, const Surface&) override {}
    void WindowHidden(HWND) override {}
    void WindowMoved(HWND, const Rect&) override {}
    void WindowDestroyed(HWND) override {}
    void Present(HWND, const Surface&) override {}
    Point CursorPos() override { return {}; }
    void SetCursorPos(Point) override {}
    void SetCursorVisible(bool) override {}

private:
    DWORD now_;
    std::vector<std::optional<DWORD>>& deadlines_;
};

TEST(RunLimit, AWaitEndsAtTheRunsEndAndThenTheRunIsOver) {
    for (DWORD start : {DWORD{1000}, DWORD{0xFFFFFF00}}) {  // the second wraps during the run
        SCOPED_TRACE(start);
        std::vector<std::optional<DWORD>> deadlines;
        auto clocked = std::make_unique<ClockedBackend>(start, deadlines);
        ClockedBackend& display = *clocked;
        std::unique_ptr<Backend> limited = LimitRun(std::move(clocked), 500);
        InputEvent event;

        // A timer due before the end keeps its own deadline; input passes through.
        EXPECT_EQ(limited->Wait(start + 100, &event), WaitResult::Deadline);
        display.step = 150;
        EXPECT_EQ(limited->Wait(std::nullopt, &event), WaitResult::Event);
        display.step = 0;
        // No timer, or one due after the end: the wait ends at the end, and the run with it.
        EXPECT_EQ(limited->Wait(start + 900, &event), WaitResult::Expired);
        EXPECT_EQ(limited->Wait(std::nullopt, &event), WaitResult::Expired);
        ASSERT_EQ(deadlines.size(), 3u) << "a wait past the end reached the display";
        EXPECT_EQ(deadlines[0], start + 100);
        EXPECT_EQ(deadlines[1], start + 500);
        EXPECT_EQ(deadlines[2], start + 500);
        EXPECT_EQ(display.Now(), start + 500);
    }
}

}  // namespace
}  // namespace platform
