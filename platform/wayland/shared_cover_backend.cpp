// The shared cover's screen, signs of life and input.
#include "platform/wayland/shared_cover_backend.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/core/window_manager.h"
#include "platform/guardian/guarded_child.h"
#include "platform/graphics/pixel_order.h"

namespace platform {

namespace {

constexpr int kComposeBand = 64;  // rows
constexpr int kPlaneWaitMs = 5;

// A plain cast would wrap, turning 40000 into -25536; here it becomes 32767.
int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

}  // namespace

std::unique_ptr<SharedCoverBackend> SharedCoverBackend::Open(const SharedCoverOptions& options, std::string& error) {
    std::unique_ptr<SharedCoverBackend> backend(new SharedCoverBackend);
    backend->screen_ = SharedScreen::Map(options.link.screen, error);
    if (!backend->screen_) return nullptr;
    GuardianBoard* board = MapGuardianBoard(options.link.board);
    if (board == nullptr) {
        error = "the guardian's board cannot be read";
        return nullptr;
    }
    close(options.link.board);  // the mapping stays
    backend->board_.emplace(board, options.inputMustStayWithSaver, options.lockFlagChanges);
    backend->link_ = options.link;
    backend->link_.board = backend->link_.screen = -1;
    backend->pointer_ = {backend->screen_->Width() / 2, backend->screen_->Height() / 2};
    // A module process started again takes over the plane its predecessor was writing; one it had handed over,
    // heard or not, the compositor may still read, so the guardian gives it back once it is let go.
    backend->handed_ = backend->screen_->Shown();
    int other = 1 - backend->handed_;
    if (backend->screen_->State(other) == SharedScreen::PlaneState::Writing) {
        backend->screen_->SetState(other, SharedScreen::PlaneState::Free);
    }
    backend->termination_.emplace();
    return backend;
}

SharedCoverBackend::~SharedCoverBackend() {
    if (link_.socket >= 0) close(link_.socket);
}

void SharedCoverBackend::ModuleClosed() {
    // A module that never showed its saver has checked no password: the guardian keeps the lock.
    if (!saverShown_) return;
    // Changes made since the last Wait are named ahead of the Closed message on the same socket.
    SendDamage();
    GuardianMessage closed;
    closed.kind = GuardianMessage::Closed;
    SendGuardianMessage(link_.socket, closed);
}

// 0x00BBGGRR to the screen's order and back: where the planes are XRGB8888, red and blue change places.
uint32_t SharedCoverBackend::ToScreen(ColorRef color) const {
    return screen_->Order() == SharedScreen::PixelOrder::Xbgr ? color : SwapRedBlue(color);
}
ColorRef SharedCoverBackend::FromScreen(uint32_t pixel) const { return ToScreen(pixel); }

// The 32-bit count wraps after about 49.7 days, so times must be compared by signed difference, as
// Wait does, not with a plain less-than.
DWORD SharedCoverBackend::Now() { return static_cast<DWORD>(MonotonicNowMs()); }

MonitorLayout SharedCoverBackend::Monitors() {
    ScreenLayout shared = screen_->Layout();
    MonitorLayout layout;
    for (const ScreenLayout::Area& a : shared.monitors) layout.monitors.push_back({a.left, a.top, a.right, a.bottom});
    if (shared.pointerMonitor >= 0) {
        layout.primary = static_cast<std::size_t>(shared.pointerMonitor);
        return layout;
    }
    // Before the pointer has entered the cover: where the module last heard it was.
    for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
        if (layout.monitors[i].Contains(pointer_.x, pointer_.y)) layout.primary = i;
    }
    return layout;
}

void SharedCoverBackend::CaptureScreen(Surface& into) {
    // In the platform's order the plane being written is the picture itself: no copy of the screen of our own.
    if (screen_->Order() == SharedScreen::PixelOrder::Xbgr && screenSurface_ == nullptr && Drawable()) {
        into = Surface::Over(PlanePixels(drawing_), screen_->Width(), screen_->Height(), screen_);
        screenSurface_ = &into;
        return;
    }
    into = Surface::Unset(screen_->Width(), screen_->Height());
    int plane = drawing_ >= 0 ? drawing_ : handed_;
    for (int y = 0; y < screen_->Height(); ++y) {
        const uint32_t* row = screen_->Row(plane, y);
        ColorRef* out = into.Data() + static_cast<std::size_t>(y) * into.Width();
        for (int x = 0; x < screen_->Width(); ++x) out[x] = FromScreen(row[x]);
    }
}

