// The Wayland test harness on its own, before any saver runs on it: what the
// saver tests read (grim's pictures of each output, the desktop window's key
// count) must show what happened, or those tests prove nothing.
#include "tests/platform/wayland/wayland_session.h"

#include <gtest/gtest.h>

namespace wayland_test {
namespace {

// The colours must differ from one another: CountColour matches exactly, so each count then
// belongs to one window in one state.
constexpr uint32_t kDesktop = 0x12AB34;
constexpr uint32_t kSecondDesktop = 0x7A1FC3;
constexpr uint32_t kRepainted = 0xFF00FF;

class EachSway : public ::testing::TestWithParam<Compositor> {};

TEST_P(EachSway, TheDesktopWindowFillsItsOutputInGrimsPictureAndCountsTheKeysWtypeSends) {
    WaylandSession session(GetParam(), 640, 360);
    // Ok() is false both when something is missing and when the start failed, so the skip has to
    // come before the assertion.
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kRepainted);
    ASSERT_TRUE(desktop.WaitShown(640, 360)) << desktop.Report();
    // The window's report tells only what the client did; the compositor may show it later, so
    // pictures are grabbed until all 640 * 360 = 230400 pixels match.
    bool filled = session.WaitFor([&] {
        std::optional<platform::Surface> picture = session.Grab("HEADLESS-1");
        return picture && picture->Width() == 640 && CountColour(*picture, kDesktop) == 640 * 360;
    }, 5000);
    EXPECT_TRUE(filled) << "grim's picture is not all the desktop window's colour";
    ASSERT_TRUE(session.Type("quorls"));
    // "quorls" has six letters, hence six key lines. wtype may exit before the window has written
    // them, so the count is polled.
    EXPECT_TRUE(session.WaitFor([&] { return desktop.Keys() == 6; }, 3000)) << desktop.Report();
    EXPECT_TRUE(session.Pointer({"move", "5", "5", "click", "left"})) << "the virtual pointer was refused";
    // What the saver tests look for through the cover: the window's second colour, once it repaints.
    ASSERT_TRUE(desktop.Repaint()) << desktop.Report();
    EXPECT_TRUE(session.WaitFor([&] {
        std::optional<platform::Surface> picture = session.Grab("HEADLESS-1");
        return picture && CountColour(*picture, kRepainted) == 640 * 360;
    }, 5000));
}

INSTANTIATE_TEST_SUITE_P(WaylandSession, EachSway, ::testing::Values(Compositor::Sway, Compositor::SwayTrixie, Compositor::SwaySid),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Compositor::SwayTrixie: return "SwayTrixie";
                                 case Compositor::SwaySid: return "SwaySid";
                                 default: return "Sway";
                             }
                         });

TEST(WaylandSession, ASecondOutputOfAnotherSizeTakesItsOwnWindow) {
    WaylandSession session(Compositor::Sway, 640, 360);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    // Placed at x 640, directly right of the first output, so the two do not overlap.
    std::string second = session.AddOutput(512, 384, 640, 0);
    ASSERT_FALSE(second.empty()) << session.Log();
    std::vector<Output> outputs = session.Outputs();
    ASSERT_EQ(outputs.size(), 2u);
    DesktopWindow first(session, kDesktop, "first");
    ASSERT_TRUE(first.WaitShown(640, 360)) << first.Report();
    // sway opens a new window on the focused output, so the focus must move before the second
    // window starts and after the first is shown.
    ASSERT_TRUE(session.Swaymsg({"focus", "output", second}));
    DesktopWindow other(session, kSecondDesktop, "second");
    ASSERT_TRUE(other.WaitShown(512, 384)) << other.Report();
    // Declared outside the lambda so that the last grab is still there for the size checks. The
    // assertion after the wait guards their dereference, since a failed grab leaves it empty.
    std::optional<platform::Surface> picture;
    EXPECT_TRUE(session.WaitFor([&] {
        picture = session.Grab(second);
        return picture && CountColour(*picture, kSecondDesktop) == 512 * 384;
    }, 5000));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 512);
    EXPECT_EQ(picture->Height(), 384);
}

}  // namespace
}  // namespace wayland_test
