// The user's idleness from GNOME's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus),
// for the one desktop whose compositor offers no Wayland idle protocol.
#pragma once

#include <memory>
#include <string>

#include "platform/core/idle_source.h"

namespace platform {

// displayName: the display the monitor stands for, as the instance lock names it. Null with a
// one-line reason when no session bus or no idle monitor answers.
std::unique_ptr<IdleSource> OpenGnomeIdleMonitor(const std::string& displayName, std::string& error);

}  // namespace platform
