// The Wayland guardian: the picture, the cover and its lock, the module's frames and input.
#include "platform/wayland/guardian/wayland_guardian.h"

#include <poll.h>
#include <signal.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ext-session-lock-v1-client.h"
#include "platform/guardian/guarded_child.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/guardian/cover_layout.h"
#include "platform/wayland/guardian/cover_surface.h"
#include "platform/wayland/guardian/output_capture.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_key_repeat.h"
#include "wlr-input-inhibitor-unstable-v1-client.h"

namespace platform {

struct WaylandGuardian::State : WaylandInputSink {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<SharedScreen> screen;
    int forcedScale = 0;  // --scale N; 0: each output's own
    // The outputs that show a part of the shared screen; one that came later shows black.
    struct Placed {
        WaylandOutput* output;
        CoverPlace place;
    };
    std::vector<Placed> places;
    WaylandOutput* pointerOutput = nullptr;
    std::vector<std::unique_ptr<CoverSurface>> surfaces;
    CoverSurface::Role role = CoverSurface::Role::Overlay;
    ext_session_lock_v1* lock = nullptr;
    bool lockHeld = false;     // the compositor says the session is locked
    bool lockRefused = false;  // it ended the lock (another locker holds one) before it was held
    zwlr_input_inhibitor_v1* inhibitor = nullptr;
    bool protecting = false;
    GuardedChild child;
    GuardedChild::CoverArguments coverArguments;
    WaylandKeyRepeat repeat;
    GuardianMessage repeated;  // what the held key sends again
    Point pointer;
    std::vector<DamageRect> rects;
    std::vector<DamagePoint> points;

    ~State() override;
    bool LayOut(const std::vector<WaylandOutput*>& outputs, std::string& message);
    void PublishLayout();
    bool Cover(std::string& message);
    void AddSurface(WaylandOutput& output, const Rect& area, int blocks);
    // True when the pointer came from another output.
    bool PointerAt(const CoverSurface& surface, double x, double y);
    void SendPointerMove();
    bool Protect(std::string& message);
    void Unprotect();
    bool Damaged(const GuardianMessage& message, const std::vector<uint8_t>& payload);
    CoverSurface* Find(wl_surface* surface);
    void Send(GuardianMessage message);

