// The module process's backend inside a shared cover, against a stand-in guardian: the picture is
// read from the shared screen, each change is written there and named once a wait, input comes
// decoded from the socket, the board says the module lives and whether it is a lock, and a
// guardian that goes ends the run.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/shared_cover_backend.h"

namespace {

using namespace platform;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr HWND kSaver = 7;

class SharedCover : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0);
        ASSERT_TRUE(MakeGuardianBoard(boardFd_, board_));
        std::string error;
        screen_ = SharedScreen::Make(kWidth, kHeight, error);
        ASSERT_TRUE(screen_) << error;
        SharedCoverOptions options;
        options.link = {ends_[1], fcntl(boardFd_, F_DUPFD_CLOEXEC, 3), fcntl(screen_->Fd(), F_DUPFD_CLOEXEC, 3)};
        options.inputMustStayWithSaver = [this] { return locked_; };
        screen_->Row(1)[2] = 0x112233;  // the guardian's picture
        backend_ = SharedCoverBackend::Open(options, error);
        ASSERT_TRUE(backend_) << error;
    }
    void TearDown() override {
        backend_.reset();
        if (ends_[0] >= 0) close(ends_[0]);
        close(boardFd_);
    }
    // The damage the guardian gets for one wait; the plane it names is shown from then on, and the one shown
    // before is freed at once unless the compositor is to go on holding it.
    void Damage(std::vector<DamageRect>& rects, std::vector<DamagePoint>& points, bool release = true) {
        InputEvent event;
        EXPECT_EQ(backend_->Wait(backend_->Now(), &event), WaitResult::Deadline);
        GuardianMessage message;
        std::vector<uint8_t> payload;
        ASSERT_EQ(ReceiveGuardianMessage(ends_[0], message, &payload), 1);
        ASSERT_EQ(message.kind, GuardianMessage::Damaged);
        ASSERT_LT(message.detail, SharedScreen::kPlanes);
        EXPECT_EQ(screen_->State(message.detail), SharedScreen::PlaneState::Shown) << "handed over before it is named";
        EXPECT_NE(message.detail, screen_->Shown()) << "never the plane the compositor was given last";
        DecodeGuardianDamage(message, payload, rects, points);
        int before = screen_->Shown();
        screen_->SetShown(message.detail);
        if (release) screen_->SetState(before, SharedScreen::PlaneState::Free);
    }

    int ends_[2] = {-1, -1};
    int boardFd_ = -1;
    GuardianBoard* board_ = nullptr;
    std::unique_ptr<SharedScreen> screen_;
    std::unique_ptr<SharedCoverBackend> backend_;
    bool locked_ = true;
};

TEST_F(SharedCover, ThePictureIsTheSharedScreensAndChangesGoThereNamedOnceAWait) {
    EXPECT_EQ(backend_->ScreenWidth(), kWidth);
    Surface picture;
    backend_->CaptureScreen(picture);
    EXPECT_EQ(picture.Get(2, 1), 0x332211u) << "0x00RRGGBB on the screen, 0x00BBGGRR in a surface";

    Surface saver(kWidth, kHeight);
    TopLevelInfo info;
    info.rect = {0, 0, kWidth, kHeight};
    info.topmost = true;
    backend_->WindowShown(kSaver, info, saver);
    std::vector<DamageRect> rects;
    std::vector<DamagePoint> points;
    Damage(rects, points);
    ASSERT_EQ(rects.size(), 1u) << "a window that shows is drawn whole";
    EXPECT_EQ(rects[0].right, kWidth);
    saver.ClearChanges();
    saver.Set(5, 6, 0x0000FF);
    saver.Set(9, 1, 0x00FF00);
    backend_->Present(kSaver, saver);
    saver.ClearChanges();
    Damage(rects, points);
    EXPECT_EQ(screen_->Row(6)[5], 0xFF0000u);
    EXPECT_EQ(screen_->Row(1)[9], 0x00FF00u);
    EXPECT_TRUE(rects.empty());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x + points[1].x, 14);

    // An area goes as its rectangle, at the window's place.
    backend_->WindowMoved(kSaver, {0, 0, kWidth, kHeight});
    saver.Fill({10, 10, 20, 15}, 0xFFFFFF);
    backend_->Present(kSaver, saver);
    // Read before the wait, which composes the moved window from windows this fixture does not have.
    int drawn = 1 - screen_->Shown();
    EXPECT_EQ(screen_->Row(drawn, 14)[19], 0xFFFFFFu);
    EXPECT_EQ(screen_->Row(drawn, 6)[5], 0xFF0000u) << "the plane written now has what the other one got";
    Damage(rects, points);
    // Named as its rectangle or pixel by pixel, as the surface recorded it.
    for (int y = 10; y < 15; ++y) {
        for (int x = 10; x < 20; ++x) {
            bool named = false;
            for (const DamageRect& r : rects) named = named || (r.left <= x && r.top <= y && r.right > x && r.bottom > y);
            for (const DamagePoint& p : points) named = named || (p.x == x && p.y == y);
            EXPECT_TRUE(named) << x << "," << y;
        }
    }
}

