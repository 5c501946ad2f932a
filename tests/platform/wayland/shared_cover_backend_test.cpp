// The module process's backend inside a shared cover, against a stand-in guardian: the picture is
// read from the shared screen, each change is written there and named once a wait, input comes
// decoded from the socket, the board says the module lives and whether it is a lock, and a
// guardian that goes ends the run. Where the planes hold the platform's own order the desktop's
// surface lies in the plane being written, and a window over the saver keeps the saver's pixels.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/core/message_queue.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/shared_cover_backend.h"

namespace {

using namespace platform;

// At 64 by 48 the centre is (32, 24), which the monitor test needs to fall in its left output, the
// one that spans x 0 to 40.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr HWND kSaver = 7;

class SharedCover : public testing::Test {
protected:
    explicit SharedCover(SharedScreen::PixelOrder order = SharedScreen::PixelOrder::Xrgb) : order_(order) {}
    void SetUp() override {
        ASSERT_TRUE(MakeGuardianBoard(boardFd_, board_));
        std::string error;
        screen_ = SharedScreen::Make(kWidth, kHeight, error, order_);
        ASSERT_TRUE(screen_) << error;
        screen_->Row(1)[2] = 0x112233;  // the guardian's picture
        OpenBackend();
    }
    // A module process started on the guardian's screen as it stands.
    void OpenBackend() {
        if (ends_[0] >= 0) close(ends_[0]);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0);
        SharedCoverOptions options;
        options.link = {ends_[1], fcntl(boardFd_, F_DUPFD_CLOEXEC, 3), fcntl(screen_->Fd(), F_DUPFD_CLOEXEC, 3)};
        options.inputMustStayWithSaver = [this] { return locked_; };
        std::string error;
        backend_ = SharedCoverBackend::Open(options, error);
        ASSERT_TRUE(backend_) << error;
    }
    void TearDown() override {
        ResetDesktop();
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

    // The saver shown and one change of it handed over, the compositor still holding the plane shown before,
    // which it returns.
    int HandOverWithTheOtherHeld(Surface& saver, std::vector<DamageRect>& rects, std::vector<DamagePoint>& points) {
        backend_->WindowShown(kSaver, SaverInfo(), saver);
        Damage(rects, points);
        saver.ClearChanges();
        saver.Set(3, 4, 0x0000FF);
        backend_->Present(kSaver, saver);
        saver.ClearChanges();
        Damage(rects, points, false);
        return 1 - screen_->Shown();
    }
    static TopLevelInfo SaverInfo() {
        TopLevelInfo info;
        info.rect = {0, 0, kWidth, kHeight};
        info.topmost = true;
        return info;
    }

    int ends_[2] = {-1, -1};
    int boardFd_ = -1;
    GuardianBoard* board_ = nullptr;
    std::unique_ptr<SharedScreen> screen_;
    std::unique_ptr<SharedCoverBackend> backend_;
    bool locked_ = true;
    SharedScreen::PixelOrder order_;
};

// The planes in the platform's own order (XBGR8888), as where the compositor takes it.
class SharedCoverInPlace : public SharedCover {
protected:
    SharedCoverInPlace() : SharedCover(SharedScreen::PixelOrder::Xbgr) {}
    // The plane the surface lies in (the module maps the screen at addresses of its own): a pixel marked there
    // for a moment, unrecorded.
    int PlaneOf(Surface& surface) const {
        ColorRef& corner = surface.Data()[static_cast<std::size_t>(kWidth) * kHeight - 1];
        ColorRef kept = corner;
        corner = 0x00ABCDEF;
        int found = -1;
        for (int plane = 0; plane < SharedScreen::kPlanes; ++plane) {
            if (screen_->Row(plane, kHeight - 1)[kWidth - 1] == 0x00ABCDEF) found = found < 0 ? plane : -2;
        }
        corner = kept;
        return found;
    }
    // One wait of the desktop's loop, the compositor letting go of the plane it showed as soon as a newer one
    // is handed over; the guardian shows what the module names.
    void Tick() {
        PresentChanges();
        screen_->SetState(screen_->Shown(), SharedScreen::PlaneState::Free);
        InputEvent event;
        ASSERT_EQ(TheBackend().Wait(TheBackend().Now(), &event), WaitResult::Deadline);
        GuardianMessage message;
        std::vector<uint8_t> payload;
        while (ReceiveGuardianMessage(ends_[0], message, &payload) == 1) {
            if (message.kind == GuardianMessage::Damaged) screen_->SetShown(message.detail);
        }
    }
    ColorRef Shown(int x, int y) const { return screen_->Row(screen_->Shown(), y)[x]; }
};

TEST_F(SharedCover, ThePictureIsTheSharedScreensAndChangesGoThereNamedOnceAWait) {
    EXPECT_EQ(backend_->ScreenWidth(), kWidth);
    Surface picture;
    backend_->CaptureScreen(picture);
    EXPECT_EQ(picture.Get(2, 1), 0x332211u) << "0x00RRGGBB on the screen, 0x00BBGGRR in a surface";

    Surface saver(kWidth, kHeight);
    TopLevelInfo info = SaverInfo();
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
    std::vector<DamageRect> rects;
    std::vector<DamagePoint> points;
    int held = HandOverWithTheOtherHeld(saver, rects, points);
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

// A module process started again just after its predecessor handed a plane over finds the compositor still
// holding the one shown before: it writes that plane only once the guardian gives it back.
TEST_F(SharedCover, AModuleStartedAgainWritesNoPlaneTheCompositorStillHolds) {
    Surface saver(kWidth, kHeight);
    std::vector<DamageRect> rects;
    std::vector<DamagePoint> points;
    int held = HandOverWithTheOtherHeld(saver, rects, points);
    screen_->Row(held, 8)[7] = 0xABCDEF;  // what the compositor may still be reading

    backend_.reset();
    OpenBackend();
    backend_->WindowShown(kSaver, SaverInfo(), saver);
    saver.Set(7, 8, 0x00FF00);
    backend_->Present(kSaver, saver);
    saver.ClearChanges();
    InputEvent event;
    EXPECT_EQ(backend_->Wait(backend_->Now(), &event), WaitResult::Deadline);
    GuardianMessage message;
    std::vector<uint8_t> payload;
    EXPECT_EQ(ReceiveGuardianMessage(ends_[0], message, &payload), 0) << "nothing named while both are held";
    EXPECT_EQ(screen_->Row(held, 8)[7], 0xABCDEFu) << "the plane the compositor holds is not written";

    screen_->SetState(held, SharedScreen::PlaneState::Free);
    Damage(rects, points);
    EXPECT_EQ(screen_->Shown(), held);
    EXPECT_NE(screen_->Row(8)[7], 0xABCDEFu) << "written once it was given back";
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
    // Both messages are queued before the first wait; each wait must hand out one event, in the
    // order sent.
    ASSERT_TRUE(SendGuardianMessage(ends_[0], button));
    InputEvent event;
    ASSERT_EQ(backend_->Wait(backend_->Now() + 1000, &event), WaitResult::Event);
    EXPECT_EQ(event.kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(event.vk, 'A');
    EXPECT_EQ(event.character, 'A');
    EXPECT_TRUE(event.shift);
    EXPECT_FALSE(event.ctrl);
    EXPECT_EQ(event.x, 30);
    // No pointer move was sent: the cursor position comes from the coordinates the key message
    // carried.
    EXPECT_EQ(backend_->CursorPos().y, 20);
    ASSERT_EQ(backend_->Wait(backend_->Now() + 1000, &event), WaitResult::Event);
    EXPECT_EQ(event.kind, InputEvent::Kind::ButtonDown);
    EXPECT_EQ(event.button, Button::Right);
    EXPECT_GT(board_->beats.load(), 0u);
    EXPECT_EQ(board_->locked.load(), 1);
}

TEST_F(SharedCover, TheMonitorsAreTheGuardiansOutputsAndDialogsGoToTheOneWithThePointer) {
    EXPECT_TRUE(backend_->Monitors().monitors.empty()) << "none told: the whole screen is one";
    // The 1 is the index of the output with the pointer and returns as primary; the 2 is the
    // scale.
    screen_->SetLayout({{{0, 0, 40, 48}, {40, 0, 64, 24}}, 1, 2});
    MonitorLayout layout = backend_->Monitors();
    ASSERT_EQ(layout.monitors.size(), 2u);
    EXPECT_EQ(layout.monitors[1], (Rect{40, 0, 64, 24}));
    EXPECT_EQ(layout.primary, 1u);
    EXPECT_EQ(backend_->Scale(), 2) << "the densest output's";
    // The pointer's output not known to the guardian: the one where the module last heard of it.
    screen_->SetLayout({{{0, 0, 40, 48}, {40, 0, 64, 24}}, -1, 1});
    // With -1 for the pointer's output, the centre (32, 24) decides, and it lies in the output
    // from x 0 to 40.
    EXPECT_EQ(backend_->Monitors().primary, 0u) << "the screen's centre, before any input";
    GuardianMessage move;
    move.kind = GuardianMessage::PointerMove;
    move.x = 50;
    move.y = 10;
    ASSERT_TRUE(SendGuardianMessage(ends_[0], move));
    InputEvent event;
    ASSERT_EQ(backend_->Wait(backend_->Now() + 1000, &event), WaitResult::Event);
    // The layout still says -1, so the answer comes from the move: (50, 10) lies in the second
    // output, x 40 to 64 and y 0 to 24.
    EXPECT_EQ(backend_->Monitors().primary, 1u);
}

TEST_F(SharedCover, OnlyAModuleThatShowedItsSaverSaysItClosed) {
    GuardianMessage message;
    backend_->ModuleClosed();
    EXPECT_EQ(ReceiveGuardianMessage(ends_[0], message), 0) << "nothing was shown, so no password was asked";
    Surface saver(kWidth, kHeight);
    TopLevelInfo info = SaverInfo();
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
        // The closed peer has to end this by exception; an ordinary return, even at the deadline,
        // reaches the failure below.
        backend_->Wait(backend_->Now() + 1000, &event);
        ADD_FAILURE() << "the wait went on";
    } catch (const RunEnded& ended) {
        EXPECT_EQ(ended.status, 1);
    }
}

}  // namespace

namespace {

TEST_F(SharedCoverInPlace, TheSaverDrawsInThePlaneBeingWrittenAndOnlyOnceTheCompositorLetsGoOfTheOther) {
    Surface picture;
    backend_->CaptureScreen(picture);
    EXPECT_EQ(picture.Get(2, 1), 0x112233u) << "the platform's order on both sides";
    int first = PlaneOf(picture);
    ASSERT_EQ(first, 1 - screen_->Shown()) << "the desktop's surface is the plane the module writes";
    TopLevelInfo info = SaverInfo();
    backend_->WindowShown(kSaver, info, picture);
    picture.ClearChanges();
    // The window drawn whole first (from windows this fixture does not have: black), the plane shown let go at once.
    screen_->SetState(screen_->Shown(), SharedScreen::PlaneState::Free);
    InputEvent shown;
    ASSERT_EQ(backend_->Wait(backend_->Now(), &shown), WaitResult::Deadline);
    GuardianMessage whole;
    std::vector<uint8_t> wholePayload;
    ASSERT_EQ(ReceiveGuardianMessage(ends_[0], whole, &wholePayload), 1);
    screen_->SetShown(whole.detail);

    // Each time the compositor still holds the other plane, with a deadline passed or input waiting: nothing comes
    // out of the wait, to be drawn, until it lets go; then what the last plane got is in it.
    struct Case {
        bool inputWaiting;
        int x, y;
        ColorRef color;
    } cases[] = {{false, 5, 6, 0x0000FF}, {true, 9, 1, 0x00FF00}};
    for (const Case& c : cases) {
        int writing = PlaneOf(picture);
        ASSERT_GE(writing, 0);
        picture.Set(c.x, c.y, c.color);
        EXPECT_EQ(screen_->Row(writing, c.y)[c.x], c.color);
        EXPECT_NE(screen_->Row(1 - writing, c.y)[c.x], c.color) << "the plane the compositor holds is not written";
        backend_->Present(kSaver, picture);
        picture.ClearChanges();
        if (c.inputWaiting) {
            GuardianMessage key;
            key.kind = GuardianMessage::KeyDown;
            key.detail = 'A';
            ASSERT_TRUE(SendGuardianMessage(ends_[0], key));
        }
        std::atomic<bool> letGo{false};
        std::thread compositor([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            letGo = true;
            screen_->SetState(1 - writing, SharedScreen::PlaneState::Free);
        });
        InputEvent event;
        WaitResult result = backend_->Wait(backend_->Now() + (c.inputWaiting ? 5000 : 0), &event);
        compositor.join();
        EXPECT_EQ(result, c.inputWaiting ? WaitResult::Event : WaitResult::Deadline);
        EXPECT_TRUE(letGo) << "the wait ended while the compositor held both planes";
        EXPECT_EQ(PlaneOf(picture), 1 - writing);
        EXPECT_EQ(picture.Get(c.x, c.y), c.color) << "brought up to date";
        GuardianMessage message;
        std::vector<uint8_t> payload;
        std::vector<DamageRect> rects;
        std::vector<DamagePoint> points;
        ASSERT_EQ(ReceiveGuardianMessage(ends_[0], message, &payload), 1);
        ASSERT_EQ(message.kind, GuardianMessage::Damaged);
        EXPECT_EQ(message.detail, writing);
        DecodeGuardianDamage(message, payload, rects, points);
        ASSERT_EQ(points.size(), 1u) << "named, though nothing was copied";
        EXPECT_EQ(points[0].x, c.x);
        screen_->SetShown(message.detail);
    }

    // A module process started again goes on from the screen as the last one left it.
    int last = screen_->Shown();
    backend_.reset();
    OpenBackend();
    Surface again;
    backend_->CaptureScreen(again);
    EXPECT_EQ(PlaneOf(again), 1 - last);
    for (const Case& c : cases) EXPECT_EQ(again.Get(c.x, c.y), c.color);
}

LRESULT KeepsItsPicture(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_ERASEBKGND ? 0 : DefWindowProc(window, message, wParam, lParam);
}

enum class Goes { Hidden, Destroyed, Moved };

// A window over the saver (the password prompt) is composed into the plane the saver draws on; what it covers of
// the saver's pixels comes back when it goes, in each plane.
class WindowOverTheSaver : public SharedCoverInPlace, public testing::WithParamInterface<Goes> {
protected:
    static constexpr ColorRef kDesk = 0x00336699;
    static constexpr ColorRef kWhite = 0x00FFFFFF;
    void SetUp() override {
        SharedCoverInPlace::SetUp();
        for (int y = 0; y < kHeight; ++y) std::fill_n(screen_->Row(0, y), kWidth, kDesk);
        StartDesktop(std::move(backend_));
        WNDCLASS saverClass{};
        saverClass.lpfnWndProc = KeepsItsPicture;
        saverClass.lpszClassName = "Saver";
        ASSERT_NE(RegisterClass(&saverClass), 0);
        WNDCLASS plain{};
        plain.lpfnWndProc = DefWindowProc;
        plain.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        plain.lpszClassName = "Plain";
        ASSERT_NE(RegisterClass(&plain), 0);
        saver_ = CreateWindowEx(WS_EX_TOPMOST, "Saver", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0, 0, nullptr);
        ASSERT_NE(saver_, 0);
    }
    void Draw(int x, int y, ColorRef color) {
        HDC dc = GetDC(saver_);
        SetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), color);
        ReleaseDC(saver_, dc);
    }
    HWND saver_ = 0;
};

