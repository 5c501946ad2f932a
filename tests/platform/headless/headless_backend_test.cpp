// The headless backend's clock, its schedule of input and its cursor.
#include "platform/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Well above zero, so cases can name a time before the start, such as kStart - 10 = 990, without
// wrapping the unsigned DWORD.
constexpr DWORD kStart = 1000;

// Tests that queue several moves give each its own x, which then tells which of them Wait handed
// back.
InputEvent MoveAt(DWORD time, int16_t x = 0, int16_t y = 0) {
    InputEvent event;
    event.kind = InputEvent::Kind::PointerMove;
    event.time = time;
    event.x = x;
    event.y = y;
    return event;
}

// The screen is 100 by 80, so cursor positions run from 0 to 99 across and 0 to 79 down. runFor is
// a length, not a clock value: 500 from kStart ends the run at 1500, and nullopt means no end.
HeadlessBackend MakeBackend(std::optional<DWORD> runFor, std::vector<InputEvent> events, DWORD start = kStart) {
    return HeadlessBackend(Surface(100, 80, RGB(1, 2, 3)), start, runFor, std::move(events));
}

struct SingleWaitCase {
    const char* name;
    std::optional<DWORD> runFor;
    std::vector<DWORD> eventTimes;
    std::optional<DWORD> deadline;
    WaitResult result;
    DWORD now;
};

// The earliest of next event, deadline and end of run decides the result and the clock. On a tie
// the event beats the other two and the deadline beats the end: with a run of 500, a deadline of
// 1500 gives Deadline, while 1501 gives Expired, both at 1500. A time already passed is due at
// once and does not turn the clock back.
TEST(HeadlessBackendWait, FirstWaitFromAFreshRun) {
    const std::vector<SingleWaitCase> cases = {
        {"nothing can happen", std::nullopt, {}, std::nullopt, WaitResult::Idle, kStart},
        {"nothing until the run ends", 500, {}, std::nullopt, WaitResult::Expired, kStart + 500},
        {"deadline exactly at the end", 500, {}, kStart + 500, WaitResult::Deadline, kStart + 500},
        {"deadline past the end", 500, {}, kStart + 501, WaitResult::Expired, kStart + 500},
        {"deadline before the end", 500, {}, kStart + 200, WaitResult::Deadline, kStart + 200},
        {"event exactly at the end", 500, {kStart + 500}, std::nullopt, WaitResult::Event, kStart + 500},
        {"event after the end", 500, {kStart + 501}, std::nullopt, WaitResult::Expired, kStart + 500},
        {"event after the end, earlier deadline", 500, {kStart + 501}, kStart + 400, WaitResult::Deadline,
         kStart + 400},
        {"event exactly at the deadline", std::nullopt, {kStart + 300}, kStart + 300, WaitResult::Event, kStart + 300},
        {"event just after the deadline", std::nullopt, {kStart + 301}, kStart + 300, WaitResult::Deadline,
         kStart + 300},
        {"event with no deadline", std::nullopt, {kStart + 9000}, std::nullopt, WaitResult::Event, kStart + 9000},
        {"deadline already passed", std::nullopt, {}, kStart - 10, WaitResult::Deadline, kStart},
        {"event already due", std::nullopt, {kStart - 10}, kStart + 5, WaitResult::Event, kStart},
    };
    for (const SingleWaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InputEvent> events;
        for (DWORD time : c.eventTimes) events.push_back(MoveAt(time));
        // Wait moves the clock and takes events off the queue, so each case needs a fresh backend.
        HeadlessBackend backend = MakeBackend(c.runFor, events);
        InputEvent event;
        EXPECT_EQ(backend.Wait(c.deadline, &event), c.result);
        EXPECT_EQ(backend.Now(), c.now);
        if (c.result == WaitResult::Event) {
            // An overdue event is stamped with the time it is handed over: scheduled for 990, it
            // comes back as 1000.
            EXPECT_EQ(event.time, c.now);
        }
    }
}

