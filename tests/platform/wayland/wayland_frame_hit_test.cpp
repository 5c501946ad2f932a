// Presses on the frame the platform draws: the caption moves the window, the system-menu box closes
// it, the rest is the platform's, at the places the painter draws them.
#include "platform/wayland/wayland_frame_hit.h"

#include <gtest/gtest.h>

#include "platform/graphics/painter.h"

namespace platform {
namespace {

TEST(WaylandFrameHit, PressesLandWhereThePainterDrawsTheCaptionAndTheSystemMenuBox) {
    struct Case {
        const char* label;
        FrameLook look;
    };
    const Case cases[] = {
        {"a modal frame with a system menu", {true, true, true, true, true}},
        {"a modal frame without one", {true, false, true, true, true}},
        {"a bordered caption", {true, true, false, true, true}},
        {"no caption", {false, false, true, true, true}},
    };
    const Rect window{0, 0, 300, 120};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FrameInsets insets = WindowFrameInsets(c.look);
        FrameGeometry g = WindowFrameLayout(window, c.look);
        Rect frame{insets.left, insets.top, insets.right, insets.bottom};
        auto hit = [&](int x, int y) { return HitFrame(frame, window.Width(), c.look.sysMenu, x, y); };
        for (int y = 0; y < window.Height(); ++y) {
            for (int x = 0; x < window.Width(); ++x) {
                FrameHit expected = FrameHit::Client;
                if (g.sysMenuBox.Contains(x, y)) expected = FrameHit::SystemMenu;
                else if (g.caption.Contains(x, y)) expected = FrameHit::Caption;
                ASSERT_EQ(hit(x, y), expected) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace platform