void SharedCoverBackend::WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) {
    shown_[window] = info.rect;
    bool covers = info.topmost && info.owner == 0 && info.rect.left <= 0 && info.rect.top <= 0 &&
                  info.rect.right >= screen_->Width() && info.rect.bottom >= screen_->Height();
    saverShown_ = saverShown_ || covers;
    if (InPlace(pixels)) {
        // It draws over the windows below it: what they kept aside of the desktop is stale from now on.
        screenWindow_ = window;
        std::erase_if(under_, [this](const auto& kept) { return !AboveScreenWindow(kept.first); });
    } else {
        SaveUnder(window, info.rect);
    }
    Recompose(info.rect);
}

void SharedCoverBackend::WindowHidden(HWND window) {
    auto found = shown_.find(window);
    if (found == shown_.end()) return;
    RestoreUnder(window);
    Recompose(found->second);
    shown_.erase(found);
    if (window == screenWindow_) screenWindow_ = 0;
}

void SharedCoverBackend::WindowMoved(HWND window, const Rect& rect) {
    auto found = shown_.find(window);
    if (found == shown_.end()) return;
    RestoreUnder(window);
    Recompose(found->second);
    found->second = rect;
    SaveUnder(window, rect);
    Recompose(rect);
}

bool SharedCoverBackend::AboveScreenWindow(HWND window) const {
    if (screenSurface_ == nullptr || window == screenWindow_) return false;
    if (screenWindow_ == 0) return true;  // the desktop's own picture lies under every window
    const std::vector<HWND>& order = Windows().zOrder;
    auto saver = std::find(order.begin(), order.end(), screenWindow_);
    return saver != order.end() && std::find(saver, order.end(), window) != order.end();
}

// The saver's device contexts leave a window above it alone, so what it covers of the saver's pixels stays as
// it was while it shows: taken from the plane, or from a window already over them, which holds them aside.
// (The saver never erases its background, the one write there that is not a device context's.)
void SharedCoverBackend::SaveUnder(HWND window, const Rect& rect) {
    under_.erase(window);
    Rect area = rect.Intersect({0, 0, screen_->Width(), screen_->Height()});
    if (area.Empty() || !AboveScreenWindow(window) || !Drawable()) return;
    Saved saved{area, std::vector<ColorRef>(static_cast<std::size_t>(area.Width()) * area.Height())};
    ColorRef* to = saved.pixels.data();
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            ColorRef pixel = screenSurface_->Get(x, y);
            for (const auto& [other, kept] : under_) {
                if (!kept.area.Contains(x, y)) continue;
                pixel = kept.pixels[static_cast<std::size_t>(y - kept.area.top) * kept.area.Width() + (x - kept.area.left)];
                break;
            }
            *to++ = pixel;
        }
    }
    under_.emplace(window, std::move(saved));
}

// Put back in the plane; composing the area again then draws any window still over them.
void SharedCoverBackend::RestoreUnder(HWND window) {
    auto found = under_.find(window);
    if (found == under_.end()) return;
    Saved saved = std::move(found->second);
    under_.erase(found);
    if (screenSurface_ == nullptr || !Drawable()) return;
    const ColorRef* from = saved.pixels.data();
    for (int y = saved.area.top; y < saved.area.bottom; ++y) {
        ColorRef* row = screenSurface_->Data() + static_cast<std::size_t>(y) * screen_->Width();
        std::copy(from, from + saved.area.Width(), row + saved.area.left);
        from += saved.area.Width();
    }
}

void SharedCoverBackend::WindowDestroyed(HWND window) { WindowHidden(window); }

void SharedCoverBackend::Recompose(const Rect& area) {
    // One bounding rectangle is kept, so distant areas take in what lies between: {0, 0, 10, 10}
    // and {100, 100, 110, 110} become {0, 0, 110, 110}.
    recompose_ = recompose_.Union(area.Intersect({0, 0, screen_->Width(), screen_->Height()}));
}

// The stacking order is not looked at: a window underneath counts too. That costs a composing pass
// but never puts a pixel over the wrong window.
bool SharedCoverBackend::CoveredByAnother(HWND window, int x, int y) const {
    for (const auto& [other, rect] : shown_) {
        if (other != window && rect.Contains(x, y)) return true;
    }
    return false;
}

bool SharedCoverBackend::Drawable() {
    if (drawing_ >= 0) return true;
    int plane = 1 - handed_;
    if (!screen_->Claim(plane)) return false;
    drawing_ = plane;
    std::size_t rowBytes = static_cast<std::size_t>(screen_->Width()) * 4;
    if (behindAll_) {
        for (int y = 0; y < screen_->Height(); ++y) std::memcpy(Row(y), screen_->Row(handed_, y), rowBytes);
    } else {
        for (const DamageRect& r : behindRects_) {
            for (int y = r.top; y < r.bottom; ++y) {
                std::memcpy(Row(y) + r.left, screen_->Row(handed_, y) + r.left, static_cast<std::size_t>(r.right - r.left) * 4);
            }
        }
        for (const DamagePoint& p : behindPoints_) Row(p.y)[p.x] = screen_->Row(handed_, p.y)[p.x];
    }
    behindRects_.clear();
    behindPoints_.clear();
    behindAll_ = false;
    if (screenSurface_ != nullptr) MoveSurfaceStore(*screenSurface_, PlanePixels(drawing_));
    return true;
}

