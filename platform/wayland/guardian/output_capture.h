// The picture before anything is covered: each output copied with ext-image-copy-capture-v1 or
// wlr-screencopy, brought to its part's size (whole-number scales averaged block by block, others
// sampled) and written into its place on the shared screen.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/guardian/guardian_link.h"
#include "platform/guardian/shared_screen.h"
#include "platform/wayland/wayland_connection.h"

namespace platform {

struct OutputArea {
    WaylandOutput* output;
    Rect area;  // its part of the shared screen
};

enum class CopyProtocol : uint8_t { ImageCopy, Screencopy };

// The compositor offers the protocol (for ext-image-copy-capture, with the outputs' capture sources).
bool Offers(const WaylandGlobals& globals, CopyProtocol protocol);

// Copies each output that `copied` (one flag an output) does not mark yet, and marks those that came;
// one that cannot be copied is left as it was. False with a one-line reason when the connection fails.
bool CaptureOutputs(WaylandConnection& connection, CopyProtocol protocol, const std::vector<OutputArea>& outputs,
                    SharedScreen& screen, std::vector<bool>& copied, std::string& error);

// Whether the outputs show what the screen now has at these points (pixels the module changed lately),
// copied again to see: false when fewer than a quarter of them match, as where the compositor takes the
// frames and keeps showing an old one; true where it cannot be told.
bool OutputsShowScreen(WaylandConnection& connection, const std::vector<OutputArea>& outputs,
                       const SharedScreen& screen, const std::vector<DamagePoint>& points);

// Writes a copy of `width` x `height` pixels (0x00RRGGBB rows, `stride` bytes apart, bottom row first when
// flipped) into `area` of the screen, reduced or widened to its size.
void PlaceCopy(const uint8_t* pixels, int width, int height, int stride, bool flipped, bool swapRedBlue,
               const Rect& area, SharedScreen& screen);

}  // namespace platform
