// The ordinary client's windows, its screen (the outputs' bounding box) and its wait: on the
// compositor's socket and the next key repeat, sending waiting pixels once buffers come back.
#include "platform/wayland/wayland_client_backend.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/desktop.h"
#include "platform/core/monotonic_clock.h"

namespace platform {

namespace {

// The screen the dialogs centre on when no output is known yet.
constexpr Rect kNoOutputs{0, 0, 640, 480};

}  // namespace

std::unique_ptr<WaylandClientBackend> WaylandClientBackend::Open(const std::string& display, int scale,
                                                                 std::string& error) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open(display, error);
    if (!connection) return nullptr;
    // A connection alone is not enough: without xdg-shell no toplevel could be made, so this is
    // refused before any window exists.
    if (connection->Globals().wmBase == nullptr) {
        error = "the Wayland display " + connection->Name() + " offers no xdg-shell for windows";
        return nullptr;
    }
    std::unique_ptr<WaylandClientBackend> backend(new WaylandClientBackend(std::move(connection), scale));
    return backend;
}

WaylandClientBackend::WaylandClientBackend(std::unique_ptr<WaylandConnection> connection, int scale)
    : connection_(std::move(connection)), forcedScale_(scale) {
    // The connection now calls back into this object, so the destructor has to take the sink away.
    connection_->SetInputSink(this);
}

WaylandClientBackend::~WaylandClientBackend() {
    // The sink goes first, so that events arriving in the closing roundtrip do not reach a backend
    // whose windows are gone. The windows hold a reference to the connection and must end before
    // it does.
    connection_->SetInputSink(nullptr);
    windows_.clear();
    cursorBuffer_.reset();
    if (cursorSurface_ != nullptr) wl_surface_destroy(cursorSurface_);
    connection_->Roundtrip();  // what the windows' end asked for reaches the compositor before the connection goes
}

std::string WaylandClientBackend::DisplayName() const { return connection_->Name(); }

DWORD WaylandClientBackend::Now() { return MonotonicMs(); }

// Null means the window is not shown here; the move, retitle and present calls then do nothing.
WaylandToplevel* WaylandClientBackend::Find(HWND window) const {
    for (const auto& w : windows_) {
        if (w->Window() == window) return w.get();
    }
    return nullptr;
}

WaylandToplevel* WaylandClientBackend::Find(const wl_surface* surface) const {
    for (const auto& w : windows_) {
        if (w->SurfaceHandle() == surface) return w.get();
    }
    return nullptr;
}

void WaylandClientBackend::Forget(HWND window) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w->Window() == window; });
    if (it == windows_.end()) return;
    // A held key must not go on repeating for a window that is gone. Events already queued for it
    // stay in events_.
    if (keyboardWindow_ == window) {
        keyboardWindow_ = 0;
        repeat_.Stop();
    }
    windows_.erase(it);
}

Rect WaylandClientBackend::Screen() const {
    Rect screen;
    int densest = 1;
    for (WaylandOutput* output : connection_->Outputs()) {
        screen = screen.Union(output->Logical());
        densest = std::max(densest, output->Scale());
    }
    if (screen.Empty()) return kNoOutputs;
    // At a forced scale the dialogs' pixels are blocks of physical ones, not logical ones.
    if (forcedScale_ == 0 || forcedScale_ == densest) return screen;
    auto pixels = [&](int logical) { return logical * densest / forcedScale_; };
    return {pixels(screen.left), pixels(screen.top), pixels(screen.right), pixels(screen.bottom)};
}

int WaylandClientBackend::ScreenWidth() { return Screen().Width(); }
int WaylandClientBackend::ScreenHeight() { return Screen().Height(); }

int WaylandClientBackend::Scale() const {
    if (forcedScale_ > 0) return forcedScale_;
    int scale = 1;
    for (WaylandOutput* output : connection_->Outputs()) scale = std::max(scale, output->Scale());
    return scale;
}

// A Wayland client sees no other client's pixels: the dialogs stand on black.
void WaylandClientBackend::CaptureScreen(Surface& into) { into.Fill(into.Bounds(), 0); }

