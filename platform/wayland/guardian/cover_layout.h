// Where each output's part of the module's screen lies and how densely it is shown: at scale N a
// screen pixel is an N x N block of the output's physical pixels, and each part is its output's
// physical size divided by N. Automatic: N is each output's own density rounded to a whole number,
// so outputs of whole-number scales keep the compositor's logical layout; forced: N on every
// output. Parts are kept apart as the outputs are (outputs of different densities may leave gaps).
#pragma once

#include <vector>

#include "platform/graphics/geometry.h"

namespace platform {

struct OutputGeometry {
    Rect logical;        // the compositor's layout, in logical pixels
    int physicalWidth;   // the output's pixels along the logical rectangle's sides; 0: not known
    int physicalHeight;
    int wholeScale;      // wl_output's scale
};

struct CoverPlace {
    Rect area;       // the output's part of the screen
    int blocks = 1;  // physical pixels per screen pixel along a side
};

struct CoverLayout {
    int width = 0;  // the screen, the bounding box of the parts
    int height = 0;
    std::vector<CoverPlace> places;  // one per output, in the order given
};

// forcedScale 0: automatic.
CoverLayout LayOutCover(const std::vector<OutputGeometry>& outputs, int forcedScale);

}  // namespace platform
