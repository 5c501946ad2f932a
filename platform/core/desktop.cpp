// The desktop session: start, reset, modules, composition of the screen.
#include "platform/core/desktop.h"

#include <array>

#include "platform/core/desktop_state.h"
#include "platform/core/failure_injection.h"
#include "platform/core/monitors.h"

namespace platform {

namespace {

// One static DesktopState holds the session, and the functions below reach it through State().
// StartDesktop resets it, takes the backend and builds the desktop window from the captured
// screen; ComposeArea and ComposeScreen use that picture as the lowest layer under the visible
// windows. Until then the backend is null, so TheBackend may be called only once DesktopStarted is
// true.
DesktopState storage;

std::array<int, static_cast<int>(Operation::Count)> injectedFailures{};

}  // namespace

DesktopState* const desktopState = &storage;

void ResetDesktop() {
    // Assigning a fresh state drops everything the session held. The fast paths and the failure
    // counts are globals outside it, so each needs its own call; a fast path left open could still
    // point at a dropped window's pixels.
    State() = DesktopState{};
    CloseAllFastPaths();
    ClearInjectedFailures();
}

void StartDesktop(std::unique_ptr<Backend> backend) {
    ResetDesktop();
    DesktopState& state = State();
    state.backend = std::move(backend);
    int width = state.backend->ScreenWidth();
    int height = state.backend->ScreenHeight();
    auto desktop = std::make_unique<Window>();
    desktop->style = WS_VISIBLE | WS_POPUP;
    desktop->rect = {0, 0, width, height};
    desktop->surface = std::make_shared<Surface>();
    state.backend->CaptureScreen(*desktop->surface);
    BlackOutUnseen(*desktop->surface, state.backend->Monitors());
    // The captured picture is the starting point, so nothing recorded while making it counts as a
    // change.
    desktop->surface->ClearChanges();
    desktop->text = "Desktop";
    state.windows.desktop = state.windows.Add(std::move(desktop)).handle;
}

bool DesktopStarted() { return State().backend != nullptr; }

Backend& TheBackend() { return *State().backend; }

HINSTANCE RegisterModule(const ModuleDefinition& module) {
    // Only the address is kept, so the definition must outlive the session.
    State().modules.push_back(&module);
    return static_cast<HINSTANCE>(State().modules.size());
}

const ModuleDefinition* ModuleOf(HINSTANCE instance) {
    auto& modules = State().modules;
    // Handle 0 means no module: with two registered, 1 and 2 are valid and 3 gives null.
    if (instance == 0 || instance > modules.size()) return nullptr;
    return modules[instance - 1];
}

void ComposeArea(const Rect& area, Surface& into) {
    WindowTable& windows = State().windows;
    Window* desktop = windows.Find(windows.desktop);
    if (desktop == nullptr) return;
    // What lies under a window that covers the whole area is not copied only to be copied over (the saver's).
    std::size_t bottom = windows.zOrder.size();
    // Ends with bottom one above the index of the highest visible window that covers the whole
    // area, or at 0 when none does. With three windows and the middle one covering, bottom stops
    // at 2 and drawing starts at index 1.
    while (bottom > 0) {
        Window* window = windows.Find(windows.zOrder[bottom - 1]);
        if (window != nullptr && window->Visible() && window->surface &&
            window->surface->Bounds().Offset(window->rect.left, window->rect.top).Intersect(area) == area) {
            break;
        }
        --bottom;
    }
    if (bottom == 0) into.Blit(*desktop->surface, area, 0, 0);
    for (std::size_t i = bottom == 0 ? 0 : bottom - 1; i < windows.zOrder.size(); ++i) {
        Window* window = windows.Find(windows.zOrder[i]);
        if (window == nullptr || !window->Visible() || !window->surface) continue;
        // The area's corner is (0, 0) in into: a window at left 100 in an area from 40 lands at x
        // 60.
        into.Blit(*window->surface, window->surface->Bounds(), window->rect.left - area.left,
                  window->rect.top - area.top);
    }
}

void ComposeScreen(Surface& into) {
    WindowTable& windows = State().windows;
    Window* desktop = windows.Find(windows.desktop);
    if (desktop == nullptr) return;
    // A surface of the screen's size is composed over in place: no second screen-sized block meanwhile.
    if (into.Width() != desktop->surface->Width() || into.Height() != desktop->surface->Height())
        into = Surface::Unset(desktop->surface->Width(), desktop->surface->Height());
    ComposeArea(desktop->surface->Bounds(), into);  // the desktop's picture covers it whole
}

void SetLastWindowClosedHandler(std::function<void()> handler) { State().lastWindowClosed = std::move(handler); }

void SetPreviousInstanceRunning(bool running) { State().previousInstanceRunning = running; }
bool PreviousInstanceRunning() { return State().previousInstanceRunning; }

void FailNext(Operation operation) { ++injectedFailures[static_cast<int>(operation)]; }

// Failures are counted, so two FailNext calls make the next two checks fail.
bool ShouldFail(Operation operation) {
    int& count = injectedFailures[static_cast<int>(operation)];
    if (count == 0) return false;
    --count;
    return true;
}

void ClearInjectedFailures() { injectedFailures.fill(0); }

}  // namespace platform
