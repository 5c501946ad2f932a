// The Windows backend: windows, presentation, input and time over the native layer.
#include "platform/win32/win32_backend.h"

#include <algorithm>

#include "platform/graphics/block_scale.h"
#include "platform/graphics/pixel_order.h"

namespace platform {
namespace {

// Damage goes to the window in tiles of this many desktop pixels, runs of them along a row in one blit.
constexpr int kTile = 64;
// How often a preview looks whether the window it was lent still exists.
constexpr int kPreviewCheckMs = 250;

// ColorRef is 0x00BBGGRR, a DIB pixel 0x00RRGGBB.
inline uint32_t ToNative(ColorRef color) { return SwapRedBlue(color); }
inline ColorRef FromNative(uint32_t pixel) { return ToNative(pixel); }

// The captured screen shrunk to the preview: each preview pixel the screen pixel its centre falls on.
Surface Shrunk(const std::vector<uint32_t>& pixels, int width, int height, int toWidth, int toHeight) {
    Surface shrunk(toWidth, toHeight, 0);
    for (int y = 0; y < toHeight; ++y) {
        int sy = (2 * y + 1) * height / (2 * toHeight);
        for (int x = 0; x < toWidth; ++x) {
            int sx = (2 * x + 1) * width / (2 * toWidth);
            shrunk.Set(x, y, FromNative(pixels[static_cast<std::size_t>(sy) * width + sx]));
        }
    }
    return shrunk;
}

}  // namespace

std::unique_ptr<Win32Backend> Win32Backend::Open(const Win32Options& options, std::string& error) {
    std::unique_ptr<Win32Backend> backend(new Win32Backend(options));
    win32::BecomeDpiAware();
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    if (!win32::CaptureVirtualScreen(pixels, width, height)) {
        // A locked or remote desktop cannot be read: the colony then starts on black.
        win32::ScreenRect screen = win32::VirtualScreen();
        width = screen.Width();
        height = screen.Height();
        pixels.assign(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0);
    }
    if (width <= 0 || height <= 0) {
        error = "Windows reports no screen";
        return nullptr;
    }
    if (options.previewParent != 0) {
        if (!win32::NativeWindowExists(options.previewParent)) {
            error = "the preview's window does not exist";
            return nullptr;
        }
        backend->screen_ = win32::ClientArea(options.previewParent);
        backend->width_ = std::max(backend->screen_.Width(), 1);
        backend->height_ = std::max(backend->screen_.Height(), 1);
        backend->captured_ = Shrunk(pixels, width, height, backend->width_, backend->height_);
        return backend;
    }
    // An owner that is gone (or never was) would keep every window from being made: the settings go without.
    if (options.owner != 0 && !win32::NativeWindowExists(options.owner)) backend->options_.owner = 0;
    backend->screen_ = win32::VirtualScreen();
    int scale = options.scale;
    if (scale <= 0) scale = std::clamp((win32::PrimaryDpi() + 48) / 96, 1, kLargestScale);
    // A scale that leaves too small a screen is the largest that does not.
    while (scale > 1 && (width / scale < 16 || height / scale < 16)) --scale;
    backend->scale_ = scale;
    Surface physical(width, height, 0);
    for (int y = 0; y < height; ++y) {
        ColorRef* row = physical.MutableRow(y);
        const uint32_t* from = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) row[x] = FromNative(from[x]);
    }
    physical.ClearChanges();
    backend->captured_ = scale > 1 ? ReduceBlocks(physical, scale) : std::move(physical);
    backend->width_ = backend->captured_.Width();
    backend->height_ = backend->captured_.Height();
    return backend;
}

DWORD Win32Backend::Now() { return static_cast<DWORD>(win32::ClockMs()); }

MonitorLayout Win32Backend::Monitors() {
    MonitorLayout layout;
    if (Preview()) return layout;
    std::vector<win32::ScreenRect> monitors = win32::Monitors(layout.primary);
    for (const win32::ScreenRect& m : monitors) {
        layout.monitors.push_back({(m.left - screen_.left) / scale_, (m.top - screen_.top) / scale_,
                                   (m.right - screen_.left) / scale_, (m.bottom - screen_.top) / scale_});
    }
    if (layout.monitors.size() <= 1) layout = MonitorLayout{};
    return layout;
}

win32::ScreenRect Win32Backend::Physical(const Rect& rect) const {
    // A preview's windows sit in the lent window's client area, pixel for pixel.
    if (Preview()) return {rect.left, rect.top, rect.right, rect.bottom};
    return {screen_.left + rect.left * scale_, screen_.top + rect.top * scale_, screen_.left + rect.right * scale_,
            screen_.top + rect.bottom * scale_};
}

