// The desktop portal's screenshot as a picture, for a Wayland saver whose
// compositor lets no client copy its outputs.
#pragma once

#include <string>

#include "platform/graphics/surface.h"

namespace platform {

// How long the portal may take, in all: a saver started at idle never waits on a dialog.
constexpr int kPortalPatienceMs = 3000;

// False with a one-line reason when the portal gives no picture or its file is not a readable PNG.
bool PortalPicture(Surface& picture, std::string& error);

}  // namespace platform
