// The picture a saver on Wayland starts on, from the first source that gives one: each output copied
// with ext-image-copy-capture-v1, else with wlr-screencopy; then the desktop portal's screenshot; and
// on every output still without a copy, the host's stand-in (the user's picture, else the built-in one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/guardian/picture_source.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/guardian/output_capture.h"
#include "platform/wayland/wayland_connection.h"

namespace platform {

struct WaylandPictureSources {
    CaptureChoice capture = CaptureChoice::Auto;
    // The desktop portal's screenshot drawn over the whole screen (rows of 0x00RRGGBB, `stride` pixels apart);
    // false with a one-line reason. Empty where no portal step is built in.
    std::function<bool(int width, int height, uint32_t* pixels, std::size_t stride, std::string& why)> portal;
    // Null: outputs without a copy stay black. Let go once the picture is in place, with what it holds.
    std::unique_ptr<StandInPicture> standIn;
};

// Fills the screen. `tell` gets the lines for standard error: a stand-in's fault, and which outputs show the
// stand-in and why; nothing when the screen itself was copied. False with a one-line reason when the
// connection fails.
bool TakeStartingPicture(WaylandConnection& connection, const std::vector<OutputArea>& outputs,
                         WaylandPictureSources& sources, SharedScreen& screen, std::vector<std::string>& tell,
                         std::string& error);

}  // namespace platform