void SharedCoverBackend::WritePoint(int x, int y, ColorRef color, bool inPlace) {
    if (!inPlace) Row(y)[x] = ToScreen(color);
    if (damagedAll_) return;
    if (points_.size() >= kMostDamagePoints) {
        damagedAll_ = true;
        return;
    }
    points_.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
}

void SharedCoverBackend::WritePoints(const Surface& pixels, int dx, int dy, bool inPlace) {
    std::span<const ChangedPoint> points = pixels.ChangedPoints();
    if (!inPlace) {
        for (const ChangedPoint& p : points) Row(p.y + dy)[p.x + dx] = ToScreen(pixels.Get(p.x, p.y));
    }
    if (damagedAll_) return;
    if (points_.size() + points.size() > kMostDamagePoints) {
        damagedAll_ = true;
        return;
    }
    std::size_t at = points_.size();
    points_.resize(at + points.size());
    for (const ChangedPoint& p : points) points_[at++] = {static_cast<int16_t>(p.x + dx), static_cast<int16_t>(p.y + dy)};
}

void SharedCoverBackend::WriteArea(const Surface& pixels, const Rect& windowRect, const Rect& area) {
    Rect r = area.Intersect({0, 0, screen_->Width(), screen_->Height()});
    if (r.Empty()) return;
    if (!InPlace(pixels)) {
        for (int y = r.top; y < r.bottom; ++y) {
            const ColorRef* from = pixels.Row(y - windowRect.top);
            uint32_t* to = Row(y);
            for (int x = r.left; x < r.right; ++x) to[x] = ToScreen(from[x - windowRect.left]);
        }
    }
    if (damagedAll_) return;
    if (rects_.size() >= kMostDamageRects) {
        damagedAll_ = true;
        return;
    }
    rects_.push_back({Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom)});
}

void SharedCoverBackend::Present(HWND window, const Surface& pixels) {
    auto found = shown_.find(window);
    if (found == shown_.end()) return;
    const Rect& at = found->second;
    Rect screen{0, 0, screen_->Width(), screen_->Height()};
    if (!Drawable()) {
        // The compositor still reads both planes: what changed is drawn from the windows once one is free.
        Rect changed = pixels.ChangedArea();
        for (const ChangedPoint& p : pixels.ChangedPoints()) changed = changed.Union({p.x, p.y, p.x + 1, p.y + 1});
        Recompose(changed.Offset(at.left, at.top).Intersect(at));
        return;
    }
    bool alone = shown_.size() == 1;
    // Drawn in the plane already: only named.
    bool inPlace = InPlace(pixels);
    // Where another window lies over a change, composing decides what shows there.
    auto put = [&](int wx, int wy, ColorRef color) {
        int x = wx + at.left;
        int y = wy + at.top;
        if (!screen.Contains(x, y)) return;
        if (!alone && CoveredByAnother(window, x, y)) {
            Recompose({x, y, x + 1, y + 1});
            return;
        }
        WritePoint(x, y, color, inPlace);
    };
    // The saver's window alone over the screen: its thousands of points a tick written and listed in one pass.
    bool straight = alone && at.left >= 0 && at.top >= 0 && at.left + pixels.Width() <= screen.right &&
                    at.top + pixels.Height() <= screen.bottom;
    if (straight) {
        WritePoints(pixels, at.left, at.top, inPlace);
    } else {
        for (const ChangedPoint& p : pixels.ChangedPoints()) put(p.x, p.y, inPlace ? 0 : pixels.Get(p.x, p.y));
    }
    Rect area = pixels.ChangedArea().Offset(at.left, at.top).Intersect(at);
    if (area.Empty()) return;
    if (alone) WriteArea(pixels, at, area);
    else Recompose(area);
}

