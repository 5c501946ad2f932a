// The Wayland guardian: the picture, the cover and its lock, the module's frames and input.
#include "platform/wayland/guardian/wayland_guardian.h"

#include <poll.h>
#include <signal.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ext-session-lock-v1-client.h"
#include "platform/guardian/guarded_child.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/guardian/cover_layout.h"
#include "platform/wayland/guardian/cover_surface.h"
#include "platform/wayland/guardian/focus_keeper.h"
#include "platform/wayland/guardian/output_capture.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_key_repeat.h"
#include "wlr-input-inhibitor-unstable-v1-client.h"

namespace platform {

// How long a compositor may take to configure the cover before an unprotected saver gives up, rather than run
// unseen and end as if it had covered the screen. Frames are not waited for: an output powered off shows none.
constexpr int64_t kTakePatienceMs = 5000;
// How many of the points the module changes first are looked for on the outputs.
constexpr std::size_t kCheckedPoints = 64;

struct WaylandGuardian::State : WaylandInputSink {
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<FocusKeeper> focus;  // the window that had the keyboard before the cover
    std::unique_ptr<SharedScreen> screen;
    int forcedScale = 0;  // --scale N; 0: each output's own
    WaylandPictureSources pictureSources;
    // The outputs that show a part of the shared screen; one that came later shows black, unless it takes
    // the part of one that went.
    struct Placed {
        WaylandOutput* output;
        CoverPlace place;
    };
    std::vector<Placed> places;
    std::vector<Rect> orphans;  // parts of outputs that went, for the next to come
    WaylandOutput* pointerOutput = nullptr;
    ScreenPlanes planes;
    // A plane that is no longer the one shown may be freed for the module once nothing holds it.
    bool mayFree[SharedScreen::kPlanes] = {};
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
    // Whether the outputs show the module's changes, looked at once: the first points it changes after the
    // cover is shown, then a frame with them shown.
    enum class CheckShown { Waiting, Collect, Asked, Done } checkShown = CheckShown::Waiting;
    std::vector<DamagePoint> changedPoints;
    int64_t takenBy = 0;  // when the compositor must have configured a cover surface; 0 once it has

