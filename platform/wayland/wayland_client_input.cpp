// The ordinary client's input: keys to the window the compositor gives them to, with the repeat
// Wayland leaves to clients; the pointer in screen pixels (the window's rectangle plus the surface
// position); presses on the platform's caption asking the compositor to move the window; the arrow.
#include <wayland-client.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/arrow_cursor.h"
#include "platform/wayland/wayland_client_backend.h"
#include "platform/wayland/wayland_frame_hit.h"
#include "xdg-shell-client.h"

namespace platform {

namespace {

int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

}  // namespace

void WaylandClientBackend::QueueWindowEvent(InputEvent::Kind kind, HWND window) {
    InputEvent event;
    event.kind = kind;
    event.time = Now();
    event.window = window;
    events_.push_back(event);
}

void WaylandClientBackend::KeyboardEntered(WaylandSeat&, wl_surface* surface) {
    WaylandToplevel* w = Find(surface);
    if (w == nullptr) return;
    keyboardWindow_ = w->Window();
    leftUs_ = false;
    QueueWindowEvent(InputEvent::Kind::Focused, keyboardWindow_);
}

// Moving between our own windows is a leave and an enter in one go: the platform hears only the enter.
void WaylandClientBackend::KeyboardLeft(WaylandSeat&, wl_surface*) {
    keyboardWindow_ = 0;
    repeat_.Stop();
    leftUs_ = true;
}

void WaylandClientBackend::Key(WaylandSeat& seat, const WaylandKey& key, bool pressed, uint32_t) {
    if (keyboardWindow_ == 0) return;
    InputEvent event;
    event.kind = pressed ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    event.time = Now();
    event.x = Clamp16(pointer_.x);
    event.y = Clamp16(pointer_.y);
    event.vk = key.vk;
    event.character = key.character;
    // The compositor reports a modifier's own press after the key: it counts as held while it goes down.
    event.shift = key.shift || (pressed && key.vk == VK_SHIFT);
    event.ctrl = key.ctrl || (pressed && key.vk == VK_CONTROL);
    event.alt = key.alt || (pressed && key.vk == VK_MENU);
    event.window = keyboardWindow_;
    if (pressed) {
        repeat_.Pressed(key.code, key.repeats && key.vk != 0, seat.Keyboard().RepeatRate(),
                        seat.Keyboard().RepeatDelay(), event.time);
        repeated_ = event;
    } else {
        repeat_.Released(key.code);
    }
    if (key.vk == 0) return;
    events_.push_back(event);
}

void WaylandClientBackend::QueueRepeats() {
    DWORD now = Now();
    if (!repeat_.Take(now)) return;
    InputEvent repeat = repeated_;
    repeat.time = now;
    events_.push_back(repeat);
}

void WaylandClientBackend::PointAt(const WaylandToplevel& window, double x, double y) {
    double ratio = window.PixelsPerLogical();
    pointer_ = {window.Info().rect.left + static_cast<int>(std::floor(x * ratio)),
                window.Info().rect.top + static_cast<int>(std::floor(y * ratio))};
}

void WaylandClientBackend::PointerEntered(WaylandSeat& seat, wl_surface* surface, uint32_t serial, double x, double y) {
    WaylandToplevel* w = Find(surface);
    if (w == nullptr) return;
    cursorSeat_ = &seat;
    cursorSerial_ = serial;
    cursorWindow_ = w->Window();
    ShowCursor(seat, serial);
    PointerMoved(seat, surface, x, y, 0);
}

void WaylandClientBackend::PointerMoved(WaylandSeat&, wl_surface* surface, double x, double y, uint32_t) {
    WaylandToplevel* w = Find(surface);
    if (w == nullptr) return;
    PointAt(*w, x, y);
    QueuePointer(InputEvent::Kind::PointerMove, w->Window(), Button::Left);
}

void WaylandClientBackend::QueuePointer(InputEvent::Kind kind, HWND window, Button button) {
    InputEvent event;
    event.kind = kind;
    event.time = Now();
    event.button = button;
    event.x = Clamp16(pointer_.x);
    event.y = Clamp16(pointer_.y);
    event.window = window;
    events_.push_back(event);
}

void WaylandClientBackend::PointerButton(WaylandSeat& seat, wl_surface* surface, Button button, bool pressed,
                                         uint32_t) {
    WaylandToplevel* w = Find(surface);
    if (w == nullptr) return;
    const TopLevelInfo& info = w->Info();
    FrameHit hit = info.managed ? HitFrame(info.frame, info.rect.Width(), info.systemMenu,
                                           pointer_.x - info.rect.left, pointer_.y - info.rect.top)
                                : FrameHit::Client;
    // After a move the compositor keeps the release: a new press starts afresh.
    if (pressed) framePress_ = closePress_ = false;
    if (!pressed && framePress_) {
        bool close = closePress_ && closeWindow_ == w->Window() && hit == FrameHit::SystemMenu;
        framePress_ = closePress_ = false;
        if (close) QueueWindowEvent(InputEvent::Kind::CloseRequest, w->Window());
        return;
    }
    if (pressed && button == Button::Left && hit != FrameHit::Client) {
        framePress_ = true;
        closePress_ = hit == FrameHit::SystemMenu;
        closeWindow_ = w->Window();
        // The compositor moves it and keeps the pointer until the button goes up.
        if (hit == FrameHit::Caption) xdg_toplevel_move(w->Toplevel(), seat.Seat(), seat.ButtonSerial());
        return;
    }
    QueuePointer(pressed ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp, w->Window(), button);
}

void WaylandClientBackend::ShowCursor(WaylandSeat& seat, uint32_t serial) {
    if (cursorHidden_) {
        seat.SetCursor(serial, nullptr, 0, 0);
        return;
    }
    const CursorImage& arrow = ArrowCursor();
    // The arrow in blocks of the window's scale, so it is as large and as sharp as over the period's screens.
    const WaylandToplevel* over = Find(cursorWindow_);
    int scale = over != nullptr ? over->Scale() : 1;
    int bufferScale = over != nullptr ? over->BufferScale() : 1;
    while (bufferScale > 1 && ((arrow.width * scale) % bufferScale != 0 || (arrow.height * scale) % bufferScale != 0)) {
        --bufferScale;
    }
    if (cursorSurface_ == nullptr || scale != cursorScale_ || bufferScale != cursorBufferScale_) {
        std::string error;
        std::unique_ptr<WaylandShmBuffer> made = WaylandShmBuffer::Make(
            connection_->Globals().shm, arrow.width * scale, arrow.height * scale, WL_SHM_FORMAT_ARGB8888, 0, error);
        if (!made) return;  // the compositor's own pointer, or the arrow as it was, stays
        for (int y = 0; y < arrow.height * scale; ++y) {
            const uint32_t* row = arrow.argb.data() + static_cast<std::size_t>(y / scale) * arrow.width;
            for (int x = 0; x < arrow.width * scale; ++x) made->Row(y)[x] = row[x / scale];
        }
        if (cursorSurface_ == nullptr) cursorSurface_ = wl_compositor_create_surface(connection_->Globals().compositor);
        // Attached once and never written again, so the compositor may keep reading it.
        wl_surface_attach(cursorSurface_, made->Buffer(), 0, 0);
        wl_surface_set_buffer_scale(cursorSurface_, bufferScale);
        wl_surface_damage_buffer(cursorSurface_, 0, 0, arrow.width * scale, arrow.height * scale);
        wl_surface_commit(cursorSurface_);
        cursorBuffer_ = std::move(made);
        cursorScale_ = scale;
        cursorBufferScale_ = bufferScale;
    }
    seat.SetCursor(serial, cursorSurface_, arrow.hotX * scale / bufferScale, arrow.hotY * scale / bufferScale);
}

Point WaylandClientBackend::CursorPos() { return pointer_; }

// A Wayland client cannot move the pointer: only the position the platform reads follows.
void WaylandClientBackend::SetCursorPos(Point position) { pointer_ = position; }

void WaylandClientBackend::SetCursorVisible(bool visible) {
    if (cursorHidden_ == !visible) return;
    cursorHidden_ = !visible;
    if (connection_->HasSeat(cursorSeat_) && cursorSeat_->PointerSurface() != nullptr) {
        ShowCursor(*cursorSeat_, cursorSerial_);
    }
}

}  // namespace platform