HWND Win32Backend::Owned(win32::NativeWindow native) const {
    for (const auto& [window, shown] : windows_) {
        if (shown.native == native) return window;
    }
    return 0;
}

WaitResult Win32Backend::Wait(std::optional<DWORD> deadline, InputEvent* event) {
    for (;;) {
        int timeout = -1;
        if (deadline) timeout = std::max(0, static_cast<int32_t>(*deadline - Now()));
        if (Preview()) {
            if (!win32::NativeWindowExists(options_.previewParent)) {
                previewEnded_ = true;
                return WaitResult::Closed;
            }
            timeout = timeout < 0 ? kPreviewCheckMs : std::min(timeout, kPreviewCheckMs);
        }
        win32::Event native;
        if (!win32::WaitEvent(timeout, native)) {
            if (deadline && static_cast<int32_t>(*deadline - Now()) <= 0) return WaitResult::Deadline;
            continue;
        }
        // A preview only shows: what the user does over it belongs to the settings page around it.
        if (Preview()) continue;
        if (Translate(native, *event)) return WaitResult::Event;
    }
}

bool Win32Backend::Translate(const win32::Event& native, InputEvent& event) {
    using Kind = win32::Event::Kind;
    event = InputEvent{};
    event.time = Now();
    event.window = Owned(native.window);
    int x = native.x;
    int y = native.y;
    if (native.kind == Kind::KeyDown || native.kind == Kind::KeyUp || native.kind == Kind::Activated ||
        native.kind == Kind::Deactivated || native.kind == Kind::Close) {
        win32::CursorPosition(x, y);
    }
    // Pixels of the desktop: the 3-pixel rule and every position are in them, not in physical pixels.
    auto down = [this](int value, int origin) {
        int offset = value - origin;
        return offset >= 0 ? offset / scale_ : -((-offset + scale_ - 1) / scale_);
    };
    event.x = static_cast<int16_t>(std::clamp(down(x, screen_.left), -32768, 32767));
    event.y = static_cast<int16_t>(std::clamp(down(y, screen_.top), -32768, 32767));
    event.shift = native.shift;
    event.ctrl = native.ctrl;
    event.alt = native.alt;
    switch (native.kind) {
    case Kind::Move: event.kind = InputEvent::Kind::PointerMove; break;
    case Kind::ButtonDown:
    case Kind::ButtonUp:
        event.kind = native.kind == Kind::ButtonDown ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
        event.button = native.button == 1 ? Button::Right : native.button == 2 ? Button::Middle : Button::Left;
        break;
    case Kind::KeyDown:
    case Kind::KeyUp:
        event.kind = native.kind == Kind::KeyDown ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        event.vk = native.vk;
        // The platform's text is Latin-1, the first 256 code points; control keys type their control
        // bytes as on X11, and DEL (Ctrl+Backspace) types nothing there either.
        event.character = native.character < 256 && native.character != 0x7F ? static_cast<BYTE>(native.character) : 0;
        break;
    case Kind::Close:
        if (event.window == 0) return false;
        event.kind = InputEvent::Kind::CloseRequest;
        break;
    case Kind::Activated:
    case Kind::Deactivated:
        event.kind = InputEvent::Kind::Focused;
        if (native.kind == Kind::Deactivated) event.window = 0;
        break;
    }
    return true;
}

void Win32Backend::WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) {
    Shown& shown = windows_[window];
    shown.rect = info.rect;
    if (shown.native == 0) {
        win32::WindowRequest request;
        request.rect = Physical(info.rect);
        request.title = info.title;
        request.topmost = info.topmost && !Preview();
        request.parent = options_.previewParent;
        auto owner = windows_.find(info.owner);
        request.owner = owner != windows_.end() && owner->first != window ? owner->second.native : options_.owner;
        shown.native = win32::CreateNativeWindow(request);
        if (shown.native == 0) return;
    } else {
        win32::MoveNativeWindow(shown.native, Physical(info.rect));
    }
    CopyAll(shown, pixels);
    shown.visible = true;
    win32::ShowNativeWindow(shown.native, !Preview());
}

void Win32Backend::WindowHidden(HWND window) {
    auto found = windows_.find(window);
    if (found == windows_.end() || found->second.native == 0) return;
    found->second.visible = false;
    win32::HideNativeWindow(found->second.native);
}

void Win32Backend::WindowMoved(HWND window, const Rect& rect) {
    auto found = windows_.find(window);
    if (found == windows_.end() || found->second.native == 0) return;
    found->second.rect = rect;
    win32::MoveNativeWindow(found->second.native, Physical(rect));
}