// The compositor may read a plane it was given until it lets it go: the module writes neither of the two
// while both are held, and what it drew meanwhile is named, composed again, once one is free.
TEST_F(SharedCover, NoPlaneTheCompositorHoldsIsWrittenAndHeldChangesComeOnceOneIsFree) {
    Surface saver(kWidth, kHeight);
    TopLevelInfo info;
    info.rect = {0, 0, kWidth, kHeight};
    info.topmost = true;
    backend_->WindowShown(kSaver, info, saver);
    std::vector<DamageRect> rects;
    std::vector<DamagePoint> points;
    Damage(rects, points);
    saver.ClearChanges();
    saver.Set(3, 4, 0x0000FF);
    backend_->Present(kSaver, saver);
    saver.ClearChanges();
    Damage(rects, points, false);
    int held = 1 - screen_->Shown();
    ASSERT_EQ(screen_->State(held), SharedScreen::PlaneState::Shown);
    const uint32_t before = screen_->Row(held, 8)[7];
    saver.Set(7, 8, 0x00FF00);
    backend_->Present(kSaver, saver);
    saver.ClearChanges();
    InputEvent event;
    EXPECT_EQ(backend_->Wait(backend_->Now(), &event), WaitResult::Deadline);
    GuardianMessage message;
    std::vector<uint8_t> payload;
    EXPECT_EQ(ReceiveGuardianMessage(ends_[0], message, &payload), 0) << "nothing to name while both are held";
    EXPECT_EQ(screen_->Row(held, 8)[7], before);
    EXPECT_EQ(screen_->Row(8)[7], 0u) << "the plane shown is left alone too";

    screen_->SetState(held, SharedScreen::PlaneState::Free);
    Damage(rects, points);
    EXPECT_EQ(screen_->Shown(), held);
    EXPECT_EQ(screen_->Row(4)[3], 0xFF0000u) << "brought up to date before it was written";
    bool named = false;
    for (const DamageRect& r : rects) named = named || (r.left <= 7 && r.top <= 8 && r.right > 7 && r.bottom > 8);
    EXPECT_TRUE(named);
}

TEST_F(SharedCover, InputComesDecodedAndTheBoardSaysTheModuleLives) {
    GuardianMessage key;
    key.kind = GuardianMessage::KeyDown;
    key.detail = 'A';
    key.character = 'A';
    key.state = kSharedShift;
    key.x = 30;
    key.y = 20;
    ASSERT_TRUE(SendGuardianMessage(ends_[0], key));
    GuardianMessage button;
    button.kind = GuardianMessage::ButtonDown;
    button.detail = 3;
    button.x = 30;
    button.y = 20;
    ASSERT_TRUE(SendGuardianMessage(ends_[0], button));
    InputEvent event;
    ASSERT_EQ(backend_->Wait(backend_->Now() + 1000, &event), WaitResult::Event);
    EXPECT_EQ(event.kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(event.vk, 'A');
    EXPECT_EQ(event.character, 'A');
    EXPECT_TRUE(event.shift);
    EXPECT_FALSE(event.ctrl);
    EXPECT_EQ(event.x, 30);
    EXPECT_EQ(backend_->CursorPos().y, 20);
    ASSERT_EQ(backend_->Wait(backend_->Now() + 1000, &event), WaitResult::Event);
    EXPECT_EQ(event.kind, InputEvent::Kind::ButtonDown);
    EXPECT_EQ(event.button, Button::Right);
    EXPECT_GT(board_->beats.load(), 0u);
    EXPECT_EQ(board_->locked.load(), 1);
}

TEST_F(SharedCover, TheMonitorsAreTheGuardiansOutputsAndDialogsGoToTheOneWithThePointer) {
    EXPECT_TRUE(backend_->Monitors().monitors.empty()) << "none told: the whole screen is one";
    screen_->SetLayout({{{0, 0, 40, 48}, {40, 0, 64, 24}}, 1, 2});
    MonitorLayout layout = backend_->Monitors();
    ASSERT_EQ(layout.monitors.size(), 2u);
    EXPECT_EQ(layout.monitors[1], (Rect{40, 0, 64, 24}));
    EXPECT_EQ(layout.primary, 1u);
    EXPECT_EQ(backend_->Scale(), 2) << "the densest output's";
    // The pointer's output not known to the guardian: the one where the module last heard of it.
    screen_->SetLayout({{{0, 0, 40, 48}, {40, 0, 64, 24}}, -1, 1});
    EXPECT_EQ(backend_->Monitors().primary, 0u) << "the screen's centre, before any input";
    GuardianMessage move;
    move.kind = GuardianMessage::PointerMove;
    move.x = 50;
    move.y = 10;
    ASSERT_TRUE(SendGuardianMessage(ends_[0], move));
    InputEvent event;
    ASSERT_EQ(backend_->Wait(backend_->Now() + 1000, &event), WaitResult::Event);
    EXPECT_EQ(backend_->Monitors().primary, 1u);
}

TEST_F(SharedCover, OnlyAModuleThatShowedItsSaverSaysItClosed) {
    GuardianMessage message;
    backend_->ModuleClosed();
    EXPECT_EQ(ReceiveGuardianMessage(ends_[0], message), 0) << "nothing was shown, so no password was asked";
    Surface saver(kWidth, kHeight);
    TopLevelInfo info;
    info.rect = {0, 0, kWidth, kHeight};
    info.topmost = true;
    backend_->WindowShown(kSaver, info, saver);
    backend_->ModuleClosed();
    // What the window showed goes first, then the close.
    std::vector<uint8_t> payload;
    ASSERT_EQ(ReceiveGuardianMessage(ends_[0], message, &payload), 1);
    EXPECT_EQ(message.kind, GuardianMessage::Damaged);
    ASSERT_EQ(ReceiveGuardianMessage(ends_[0], message, &payload), 1);
    EXPECT_EQ(message.kind, GuardianMessage::Closed);
}

TEST_F(SharedCover, AGuardianThatGoesEndsTheRun) {
    close(ends_[0]);
    ends_[0] = -1;
    InputEvent event;
    try {
        backend_->Wait(backend_->Now() + 1000, &event);
        ADD_FAILURE() << "the wait went on";
    } catch (const RunEnded& ended) {
        EXPECT_EQ(ended.status, 1);
    }
}

}  // namespace