void SharedCoverBackend::SendDamage() {
    if (!recompose_.Empty() && !Drawable()) return;
    // In bands, so a window shown over the whole screen costs no second screen of memory.
    for (int top = recompose_.top; top < recompose_.bottom; top += kComposeBand) {
        Rect band{recompose_.left, top, recompose_.right, std::min(top + kComposeBand, recompose_.bottom)};
        Surface composed(band.Width(), band.Height());
        ComposeArea(band, composed);
        WriteArea(composed, band, band);
    }
    recompose_ = {};
    if (drawing_ < 0) return;
    if (damagedAll_) {
        rects_.assign(1, {0, 0, Clamp16(screen_->Width()), Clamp16(screen_->Height())});
        points_.clear();
    }
    if (rects_.empty() && points_.empty()) return;
    // Handed over before the guardian hears of it; a list the socket has no room for now goes as the whole
    // screen with the next one, and the plane stays the module's until then.
    screen_->SetState(drawing_, SharedScreen::PlaneState::Shown);
    damagedAll_ = !SendGuardianDamage(link_.socket, rects_, points_, static_cast<uint8_t>(drawing_));
    if (damagedAll_) {
        screen_->SetState(drawing_, SharedScreen::PlaneState::Writing);
    } else {
        handed_ = drawing_;
        drawing_ = -1;
        behindAll_ = rects_.size() == 1 && rects_[0].left == 0 && rects_[0].top == 0 &&
                     rects_[0].right == screen_->Width() && rects_[0].bottom == screen_->Height();
        std::swap(behindRects_, rects_);
        std::swap(behindPoints_, points_);
    }
    rects_.clear();
    points_.clear();
}

void SharedCoverBackend::ReadGuardian() {
    for (;;) {
        GuardianMessage message;
        int got = ReceiveGuardianMessage(link_.socket, message);
        if (got == 0) return;
        // The end is only noted here; Wait throws it on its next pass, ahead of any events still
        // queued.
        if (got < 0 || !IsInputMessage(message.kind)) {
            // The guardian is gone, and the cover with it: nothing is left to draw in.
            ending_ = RunEnded{1, ""};
            return;
        }
        InputEvent event;
        event.time = Now();
        event.x = Clamp16(message.x);
        event.y = Clamp16(message.y);
        // Key messages carry a position as well, so every input message moves pointer_.
        pointer_ = {event.x, event.y};
        switch (message.kind) {
        case GuardianMessage::KeyDown:
        case GuardianMessage::KeyUp: {
            bool down = message.kind == GuardianMessage::KeyDown;
            event.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            event.vk = message.detail;
            event.character = message.character;
            // The modifiers are from before the key: a modifier key counts as held while it goes down.
            event.shift = (message.state & kSharedShift) != 0 || (down && event.vk == VK_SHIFT);
            event.ctrl = (message.state & kSharedCtrl) != 0 || (down && event.vk == VK_CONTROL);
            event.alt = (message.state & kSharedAlt) != 0 || (down && event.vk == VK_MENU);
            break;
        }
        case GuardianMessage::ButtonDown:
        case GuardianMessage::ButtonUp:
            event.kind = message.kind == GuardianMessage::ButtonDown ? InputEvent::Kind::ButtonDown
                                                                      : InputEvent::Kind::ButtonUp;
            event.button = message.detail == 2 ? Button::Middle : message.detail == 3 ? Button::Right : Button::Left;
            break;
        default: event.kind = InputEvent::Kind::PointerMove; break;
        }
        events_.push_back(event);
    }
}

WaitResult SharedCoverBackend::Wait(std::optional<DWORD> deadline, InputEvent* event) {
    bool looked = false;
    for (;;) {
        if (ending_) {
            RunEnded ended = *ending_;
            ending_.reset();
            throw ended;
        }
        // The desktop's surface in a plane handed over is the compositor's to read: nothing is drawn until the
        // other plane is the module's again, about a frame after the hand-over.
        bool drawable = screenSurface_ == nullptr || Drawable();
        if (!events_.empty() && drawable) {
            *event = events_.front();
            events_.pop_front();
            return WaitResult::Event;
        }
        int timeout = -1;
        bool late = false;
        if (deadline) {
            auto left = static_cast<int32_t>(*deadline - Now());
            // Past the deadline the socket is still looked at once, so a busy caller gets its input.
            if (left <= 0 && looked && drawable) return WaitResult::Deadline;
            late = left <= 0;
            timeout = std::max(left, 0);
        }
        int due = board_->Beat(Now());
        timeout = timeout < 0 ? due : std::min(timeout, due);
        // What this tick changed goes in one write.
        SendDamage();
        // Changes held back for a plane are looked at again soon: the compositor frees one within a frame.
        if (!recompose_.Empty() || (!drawable && (late || !events_.empty()))) {
            timeout = timeout < 0 ? kPlaneWaitMs : std::min(timeout, kPlaneWaitMs);
        }
        pollfd waits[3] = {{link_.socket, POLLIN, 0}, {termination_->Fd(), POLLIN, 0}, {board_->Changes(), POLLIN, 0}};
        int ready = poll(waits, 3, timeout);
        looked = ready >= 0;
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadGuardian();
        if ((waits[2].revents & POLLIN) != 0) board_->NoteChange();
        if ((waits[1].revents & POLLIN) != 0 && termination_->Take()) throw RunEnded{0, ""};
    }
}

}  // namespace platform