void WaylandClientBackend::WindowShown(HWND window, const TopLevelInfo& info, const Surface& pixels) {
    // Showing a window again replaces its toplevel, so windows_ never holds two entries for one
    // handle.
    Forget(window);
    WaylandToplevel* owner = Find(info.owner);
    // An owner that is not shown gives a null parent. The close callback keeps the handle, not the
    // toplevel, and only queues a request: the window stays until it is hidden or destroyed.
    windows_.push_back(std::make_unique<WaylandToplevel>(
        *connection_, window, info, pixels, owner != nullptr ? owner->Toplevel() : nullptr, forcedScale_,
        [this, window] { QueueWindowEvent(InputEvent::Kind::CloseRequest, window); }));
}

void WaylandClientBackend::WindowHidden(HWND window) { Forget(window); }

void WaylandClientBackend::WindowDestroyed(HWND window) { Forget(window); }

void WaylandClientBackend::WindowMoved(HWND window, const Rect& rect) {
    if (WaylandToplevel* w = Find(window)) w->Move(rect);
}

void WaylandClientBackend::WindowRetitled(HWND window, const std::string& title) {
    if (WaylandToplevel* w = Find(window)) w->SetTitle(title);
}

void WaylandClientBackend::Present(HWND window, const Surface& pixels) {
    if (WaylandToplevel* w = Find(window)) w->Present(pixels);
}

WaitResult WaylandClientBackend::Wait(std::optional<DWORD> deadline, InputEvent* event) {
    bool lookedAtConnection = false;
    for (;;) {
        if (leftUs_) {
            // Reset at once, so one loss of the keyboard gives one Focused event with window 0,
            // behind whatever is already queued.
            leftUs_ = false;
            QueueWindowEvent(InputEvent::Kind::Focused, 0);
        }
        // This comes before the queue is tested, so a repeat that is already due is returned
        // without a sleep.
        QueueRepeats();
        if (!events_.empty()) {
            *event = events_.front();
            events_.pop_front();
            return WaitResult::Event;
        }
        // Buffers the compositor has given back take what waited for them.
        for (auto& w : windows_) w->Flush();
        int timeout = -1;
        auto until = [&timeout](DWORD when) {
            // A time already past gives 0, not a negative number that poll would take as waiting
            // for ever. The nearest time wins: a deadline in 40 ms and a repeat in 33 ms give 33.
            int left = std::max(0, static_cast<int>(static_cast<int32_t>(when - MonotonicMs())));
            timeout = timeout < 0 ? left : std::min(timeout, left);
        };
        if (deadline) {
            // Past the deadline the connection is still looked at once, so a busy caller gets its input.
            if (static_cast<int32_t>(*deadline - MonotonicMs()) <= 0 && lookedAtConnection) return WaitResult::Deadline;
            until(*deadline);
        }
        if (std::optional<DWORD> repeat = repeat_.NextDue()) until(*repeat);
        if (!connection_->BeforeWait()) throw RunEnded{1, "the Wayland display went away: " + connection_->Failure()};
        // What the dispatch before the wait brought (input, released buffers) is not left for the next event.
        bool brought = !events_.empty() || leftUs_ ||
                       std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->CanFlush(); });
        // The poll still takes place, only without sleeping, so AfterWait follows BeforeWait on
        // this pass too.
        if (brought) timeout = 0;
        pollfd wait{connection_->Fd(), POLLIN, 0};
        int ready = poll(&wait, 1, timeout);
        // A signal's interruption is no failure: revents is still 0, AfterWait is told nothing is
        // readable, and the loop goes round again.
        if (ready < 0 && errno != EINTR) throw RunEnded{1, "the Wayland display went away"};
        lookedAtConnection = ready >= 0;
        bool readable = ready > 0 && (wait.revents & POLLIN) != 0;
        // A hang-up with data still waiting is not yet the end: what the compositor sent last is
        // read first, and a later pass finds the hang-up alone.
        bool hungUp = ready > 0 && (wait.revents & (POLLERR | POLLHUP)) != 0 && !readable;
        if (!connection_->AfterWait(readable) || hungUp) {
            std::string failure = connection_->Failure();
            throw RunEnded{1, "the Wayland display went away" + (failure.empty() ? "" : ": " + failure)};
        }
    }
}

}  // namespace platform