TEST_P(WindowOverTheSaver, WhatItCoveredOfTheSaverComesBackWhenItGoes) {
    constexpr ColorRef kRed = 0x000000FF;
    constexpr ColorRef kGreen = 0x0000FF00;
    Draw(20, 20, kRed);
    EXPECT_EQ(screen_->Row(1 - screen_->Shown(), 20)[20], kRed) << "drawn in the plane, no copy of the screen";
    Tick();
    HWND prompt = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 16, 16, 8, 8, saver_, 0, 0, nullptr);
    ASSERT_NE(prompt, 0);
    UpdateWindow(prompt);
    Tick();
    EXPECT_EQ(Shown(20, 20), kWhite);
    HDC dc = GetDC(saver_);
    EXPECT_EQ(GetPixel(dc, 20, 20), CLR_INVALID) << "the saver reads nothing of the window over it";
    ReleaseDC(saver_, dc);
    Draw(30, 30, kGreen);
    Draw(18, 18, kGreen);  // under the prompt: the saver's context leaves it alone
    Tick();
    Tick();
    EXPECT_EQ(Shown(18, 18), kWhite);

    switch (GetParam()) {
    case Goes::Hidden: ShowWindow(prompt, SW_HIDE); break;
    case Goes::Destroyed: DestroyWindow(prompt); break;
    case Goes::Moved:
        MoveWindow(prompt, 40, 30, 8, 8, TRUE);
        UpdateWindow(prompt);
        break;
    }
    // In the plane shown next, then in the other, which is brought up to date.
    for (int tick = 0; tick < 2; ++tick) {
        Draw(2, 2 + tick, kGreen);
        Tick();
        EXPECT_EQ(Shown(20, 20), kRed) << tick;
        EXPECT_EQ(Shown(18, 18), kDesk) << tick;
        EXPECT_EQ(Shown(30, 30), kGreen) << tick;
        EXPECT_EQ(Shown(2, 2 + tick), kGreen) << tick;
        if (GetParam() == Goes::Moved) {
            EXPECT_EQ(Shown(41, 31), kWhite) << tick;
        }
    }
    if (GetParam() != Goes::Moved) return;
    DestroyWindow(prompt);
    Tick();
    EXPECT_EQ(Shown(41, 31), kDesk);
    EXPECT_EQ(Shown(30, 30), kGreen);
}

INSTANTIATE_TEST_SUITE_P(EachWay, WindowOverTheSaver, testing::Values(Goes::Hidden, Goes::Destroyed, Goes::Moved));

}  // namespace