    void Key(WaylandSeat& seat, const WaylandKey& key, bool pressed, uint32_t time) override;
    void PointerEntered(WaylandSeat& seat, wl_surface* surface, uint32_t serial, double x, double y) override;
    void PointerMoved(WaylandSeat& seat, wl_surface* surface, double x, double y, uint32_t time) override;
    void PointerButton(WaylandSeat& seat, wl_surface* surface, Button button, bool pressed, uint32_t time) override;
};

namespace {

void Locked(void* data, ext_session_lock_v1*) {
    auto* s = static_cast<WaylandGuardian::State*>(data);
    s->lockHeld = true;
    // Under the lock only lock surfaces show: the overlay ones go.
    std::erase_if(s->surfaces, [](const auto& surface) { return surface->GetRole() != CoverSurface::Role::Lock; });
}

void Finished(void* data, ext_session_lock_v1*) {
    auto* s = static_cast<WaylandGuardian::State*>(data);
    if (!s->lockHeld) s->lockRefused = true;
}

const ext_session_lock_v1_listener kLockListener = {Locked, Finished};

}  // namespace

WaylandGuardian::State::~State() {
    child.Kill();
    // Only when the run is over: a lock left in place (the guardian killed) the compositor keeps.
    // Whether it was ever held decides how it may go, so a "locked" on its way is heard first.
    if (connection && lock != nullptr) connection->Roundtrip();
    Unprotect();
    surfaces.clear();
    if (connection) connection->Roundtrip();
}

void WaylandGuardian::State::Unprotect() {
    if (lock != nullptr) {
        if (lockHeld) ext_session_lock_v1_unlock_and_destroy(lock);
        else ext_session_lock_v1_destroy(lock);
        lock = nullptr;
    }
    if (inhibitor != nullptr) {
        zwlr_input_inhibitor_v1_destroy(inhibitor);
        inhibitor = nullptr;
    }
}

void WaylandGuardian::State::AddSurface(WaylandOutput& output, const Rect& area, int blocks) {
    surfaces.push_back(std::make_unique<CoverSurface>(*connection, output, role, area, blocks, lock));
}

bool WaylandGuardian::State::LayOut(const std::vector<WaylandOutput*>& outputs, std::string& message) {
    std::vector<OutputGeometry> geometry;
    for (WaylandOutput* output : outputs) {
        geometry.push_back({output->Logical(), output->PhysicalWidth(), output->PhysicalHeight(), output->Scale()});
    }
    CoverLayout layout = LayOutCover(geometry, forcedScale);
    screen = SharedScreen::Make(layout.width, layout.height, message);
    if (!screen) return false;
    for (std::size_t i = 0; i < outputs.size(); ++i) places.push_back({outputs[i], layout.places[i]});
    PublishLayout();
    return true;
}

// The module process reads it when it places a window: the prompt goes to the output holding the pointer.
void WaylandGuardian::State::PublishLayout() {
    ScreenLayout layout;
    for (const Placed& p : places) {
        if (p.output == pointerOutput) layout.pointerMonitor = static_cast<int>(layout.monitors.size());
        layout.monitors.push_back({p.place.area.left, p.place.area.top, p.place.area.right, p.place.area.bottom});
        layout.scale = std::max(layout.scale, p.place.blocks);
    }
    screen->SetLayout(layout);
}

bool WaylandGuardian::State::PointerAt(const CoverSurface& surface, double x, double y) {
    if (std::optional<Point> at = surface.ToScreen(x, y)) pointer = *at;
    if (pointerOutput == &surface.Output()) return false;
    bool crossed = pointerOutput != nullptr;
    pointerOutput = &surface.Output();
    PublishLayout();
    return crossed;
}

void WaylandGuardian::State::SendPointerMove() {
    GuardianMessage message;
    message.kind = GuardianMessage::PointerMove;
    message.x = pointer.x;
    message.y = pointer.y;
    Send(message);
}

bool WaylandGuardian::State::Cover(std::string& message) {
    const WaylandGlobals& g = connection->Globals();
    if (g.layerShell != nullptr) {
        role = CoverSurface::Role::Overlay;
    } else if (g.wmBase != nullptr) {
        role = CoverSurface::Role::Fullscreen;
    } else {
        message = "the Wayland display offers neither the layer shell nor xdg-shell: nothing can cover it";
        return false;
    }
    for (const Placed& p : places) AddSurface(*p.output, p.place.area, p.place.blocks);
    // An output that comes later is covered at once, in black; one that goes takes its surface and its part along.
    connection->OnOutputs([this](WaylandOutput& output) { AddSurface(output, {}, 1); },
                          [this](WaylandOutput& output) {
                              std::erase_if(surfaces, [&](const auto& s) { return &s->Output() == &output; });
                              std::erase_if(places, [&](const Placed& p) { return p.output == &output; });
                              if (pointerOutput == &output) pointerOutput = nullptr;
                              PublishLayout();
                          });
    return true;
}

bool WaylandGuardian::State::Protect(std::string& message) {
    const WaylandGlobals& g = connection->Globals();
    protecting = true;
    if (g.sessionLock != nullptr) {
        lock = ext_session_lock_manager_v1_lock(g.sessionLock);
        ext_session_lock_v1_add_listener(lock, &kLockListener, this);
        role = CoverSurface::Role::Lock;
        // Each lock surface shows what the overlay surface it replaces shows.
        std::size_t overlays = surfaces.size();
        for (std::size_t i = 0; i < overlays; ++i) {
            AddSurface(surfaces[i]->Output(), surfaces[i]->Area(), surfaces[i]->Blocks());
        }
        return true;
    }
    if (g.inputInhibitor != nullptr && role == CoverSurface::Role::Overlay) {
        inhibitor = zwlr_input_inhibit_manager_v1_get_inhibitor(g.inputInhibitor);
        return true;
    }
    message = "the Wayland display offers no lock (ext-session-lock-v1, or the input inhibitor with the layer "
              "shell), so the password-protected saver does not start";
    return false;
}

CoverSurface* WaylandGuardian::State::Find(wl_surface* surface) {
    for (auto& s : surfaces) {
        if (s->Surface() == surface) return s.get();
    }
    return nullptr;
}

bool WaylandGuardian::State::Damaged(const GuardianMessage& message, const std::vector<uint8_t>& payload) {
    if (message.kind != GuardianMessage::Damaged) return false;
    DecodeGuardianDamage(message, payload, rects, points);
    for (auto& s : surfaces) {
        for (const DamageRect& r : rects) s->Damage(Rect{r.left, r.top, r.right, r.bottom});
        s->Damage(points);
    }
    return true;
}

void WaylandGuardian::State::Send(GuardianMessage message) {
    if (child.Socket() >= 0) SendGuardianMessage(child.Socket(), message);
}

void WaylandGuardian::State::Key(WaylandSeat& seat, const WaylandKey& key, bool pressed, uint32_t) {
    GuardianMessage message;
    message.kind = pressed ? GuardianMessage::KeyDown : GuardianMessage::KeyUp;
    message.detail = static_cast<uint8_t>(key.vk);
    message.character = key.character;
    message.state = (key.shift ? kSharedShift : 0) | (key.ctrl ? kSharedCtrl : 0) | (key.alt ? kSharedAlt : 0);
    message.x = pointer.x;
    message.y = pointer.y;
    Send(message);
    // Held keys repeat as presses alone, as the platform's keyboard did.
    if (pressed) {
        repeat.Pressed(key.code, key.repeats, seat.Keyboard().RepeatRate(), seat.Keyboard().RepeatDelay(),
                       static_cast<uint32_t>(MonotonicNowMs()));
        repeated = message;
    } else {
        repeat.Released(key.code);
    }
}

void WaylandGuardian::State::PointerEntered(WaylandSeat& seat, wl_surface* surface, uint32_t serial, double x,
                                            double y) {
    seat.SetCursor(serial, nullptr, 0, 0);  // no cursor over the saver
    CoverSurface* s = Find(surface);
    // Onto another output the compositor sends an enter and no motion: to the module it is a move all the same.
    if (s != nullptr && PointerAt(*s, x, y)) SendPointerMove();
}

void WaylandGuardian::State::PointerMoved(WaylandSeat&, wl_surface* surface, double x, double y, uint32_t) {
    CoverSurface* s = Find(surface);
    if (s == nullptr) return;
    PointerAt(*s, x, y);
    SendPointerMove();
}

void WaylandGuardian::State::PointerButton(WaylandSeat&, wl_surface* surface, Button button, bool pressed, uint32_t) {
    if (Find(surface) == nullptr) return;
    GuardianMessage message;
    message.kind = pressed ? GuardianMessage::ButtonDown : GuardianMessage::ButtonUp;
    message.detail = button == Button::Left ? 1 : button == Button::Middle ? 2 : 3;
    message.x = pointer.x;
    message.y = pointer.y;
    Send(message);
}

WaylandGuardian::WaylandGuardian(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandGuardian::~WaylandGuardian() = default;

std::unique_ptr<WaylandGuardian> WaylandGuardian::Open(int scale, std::string& error) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open("", error);
    if (!connection) return nullptr;
    auto state = std::make_unique<State>();
    state->connection = std::move(connection);
    state->forcedScale = scale;
    return std::unique_ptr<WaylandGuardian>(new WaylandGuardian(std::move(state)));
}

std::string WaylandGuardian::DisplayName() const { return state_->connection->Name(); }

int WaylandGuardian::Run(const std::vector<std::string>& arguments, std::string& message, int64_t runForMs) {
    State& s = *state_;
    s.child.EndAt(runForMs >= 0 ? MonotonicNowMs() + runForMs : -1);
    WaylandConnection& connection = *s.connection;
    std::vector<WaylandOutput*> outputs = connection.Outputs();
    if (outputs.empty()) {
        message = "the Wayland display has no outputs to cover";
        return 1;
    }
    // The module's one screen: every output's part, laid out as the compositor lays the outputs out.
    if (!s.LayOut(outputs, message)) return 1;
    // Said once the module's lock flag is known, so a saver refused for want of a lock says only that.
    bool blackToTell = connection.Globals().screencopy == nullptr;
    std::vector<OutputArea> areas;
    for (const State::Placed& p : s.places) areas.push_back({p.output, p.place.area});
    if (!blackToTell && !CaptureOutputs(connection, areas, *s.screen, message)) return 1;
    if (!s.Cover(message)) return 1;
    connection.SetInputSink(&s);
    s.coverArguments = [&s](int socket) {
        return std::vector<std::string>{kInsideSharedCoverOption,
                                        FormatSharedCoverLink({socket, s.child.BoardFd(), s.screen->Fd()})};
    };
    s.child.Inherit(s.screen->Fd());
    s.child.OnMessage([&s](const GuardianMessage& m, const std::vector<uint8_t>& payload) { return s.Damaged(m, payload); });
    if (!s.child.Prepare() || !s.child.Start(s.coverArguments, arguments)) {
        message = std::string("cannot start the module process: ") + std::strerror(errno);
        return 1;
    }
    for (;;) {
        int64_t now = MonotonicNowMs();
        if (s.child.RunIsOver(now)) return GuardedChild::kRunOverStatus;
        s.child.ReadBoard(now);
        if (s.child.Heard() && s.child.Locked() && !s.protecting && !s.Protect(message)) return 1;
        if (blackToTell && s.child.Heard()) {
            std::fprintf(stderr, "quorls: the Wayland display offers no screencopy: the saver starts on a black picture\n");
            blackToTell = false;
        }
        if (s.lockRefused) {
            message = "another program holds the session lock, so the password-protected saver does not start";
            return 1;
        }
        s.child.Watch(now, s.coverArguments, arguments);
        if (s.repeat.Take(static_cast<uint32_t>(now))) s.Send(s.repeated);
        for (auto& surface : s.surfaces) {
            if (!surface->Present(*s.screen, message)) return 1;
        }
        if (!connection.BeforeWait()) break;
        int timeout = s.child.Timeout(now);
        int repeatTimeout = s.repeat.Timeout(static_cast<uint32_t>(now));
        if (repeatTimeout >= 0 && (timeout < 0 || repeatTimeout < timeout)) timeout = repeatTimeout;
        int socket = s.child.Socket();
        pollfd waits[3] = {{connection.Fd(), POLLIN, 0}, {s.child.SignalFd(), POLLIN, 0}, {socket, POLLIN, 0}};
        if (poll(waits, socket >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) {
            message = "the guardian cannot wait for its display";
            return 1;
        }
        if (!connection.AfterWait((waits[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0)) break;
        if (socket >= 0 && (waits[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) s.child.ReadMessages();
        if ((waits[1].revents & POLLIN) == 0) continue;
        // Under the compositor's lock a plain kill must not unlock: any program of the user could send one.
        GuardedChild::Signals signals = s.child.ReadSignals(!s.lockHeld);
        if (signals == GuardedChild::Signals::UserEnd) return 0;
        int status = 0;
        bool restarting = false;
        if (signals == GuardedChild::Signals::ChildChanged && s.child.Reap(status, message, restarting)) return status;
    }
    // The display went away: under the session lock the compositor keeps the session locked.
    std::string failure = connection.Failure();
    message = "the Wayland display went away" + (failure.empty() ? std::string() : ": " + failure);
    return 1;
}

}  // namespace platform
