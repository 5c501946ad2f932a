// The cover's layout: automatic scale keeps the compositor's logical layout where outputs have
// whole-number scales; a fractional or forced one sizes each part from its physical pixels and keeps
// the parts apart.
#include <gtest/gtest.h>

#include "platform/wayland/guardian/cover_layout.h"

namespace {

using platform::CoverLayout;
using platform::LayOutCover;
using platform::OutputGeometry;
using platform::Rect;

// One layout to check. An output is given as its logical rectangle, its physical width and height,
// and the compositor's whole-number scale; areas and blocks hold one entry for each output, in the
// same order.
struct Case {
    const char* name;
    std::vector<OutputGeometry> outputs;
    // 0 leaves the scale automatic; another value becomes the block size of each output.
    int forced;
    int width, height;
    // In the cover's own pixels, counted from 0,0 wherever the layout starts. Forced 1 on 2x
    // beside 1x: the second part keeps its 640 pixels, and its left edge 800 is multiplied by the
    // densest output's 2, so it spans 1600 to 2240.
    std::vector<Rect> areas;
    // Physical pixels along each side of one cover pixel: 640 across in blocks of 2 make a part
    // 320 wide.
    std::vector<int> blocks;
};

TEST(CoverLayout, EachOutputsPartAndDensity) {
    const Case cases[] = {
        {"one output at scale 1", {{{0, 0, 800, 600}, 800, 600, 1}}, 0, 800, 600, {{0, 0, 800, 600}}, {1}},
        {"2x beside 1x: the logical layout at both densities",
         {{{0, 0, 800, 600}, 800, 600, 1}, {{800, 0, 1120, 240}, 640, 480, 2}}, 0, 1120, 600,
         {{0, 0, 800, 600}, {800, 0, 1120, 240}}, {1, 2}},
        {"a layout that does not start at 0,0", {{{-320, 40, 0, 280}, 640, 480, 2}}, 0, 320, 240, {{0, 0, 320, 240}}, {2}},
        {"fractional 1.5 rounds to 2, 1.25 to 1, each part its physical size over that",
         {{{0, 0, 1280, 720}, 1920, 1080, 2}, {{1280, 0, 2304, 576}, 1280, 720, 2}}, 0, 2880, 720,
         {{0, 0, 960, 540}, {1600, 0, 2880, 720}}, {2, 1}},
        {"no mode known: wl_output's scale", {{{0, 0, 400, 300}, 0, 0, 3}}, 0, 400, 300, {{0, 0, 400, 300}}, {3}},
        {"forced 2 on a 1x output halves it", {{{0, 0, 800, 600}, 800, 600, 1}}, 2, 400, 300, {{0, 0, 400, 300}}, {2}},
        {"forced 1 on 2x beside 1x: physical sizes, spread by the densest",
         {{{0, 0, 800, 600}, 800, 600, 1}, {{800, 0, 1120, 240}, 640, 480, 2}}, 1, 2240, 600,
         {{0, 0, 800, 600}, {1600, 0, 2240, 480}}, {1, 1}},
        {"forced 4 on 2x", {{{0, 0, 640, 480}, 1280, 960, 2}}, 4, 320, 240, {{0, 0, 320, 240}}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoverLayout layout = LayOutCover(c.outputs, c.forced);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        // Stops the test here, since the loop below indexes places by the number of expected areas
        // and would read past a shorter list.
        ASSERT_EQ(layout.places.size(), c.areas.size());
        for (std::size_t i = 0; i < c.areas.size(); ++i) {
            EXPECT_EQ(layout.places[i].area, c.areas[i]) << i;
            EXPECT_EQ(layout.places[i].blocks, c.blocks[i]) << i;
        }
    }
}

}  // namespace