void Win32Backend::WindowRetitled(HWND window, const std::string& title) {
    auto found = windows_.find(window);
    if (found != windows_.end() && found->second.native != 0) win32::RetitleNativeWindow(found->second.native, title);
}

void Win32Backend::WindowDestroyed(HWND window) {
    auto found = windows_.find(window);
    if (found == windows_.end()) return;
    if (found->second.native != 0) win32::DestroyNativeWindow(found->second.native);
    windows_.erase(found);
}

void Win32Backend::WindowActivated(HWND window) {
    auto found = windows_.find(window);
    if (found != windows_.end() && found->second.native != 0 && !Preview()) {
        win32::ActivateNativeWindow(found->second.native);
    }
}

void Win32Backend::CopyAll(Shown& shown, const Surface& pixels) {
    win32::SetPicture(shown.native, pixels.Width(), pixels.Height(), Preview() ? 1 : scale_);
    shown.pictureWidth = pixels.Width();
    shown.pictureHeight = pixels.Height();
    for (int y = 0; y < pixels.Height(); ++y) {
        uint32_t* to = win32::PictureRow(shown.native, y);
        if (to == nullptr) return;
        const ColorRef* from = pixels.Row(y);
        for (int x = 0; x < pixels.Width(); ++x) to[x] = ToNative(from[x]);
    }
    win32::ShowPicture(shown.native, {0, 0, pixels.Width(), pixels.Height()});
}

void Win32Backend::CopyChanges(Shown& shown, const Surface& pixels) {
    int tilesAcross = (pixels.Width() + kTile - 1) / kTile;
    int tilesDown = (pixels.Height() + kTile - 1) / kTile;
    dirtyTiles_.assign(static_cast<std::size_t>(tilesAcross) * tilesDown, 0);
    auto point = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= pixels.Width() || y >= pixels.Height()) return;
        uint32_t* row = win32::PictureRow(shown.native, y);
        row[x] = ToNative(pixels.Get(x, y));
        dirtyTiles_[static_cast<std::size_t>(y / kTile) * tilesAcross + x / kTile] = 1;
    };
    for (ChangedPoint p : pixels.ChangedPoints()) point(p.x, p.y);
    Rect area = pixels.ChangedArea().Intersect(pixels.Bounds());
    if (!area.Empty()) {
        for (int y = area.top; y < area.bottom; ++y) {
            uint32_t* to = win32::PictureRow(shown.native, y);
            const ColorRef* from = pixels.Row(y);
            for (int x = area.left; x < area.right; ++x) to[x] = ToNative(from[x]);
        }
        for (int ty = area.top / kTile; ty <= (area.bottom - 1) / kTile; ++ty) {
            for (int tx = area.left / kTile; tx <= (area.right - 1) / kTile; ++tx) {
                dirtyTiles_[static_cast<std::size_t>(ty) * tilesAcross + tx] = 1;
            }
        }
    }
    for (int ty = 0; ty < tilesDown; ++ty) {
        for (int tx = 0; tx < tilesAcross;) {
            if (!dirtyTiles_[static_cast<std::size_t>(ty) * tilesAcross + tx]) {
                ++tx;
                continue;
            }
            int start = tx;
            while (tx < tilesAcross && dirtyTiles_[static_cast<std::size_t>(ty) * tilesAcross + tx]) ++tx;
            win32::ShowPicture(shown.native, {start * kTile, ty * kTile, std::min(tx * kTile, pixels.Width()),
                                              std::min((ty + 1) * kTile, pixels.Height())});
        }
    }
}

void Win32Backend::Present(HWND window, const Surface& pixels) {
    auto found = windows_.find(window);
    if (found == windows_.end() || found->second.native == 0 || !pixels.HasChanges()) return;
    Shown& shown = found->second;
    if (shown.pictureWidth != pixels.Width() || shown.pictureHeight != pixels.Height()) {
        CopyAll(shown, pixels);
        return;
    }
    if (win32::PictureRow(shown.native, 0) == nullptr) return;
    CopyChanges(shown, pixels);
}

Point Win32Backend::CursorPos() {
    int x = 0;
    int y = 0;
    win32::CursorPosition(x, y);
    if (Preview()) return {width_ / 2, height_ / 2};
    return {std::clamp((x - screen_.left) / scale_, 0, width_ - 1), std::clamp((y - screen_.top) / scale_, 0, height_ - 1)};
}

void Win32Backend::SetCursorPos(Point position) {
    if (Preview()) return;
    win32::MoveCursor(screen_.left + position.x * scale_ + scale_ / 2, screen_.top + position.y * scale_ + scale_ / 2);
}

void Win32Backend::SetCursorVisible(bool visible) {
    if (!Preview()) win32::ShowPointer(visible);
}

}  // namespace platform