    ~State() override;
    bool LayOut(const std::vector<WaylandOutput*>& outputs, std::string& message);
    std::vector<OutputArea> Areas() const;
    // The picture before anything is covered; notice is what to say of it, when it is not the screen itself.
    // False with the reason when an unprotected saver's cover is not on the screen after all.
    bool CoverSeen(int64_t now, std::string& message);
    void PublishLayout();
    bool Cover(std::string& message);
    void AddSurface(WaylandOutput& output, const Rect& area, int blocks);
    void OutputAdded(WaylandOutput& output);
    void OutputRemoved(WaylandOutput& output);
    // An output that showed black shows this part of the screen from now on.
    void Show(WaylandOutput& output, const Rect& area);
    // True when the pointer came from another output.
    bool PointerAt(const CoverSurface& surface, double x, double y);
    void SendPointerMove();
    bool Protect(std::string& message);
    void Unprotect();
    bool Damaged(const GuardianMessage& message, const std::vector<uint8_t>& payload);
    // Gives the module back each plane the compositor has done with.
    void FreePlanes();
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
    if (focus) focus->GiveBack();
}

void WaylandGuardian::State::Unprotect() {
    if (lock != nullptr) {
        // The protocol ties the request to the locked event: once it has come only
        // unlock_and_destroy is allowed, before it only destroy. The wrong one is a protocol
        // error.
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
    surfaces.push_back(std::make_unique<CoverSurface>(*connection, output, role, area, blocks, lock, planes));
}

bool WaylandGuardian::State::LayOut(const std::vector<WaylandOutput*>& outputs, std::string& message) {
    std::vector<OutputGeometry> geometry;
    for (WaylandOutput* output : outputs) {
        geometry.push_back({output->Logical(), output->PhysicalWidth(), output->PhysicalHeight(), output->Scale()});
    }
    CoverLayout layout = LayOutCover(geometry, forcedScale);
    // In the platform's own order where the compositor takes it: the module then draws on the planes in place.
    screen = SharedScreen::Make(layout.width, layout.height, message,
                                connection->Globals().shmXbgr8888 ? SharedScreen::PixelOrder::Xbgr
                                                                  : SharedScreen::PixelOrder::Xrgb);
    if (!screen) return false;
    for (std::size_t i = 0; i < outputs.size(); ++i) places.push_back({outputs[i], layout.places[i]});
    PublishLayout();
    return true;
}

std::vector<OutputArea> WaylandGuardian::State::Areas() const {
    std::vector<OutputArea> areas;
    for (const Placed& p : places) areas.push_back({p.output, p.place.area});
    return areas;
}

bool WaylandGuardian::State::CoverSeen(int64_t now, std::string& message) {
    bool shown = false;
    for (const auto& surface : surfaces) {
        shown = shown || surface->Shown();
        if (surface->Configured()) takenBy = 0;
    }
    // A lock is never given up on a guess: only an unprotected saver ends here, never having covered the screen.
    if (!child.Heard() || child.Locked()) return true;
    if (takenBy != 0 && now >= takenBy) {
        message = "the compositor has not taken the saver's cover in 5 seconds, so the saver does not run";
        return false;
    }
    if (!shown) return true;
    if (checkShown == CheckShown::Waiting) checkShown = CheckShown::Collect;
    if (checkShown != CheckShown::Asked) return true;
    // Said shown, a frame may still not be on the screen (cage on a headless output): where the outputs can be
    // copied, the pixels the module changed are looked for there, once.
    checkShown = CheckShown::Done;
    if (OutputsShowScreen(*connection, Areas(), *screen, changedPoints)) return true;
    message = "the compositor keeps showing an older frame, not the saver's cover, so the saver does not run";
    return false;
}

// The module process reads it when it places a window: the prompt goes to the output holding the pointer.
void WaylandGuardian::State::PublishLayout() {
    ScreenLayout layout;
    for (const Placed& p : places) {
        // The size before the push is the index this output is about to get: with the pointer on
        // the second output it is 1. With no pointer output, or one that came later and has no
        // place, the layout's default stays.
        if (p.output == pointerOutput) layout.pointerMonitor = static_cast<int>(layout.monitors.size());
        layout.monitors.push_back({p.place.area.left, p.place.area.top, p.place.area.right, p.place.area.bottom});
        // The screen has one scale for all its outputs, the largest: blocks of 1 and 2 give 2.
        layout.scale = std::max(layout.scale, p.place.blocks);
    }
    screen->SetLayout(layout);
}

bool WaylandGuardian::State::PointerAt(const CoverSurface& surface, double x, double y) {
    // A surface that shows black has no place on the module's screen, so the pointer keeps its
    // last position there.
    if (std::optional<Point> at = surface.ToScreen(x, y)) pointer = *at;
    if (pointerOutput == &surface.Output()) return false;
    // The very first enter is no crossing: a cover that appears under a resting pointer must not
    // look like a movement to the module.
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
    connection->OnOutputs([this](WaylandOutput& output) { OutputAdded(output); },
                          [this](WaylandOutput& output) { OutputRemoved(output); });
    return true;
}

// An output that comes later is covered at once: in black, or with the part of one that went, so the prompt
// is never left on a screen nobody sees.
void WaylandGuardian::State::OutputAdded(WaylandOutput& output) {
    AddSurface(output, {}, 1);
    if (orphans.empty()) return;
    Rect area = orphans.front();
    orphans.erase(orphans.begin());
    Show(output, area);
}

// One that goes takes its surface along; its part goes to an output that shows black, else waits for the next.
void WaylandGuardian::State::OutputRemoved(WaylandOutput& output) {
    std::erase_if(surfaces, [&](const auto& s) { return &s->Output() == &output; });
    auto placed = std::find_if(places.begin(), places.end(), [&](const Placed& p) { return p.output == &output; });
    if (pointerOutput == &output) pointerOutput = nullptr;
    if (placed == places.end()) return;
    Rect area = placed->place.area;
    places.erase(placed);
    PublishLayout();
    for (WaylandOutput* other : connection->Outputs()) {
        bool covered = std::any_of(surfaces.begin(), surfaces.end(), [&](const auto& s) { return &s->Output() == other; });
        bool black = covered && std::none_of(places.begin(), places.end(), [&](const Placed& p) {
            return p.output == other;
        });
        if (black) {
            Show(*other, area);
            return;
        }
    }
    orphans.push_back(area);
}

void WaylandGuardian::State::Show(WaylandOutput& output, const Rect& area) {
    // The part keeps its size: at the blocks that fit the output best, through a viewport where they do not fit exactly.
    int blocks = forcedScale;
    if (blocks <= 0) {
        int across = output.PhysicalWidth() / std::max(1, area.Width());
        int down = output.PhysicalHeight() / std::max(1, area.Height());
        blocks = std::max(1, std::min(across, down));
    }
    places.push_back({&output, {area, blocks}});
    for (auto& s : surfaces) {
        if (&s->Output() == &output) s->Show(area, blocks);
    }
    PublishLayout();
}

bool WaylandGuardian::State::Protect(std::string& message) {
    const WaylandGlobals& g = connection->Globals();
    protecting = true;
    if (g.sessionLock != nullptr) {
        // From the request on, only SIGKILL ends the guardian, and the compositor then keeps the session locked.
        if (!child.HoldSignals()) {
            message = std::string("the guardian cannot hold its signals: ") + std::strerror(errno);
            return false;
        }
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
    if (message.kind != GuardianMessage::Damaged || message.detail >= SharedScreen::kPlanes) return false;
    DecodeGuardianDamage(message, payload, rects, points);
    screen->SetShown(message.detail);
    mayFree[message.detail] = false;
    mayFree[1 - message.detail] = true;
    if (checkShown == CheckShown::Collect) {
        std::size_t room = kCheckedPoints - changedPoints.size();
        changedPoints.insert(changedPoints.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(std::min(points.size(), room)));
        if (changedPoints.size() == kCheckedPoints) {
            for (auto& s : surfaces) s->AskShown();
            checkShown = CheckShown::Asked;
        }
    }
    for (auto& s : surfaces) {
        for (const DamageRect& r : rects) s->Damage(Rect{r.left, r.top, r.right, r.bottom});
        s->Damage(points);
    }
    return true;
}

void WaylandGuardian::State::FreePlanes() {
    planes.Forget();
    for (int plane = 0; plane < SharedScreen::kPlanes; ++plane) {
        if (!mayFree[plane] || plane == screen->Shown() || screen->State(plane) != SharedScreen::PlaneState::Shown) continue;
        if (planes.Held(plane) || std::any_of(surfaces.begin(), surfaces.end(), [&](const auto& s) { return s->Holds(plane); })) continue;
        screen->SetState(plane, SharedScreen::PlaneState::Free);
        mayFree[plane] = false;
    }
}

void WaylandGuardian::State::Send(GuardianMessage message) {
    // With no socket there is no module to tell, and the message is dropped rather than kept for
    // later.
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
        // Times the repeat by the guardian's own clock, not the event's time, whose starting point
        // the protocol leaves open. Run passes the same clock, cut to 32 bits in the same way, to
        // Take and Timeout.
        repeat.Pressed(key.code, key.repeats, seat.Keyboard().RepeatRate(), seat.Keyboard().RepeatDelay(),
                       static_cast<uint32_t>(MonotonicNowMs()));
        // A copy of the press, so repeats carry the modifiers and pointer position of the moment
        // the key went down, even if the pointer has moved since.
        repeated = message;
    } else {
        repeat.Released(key.code);
    }
}

void WaylandGuardian::State::PointerEntered(WaylandSeat& seat, wl_surface* surface, uint32_t serial, double x,
                                            double y) {
    seat.SetCursor(serial, nullptr, 0, 0);  // no cursor over the saver
    CoverSurface* s = Find(surface);
    // An enter comes with no motion: onto another output, or (newer wlroots) with the first move over a cover
    // that came under a resting pointer. To the module it is a move all the same, so a move after it is measured
    // from there.
    if (s == nullptr) return;
    PointerAt(*s, x, y);
    SendPointerMove();
}

void WaylandGuardian::State::PointerMoved(WaylandSeat&, wl_surface* surface, double x, double y, uint32_t) {
    CoverSurface* s = Find(surface);
    if (s == nullptr) return;
    // Here the result does not matter: each motion is sent. Over a black output the message
    // repeats the last position on the module's screen.
    PointerAt(*s, x, y);
    SendPointerMove();
}

void WaylandGuardian::State::PointerButton(WaylandSeat&, wl_surface* surface, Button button, bool pressed, uint32_t) {
    if (Find(surface) == nullptr) return;
    GuardianMessage message;
    message.kind = pressed ? GuardianMessage::ButtonDown : GuardianMessage::ButtonUp;
    // Left is 1, middle 2, and whatever else the button may be is reported as 3.
    message.detail = button == Button::Left ? 1 : button == Button::Middle ? 2 : 3;
    message.x = pointer.x;
    message.y = pointer.y;
    Send(message);
}

WaylandGuardian::WaylandGuardian(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandGuardian::~WaylandGuardian() = default;

std::unique_ptr<WaylandGuardian> WaylandGuardian::Open(int scale, WaylandPictureSources sources, std::string& error) {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open("", error);
    if (!connection) return nullptr;
    auto state = std::make_unique<State>();
    state->connection = std::move(connection);
    state->forcedScale = scale;
    state->pictureSources = std::move(sources);
    return std::unique_ptr<WaylandGuardian>(new WaylandGuardian(std::move(state)));
}

std::string WaylandGuardian::DisplayName() const { return state_->connection->Name(); }

int WaylandGuardian::Run(const std::vector<std::string>& arguments, const LockTerms& terms, std::string& message,
                         int64_t runForMs) {
    State& s = *state_;
    s.child.Hold(terms);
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
    std::vector<std::string> toTell;
    if (!TakeStartingPicture(connection, s.Areas(), s.pictureSources, *s.screen, toTell, message)) return 1;
    s.focus = std::make_unique<FocusKeeper>(connection);
    // Surfaces shown pixel for pixel take the planes themselves as buffers.
    if (s.screen->MappedSize() <= static_cast<std::size_t>(INT32_MAX)) {
        s.planes.pool = wl_shm_create_pool(connection.Globals().shm, s.screen->Fd(),
                                           static_cast<int32_t>(s.screen->MappedSize()));
    }
    if (!s.Cover(message)) return 1;
    connection.SetInputSink(&s);
    s.coverArguments = [&s](int socket) {
        // A new module process: the plane not shown, which its predecessor may have handed over unheard, goes
        // back to it once no output holds it.
        s.mayFree[1 - s.screen->Shown()] = true;
        return std::vector<std::string>{kInsideSharedCoverOption,
                                        FormatSharedCoverLink({socket, s.child.BoardFd(), s.screen->Fd()})};
    };
    s.child.Inherit(s.screen->Fd());
    s.child.OnMessage([&s](const GuardianMessage& m, const std::vector<uint8_t>& payload) { return s.Damaged(m, payload); });
    if (!s.child.Prepare() || !s.child.Start(s.coverArguments, arguments)) {
        message = std::string("cannot start the module process: ") + std::strerror(errno);
        return 1;
    }
    s.takenBy = MonotonicNowMs() + kTakePatienceMs;
    for (;;) {
        int64_t now = MonotonicNowMs();
        if (s.child.RunIsOver(now)) return GuardedChild::kRunOverStatus;
        s.child.ReadBoard(now);
        if (s.child.Heard() && s.child.Locked() && !s.protecting && !s.Protect(message)) return 1;
        if (!toTell.empty() && s.child.Heard()) {
            for (const std::string& line : toTell) std::fprintf(stderr, "quorls: %s\n", line.c_str());
            toTell.clear();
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
        s.FreePlanes();
        if (!s.CoverSeen(now, message)) return 1;
        if (!connection.BeforeWait()) break;
        int timeout = s.child.Timeout(now);
        int repeatTimeout = s.repeat.Timeout(static_cast<uint32_t>(now));
        if (repeatTimeout >= 0 && (timeout < 0 || repeatTimeout < timeout)) timeout = repeatTimeout;
        int takeTimeout = s.takenBy != 0 ? static_cast<int>(std::max<int64_t>(s.takenBy - now, 0)) : -1;
        if (takeTimeout >= 0 && (timeout < 0 || takeTimeout < timeout)) timeout = takeTimeout;
        int socket = s.child.Socket();
        pollfd waits[3] = {{connection.Fd(), POLLIN, 0}, {s.child.SignalFd(), POLLIN, 0}, {socket, POLLIN, 0}};
        if (poll(waits, socket >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) {
            message = "the guardian cannot wait for its display";
            return 1;
        }
        if (!connection.AfterWait((waits[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0)) break;
        if (socket >= 0 && (waits[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) s.child.ReadMessages();
        if ((waits[1].revents & POLLIN) == 0) continue;
        // Under the compositor's lock no signal but SIGKILL may unlock: any program of the user could send one.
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
