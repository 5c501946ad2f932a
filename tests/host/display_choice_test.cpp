// The display a run uses, from the options and the session's WAYLAND_DISPLAY and DISPLAY: the
// session's own (Wayland under XWayland), either one asked for, headless above all, and one line
// when nothing can be reached or Wayland is asked for a window id it does not have.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/display_choice.h"
#include "host/host_options.h"

namespace platform {
namespace {

using Args = std::vector<std::string>;

struct ChoiceCase {
    Args args;
    const char* wayland;
    const char* x;
    std::optional<DisplayKind> chosen;  // nullopt: refused
};

TEST(DisplayChoice, TheSessionsDisplayOrTheOneAskedFor) {
    const std::vector<ChoiceCase> cases = {
        {{"/s"}, "wayland-1", nullptr, DisplayKind::Wayland},
        {{"/s"}, nullptr, ":0", DisplayKind::X11},
        {{"/s"}, "wayland-1", ":0", DisplayKind::Wayland},  // XWayland
        {{"/s"}, "", ":0", DisplayKind::X11},                // set but empty is unset
        {{"/s"}, nullptr, nullptr, std::nullopt},
        {{"/s"}, "", "", std::nullopt},
        {{"--x11", "/s"}, "wayland-1", ":0", DisplayKind::X11},
        {{"--x11", "/s"}, "wayland-1", nullptr, std::nullopt},
        {{"--display", ":3", "/s"}, "wayland-1", nullptr, DisplayKind::X11},
        {{"--wayland", "/s"}, nullptr, ":0", DisplayKind::Wayland},  // libwayland's own default, wayland-0
        {{"--headless", "/s"}, nullptr, nullptr, DisplayKind::Headless},
        {{"--headless", "--root"}, "wayland-1", nullptr, DisplayKind::Headless},
        // Window ids are X's.
        {{"--root"}, "wayland-1", nullptr, std::nullopt},
        {{"--window-id", "0x200001"}, "wayland-1", ":0", std::nullopt},
        {{"--x11", "--root"}, "wayland-1", ":0", DisplayKind::X11},
        {{"--root"}, nullptr, ":0", DisplayKind::X11},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                     " DISPLAY=" + (c.x ? c.x : "(unset)"));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(c.args, options, error)) << error;
        std::optional<DisplayKind> chosen = ChooseDisplay(options, c.wayland, c.x, error);
        EXPECT_EQ(chosen, c.chosen);
        if (!c.chosen) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace platform
