// The desktop session: the one backend, the registered modules, and the
// hand-offs between the host and the window manager (start, reset, the end
// of a run, the composed screen picture).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/backend.h"
#include "platform/module.h"
#include "platform/graphics/surface.h"

namespace platform {

// Thrown out of the message loop when the host ends a run: the headless
// clock reached --run-for (status 124), the module was left waiting for
// input that can never come (124), or the display went away (1).
struct RunEnded {
    int status;
    std::string message;
};

// Starts a fresh desktop on this backend, dropping every window, timer,
// message, hook and module of an earlier one. The desktop window's surface
// is the backend's captured screen picture. The platform's own window classes
// (controls, dialogs) come from the dialogs library: InstallSystemClasses.
void StartDesktop(std::unique_ptr<Backend> backend);
// Drops the desktop (tests call it between cases; StartDesktop calls it too).
void ResetDesktop();
bool DesktopStarted();
Backend& TheBackend();

// Registers a module; returns its instance handle.
HINSTANCE RegisterModule(const ModuleDefinition& module);
const ModuleDefinition* ModuleOf(HINSTANCE instance);

// The picture the screen shows now: the desktop picture with every visible
// top-level window drawn over it, bottom to top.
void ComposeScreen(Surface& into);
// The same picture, of one area of the screen only.
void ComposeArea(const Rect& area, Surface& into);

// Called once when the last top-level window of the modules is destroyed
// (the host takes its snapshot there).
void SetLastWindowClosedHandler(std::function<void()> handler);

// What the module saw of the previous instance: non-null makes a second copy
// of a module stand down. The host decides it.
void SetPreviousInstanceRunning(bool running);
bool PreviousInstanceRunning();

}  // namespace platform