TEST(HeadlessBackendWait, ARunGoesFromEventToDeadlineToTheEnd) {
    // Two events at one instant keep their order; the one after the end never arrives.
    HeadlessBackend backend = MakeBackend(5000, {MoveAt(1200, 1), MoveAt(1200, 2), MoveAt(3000, 3), MoveAt(7000, 4)});
    struct Step {
        std::optional<DWORD> deadline;
        WaitResult result;
        DWORD now;
        // Compared only in rows that expect an event; 0 is a filler elsewhere.
        int16_t eventX;
    };
    // One backend goes through all the rows, so each starts from the clock the row before left.
    // The run ends at 1000 + 5000 = 6000. The deadline of 1150 comes when the clock already reads
    // 1200 and leaves it there, and once expired the run stays expired.
    const std::vector<Step> steps = {
        {1100, WaitResult::Deadline, 1100, 0},   {1500, WaitResult::Event, 1200, 1},
        {1500, WaitResult::Event, 1200, 2},      {1150, WaitResult::Deadline, 1200, 0},
        {std::nullopt, WaitResult::Event, 3000, 3}, {6000, WaitResult::Deadline, 6000, 0},
        {6001, WaitResult::Expired, 6000, 0},    {std::nullopt, WaitResult::Expired, 6000, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        InputEvent event;
        // A wrong result leaves the wrong clock and queue for later steps, so the test stops here.
        ASSERT_EQ(backend.Wait(steps[i].deadline, &event), steps[i].result);
        EXPECT_EQ(backend.Now(), steps[i].now);
        if (steps[i].result == WaitResult::Event) {
            EXPECT_EQ(event.x, steps[i].eventX);
        }
    }
    // Expiry does not empty the queue: the move at 7000 is still counted.
    EXPECT_EQ(backend.PendingEvents(), 1u);
}

// The run starts 0x100 before the 32-bit clock wraps and lasts 0x200, so it ends at 0x100. As a
// plain number 0x50 looks long past at the start; the results hold only if times are compared by
// their distance from the clock.
TEST(HeadlessBackendWait, TheClockRunsOnAcrossItsWrap) {
    constexpr DWORD start = 0xFFFFFF00u;
    HeadlessBackend backend = MakeBackend(0x200, {MoveAt(0x50)}, start);
    InputEvent event;
    EXPECT_EQ(backend.Wait(0xFFFFFFF0u, &event), WaitResult::Deadline);
    EXPECT_EQ(backend.Now(), 0xFFFFFFF0u);
    EXPECT_EQ(backend.Wait(std::nullopt, &event), WaitResult::Event);
    EXPECT_EQ(backend.Now(), 0x50u);
    EXPECT_EQ(backend.Wait(0x100, &event), WaitResult::Deadline);
    EXPECT_EQ(backend.Wait(0x101, &event), WaitResult::Expired);
    EXPECT_EQ(backend.Now(), 0x100u);
}

TEST(HeadlessBackendSchedule, KeepsTimeOrderAndArrivalOrderWithinAnInstant) {
    HeadlessBackend backend = MakeBackend(std::nullopt, {MoveAt(1300, 1), MoveAt(1300, 2)});
    backend.Schedule(MoveAt(1100, 3));
    backend.Schedule(MoveAt(1300, 4));
    backend.Schedule(MoveAt(1200, 5));
    std::vector<int16_t> order;
    // With no deadline and no end, Wait returns Idle once the queue is empty, which ends the loop.
    InputEvent event;
    while (backend.Wait(std::nullopt, &event) == WaitResult::Event) order.push_back(event.x);
    EXPECT_EQ(order, (std::vector<int16_t>{3, 5, 1, 2, 4}));
}

// A script of given events, counting how many the backend has read.
class ListedInput : public ScriptedInput {
public:
    ListedInput(std::vector<InputEvent> events, std::size_t& read) : events_(std::move(events)), read_(read) {}
    bool Next(InputEvent& event) override {
        if (read_ == events_.size()) return false;
        event = events_[read_++];
        return true;
    }

private:
    std::vector<InputEvent> events_;
    std::size_t& read_;
};

TEST(HeadlessBackendPlay, AScriptIsReadAsItFallsDueAndGoesFirstWithinAnInstant) {
    HeadlessBackend backend = MakeBackend(std::nullopt, {MoveAt(1200, 1), MoveAt(1300, 2)});
    std::size_t read = 0;
    backend.Play(std::make_unique<ListedInput>(
        std::vector<InputEvent>{MoveAt(1100, 10), MoveAt(1200, 11), MoveAt(1300, 12), MoveAt(1400, 13)}, read));
    backend.Schedule(MoveAt(1300, 3));
    EXPECT_EQ(read, 1u) << "only the next event is read ahead";
    std::vector<int16_t> order;
    InputEvent event;
    while (backend.Wait(std::nullopt, &event) == WaitResult::Event) {
        order.push_back(event.x);
        EXPECT_LE(read, order.size() + 1);
    }
    EXPECT_EQ(order, (std::vector<int16_t>{10, 11, 1, 12, 2, 3, 13}));
    EXPECT_EQ(backend.PendingEvents(), 0u);
}

TEST(HeadlessBackendCursor, StartsCentredFollowsThePointerAndStopsAtTheEdge) {
    // The key carries a position of its own, so taking the position from it would show as x = 10
    // below.
    InputEvent key = MoveAt(kStart + 2, 10, 10);
    key.kind = InputEvent::Kind::KeyDown;
    InputEvent button = MoveAt(kStart + 3, 30, 35);
    button.kind = InputEvent::Kind::ButtonDown;
    HeadlessBackend backend = MakeBackend(std::nullopt, {MoveAt(kStart + 1, 500, -3), key, button});
    EXPECT_EQ(backend.CursorPos().x, 50);
    EXPECT_EQ(backend.CursorPos().y, 40);

    InputEvent event;
    ASSERT_EQ(backend.Wait(std::nullopt, &event), WaitResult::Event);
    // The move asked for 500, -3. The event itself is clamped too, so it agrees with the cursor.
    EXPECT_EQ(event.x, 99);
    EXPECT_EQ(event.y, 0);
    EXPECT_EQ(backend.CursorPos().x, 99);
    EXPECT_EQ(backend.CursorPos().y, 0);
    ASSERT_EQ(backend.Wait(std::nullopt, &event), WaitResult::Event);
    EXPECT_EQ(backend.CursorPos().x, 99) << "a key does not move the pointer";
    ASSERT_EQ(backend.Wait(std::nullopt, &event), WaitResult::Event);
    EXPECT_EQ(backend.CursorPos().x, 30);
    EXPECT_EQ(backend.CursorPos().y, 35);

    struct Case {
        Point asked;
        Point got;
    };
    // The axes are clamped separately: -40, 500 gives 0, 79. The screen size is the first value
    // out of range, so 100, 80 gives 99, 79.
    const std::vector<Case> cases = {
        {{5, 6}, {5, 6}}, {{-1, 6}, {0, 6}}, {{100, 80}, {99, 79}}, {{99, 79}, {99, 79}}, {{-40, 500}, {0, 79}},
    };
    for (const Case& c : cases) {
        backend.SetCursorPos(c.asked);
        EXPECT_EQ(backend.CursorPos().x, c.got.x) << c.asked.x << "," << c.asked.y;
        EXPECT_EQ(backend.CursorPos().y, c.got.y) << c.asked.x << "," << c.asked.y;
    }
}

TEST(HeadlessBackendScreen, EveryCaptureIsTheStartingPictureUntilItsMemoryIsTaken) {
    HeadlessBackend backend = MakeBackend(std::nullopt, {});
    EXPECT_EQ(backend.ScreenWidth(), 100);
    EXPECT_EQ(backend.ScreenHeight(), 80);
    Surface first;
    backend.CaptureScreen(first);
    // Writes into the caller's copy; the next capture must not show it.
    first.Set(3, 4, 0);
    Surface second;
    backend.CaptureScreen(second);
    EXPECT_EQ(second.Get(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(second.Width(), 100);

    // Its memory goes to the screen at the end of a run; the screen keeps its size.
    Surface released = backend.ReleasePicture();
    EXPECT_EQ(released.Get(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(backend.ScreenWidth(), 100);
    EXPECT_EQ(backend.ScreenHeight(), 80);
    Surface after;
    backend.CaptureScreen(after);
    EXPECT_EQ(after.Width(), 100);
    EXPECT_EQ(after.Get(3, 4), 0u);
}

// Blocks of 2 by 2 turn 5 by 4 pixels into 2 by 2, the odd fifth column adding none. The first
// block has one pixel of 50, 60, 70 and three of 10, 20, 30, so its red is (50 + 30) / 4 = 20, its
// green (60 + 60) / 4 = 30 and its blue (70 + 90) / 4 = 40.
TEST(HeadlessBackendScreen, AtAScaleTheDesktopGetsTheBlockAveragedPicture) {
    Surface physical(5, 4, RGB(10, 20, 30));
    physical.Set(0, 0, RGB(50, 60, 70));
    HeadlessBackend backend(physical, 0, std::nullopt, {}, 2);
    EXPECT_EQ(backend.Scale(), 2);
    EXPECT_EQ(backend.ScreenWidth(), 2);
    EXPECT_EQ(backend.ScreenHeight(), 2);
    Surface captured;
    backend.CaptureScreen(captured);
    EXPECT_EQ(captured.Get(0, 0), RGB(20, 30, 40));
    EXPECT_EQ(captured.Get(1, 1), RGB(10, 20, 30));
}

}  // namespace
}  // namespace platform
