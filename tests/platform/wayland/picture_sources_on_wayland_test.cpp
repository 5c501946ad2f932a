// Where a saver on Wayland gets its starting picture: ext-image-copy-capture where the compositor
// offers it (unstable's sway), wlr-screencopy when asked for or where it is the only copy, and the
// user's picture or the built-in one when the screen is not copied, each said in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "host/builtin_picture.h"
#include "host/png_file.h"
#include "tests/platform/wayland/wayland_session.h"

namespace wayland_test {
namespace {

constexpr uint32_t kDesktop = 0x12AB34;
constexpr uint32_t kRed = 0xC81E1E;
constexpr uint32_t kBlue = 0x1E32C8;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines quorls itself wrote (WAYLAND_DEBUG's lines are the rest).
std::vector<std::string> QuorlsLines(const std::string& text) {
    std::vector<std::string> lines = LinesOf(text);
    std::erase_if(lines, [](const std::string& line) { return line.rfind("quorls: ", 0) != 0; });
    return lines;
}

void WritePicture(const std::filesystem::path& path, uint32_t rgb) {
    platform::Surface picture(64, 48, RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
    std::string error;
    ASSERT_TRUE(platform::WritePng(path.string(), picture, error)) << error;
}

// How many pixels of the grab are as the built-in picture of its size has them.
int AsBuiltIn(const platform::Surface& grab) {
    platform::Surface builtin = platform::BuiltinPicture(grab.Width(), grab.Height());
    int same = 0;
    for (int y = 0; y < grab.Height(); ++y) {
        for (int x = 0; x < grab.Width(); ++x) same += grab.Get(x, y) == builtin.Get(x, y) ? 1 : 0;
    }
    return same;
}

class PictureSources : public ::testing::Test {
protected:
    // The saver's first picture once it covers HEADLESS-1: grabs until the desktop window's colour is gone or
    // the picture shows it under the first trails.
    std::optional<platform::Surface> SaverPicture(const WaylandSession& session, Child& saver) {
        std::optional<platform::Surface> picture;
        session.WaitFor([&] {
            if (!saver.Running()) return true;
            picture = session.Grab("HEADLESS-1");
            return picture && CountDark(*picture) > 0;
        }, 20000);
        return picture;
    }
};

TEST_F(PictureSources, ImageCopyCaptureCopiesTheDesktopWhereOfferedAndScreencopyWhenAskedFor) {
    WaylandSession session(Compositor::SwaySid, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "unstable's sway did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop");
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    std::filesystem::path profile = session.MakeProfile("copies", "");
    struct Case {
        const char* capture;
        const char* usedFrame;  // libwayland's debug names the protocol each frame came by
        const char* unusedFrame;
    };
    const Case cases[] = {
        {"auto", "ext_image_copy_capture_frame_v1@", "zwlr_screencopy_frame_v1@"},
        {"ext", "ext_image_copy_capture_frame_v1@", "zwlr_screencopy_frame_v1@"},
        {"wlr", "zwlr_screencopy_frame_v1@", "ext_image_copy_capture_frame_v1@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--capture ") + c.capture);
        Child saver = session.Quorls({"--profile-dir", profile.string(), "--capture", c.capture, "/s"},
                                     std::string("copy-") + c.capture, {"WAYLAND_DEBUG=1"});
        std::optional<platform::Surface> picture = SaverPicture(session, saver);
        ASSERT_TRUE(saver.Running()) << saver.Stderr().substr(0, 4000);
        ASSERT_TRUE(picture);
        EXPECT_GT(CountColour(*picture, kDesktop), 640 * 480 / 2) << "the saver does not start on the desktop";
        std::string log = saver.Stderr();
        bool ready = false;
        std::string unused;
        for (const std::string& line : LinesOf(log)) {
            if (line.find(c.usedFrame) != std::string::npos && line.find(".ready(") != std::string::npos) ready = true;
            if (unused.empty() && line.find(c.unusedFrame) != std::string::npos) unused = line;
        }
        EXPECT_TRUE(ready) << "no frame came by " << c.usedFrame;
        EXPECT_EQ(unused, "") << "the other protocol was used too";
        EXPECT_TRUE(QuorlsLines(log).empty()) << "the screen itself needs no line";
        ASSERT_TRUE(session.PressKey("a"));
        EXPECT_EQ(saver.WaitForExit(10000), 0);
    }
}

TEST_F(PictureSources, WithoutACopyEachOutputShowsTheUsersPictureElseTheBuiltInOneWithOneLineEach) {
    WaylandSession session(Compositor::Sway, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop");
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    std::filesystem::path pictures = session.MakeProfile("pictures", "");
    WritePicture(pictures / "red.png", kRed);
    std::filesystem::create_directories(pictures / "folder");
    std::filesystem::create_directories(pictures / "empty");
    WritePicture(pictures / "folder" / "red.png", kRed);
    WritePicture(pictures / "folder" / "blue.PNG", kBlue);
    std::ofstream(pictures / "folder" / "notes.txt") << "not a picture\n";
    std::ofstream(pictures / "broken.png") << "not a PNG at all\n";
    std::string red = (pictures / "red.png").string();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string profile;       // control.ini
        std::vector<uint32_t> colours;  // the picture's colour, one of these; none: the built-in picture
        int lines;
    };
    const std::vector<Case> cases = {
        {"a PNG", {"--capture", "none", "--picture", red}, "", {kRed}, 1},
        {"a folder's PNG", {"--capture", "none", "--picture", (pictures / "folder").string()}, "", {kRed, kBlue}, 1},
        {"the profile's picture", {"--capture", "none"}, "[Screen Saver.Quorls]\nPicture=" + red + "\n", {kRed}, 1},
        {"a broken PNG", {"--capture", "none", "--picture", (pictures / "broken.png").string()}, "", {}, 2},
        {"an empty folder", {"--capture", "none", "--picture", (pictures / "empty").string()}, "", {}, 2},
        {"no picture", {"--capture", "none"}, "", {}, 1},
        // Debian's sway has no ext-image-copy-capture: asked for, it is said, and the stand-in shows.
        {"a copy the compositor lacks", {"--capture", "ext", "--picture", red}, "", {kRed}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path profile = session.MakeProfile("stand-in", c.profile);
        std::vector<std::string> arguments{"--profile-dir", profile.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("/s");
        Child saver = session.Quorls(arguments, "stand-in");
        std::optional<platform::Surface> picture = SaverPicture(session, saver);
        ASSERT_TRUE(saver.Running()) << saver.Stderr();
        ASSERT_TRUE(picture);
        EXPECT_LT(CountColour(*picture, kDesktop), 640 * 480 / 100) << "the desktop shows";
        std::vector<std::string> lines = QuorlsLines(saver.Stderr());
        EXPECT_EQ(static_cast<int>(lines.size()), c.lines) << saver.Stderr();
        ASSERT_FALSE(lines.empty());
        const std::string& told = lines.back();
        if (c.colours.empty()) {
            EXPECT_GT(AsBuiltIn(*picture), 640 * 480 * 9 / 10) << "not the built-in picture";
            EXPECT_NE(told.find("the built-in picture"), std::string::npos) << told;
        } else {
            auto shown = std::find_if(c.colours.begin(), c.colours.end(),
                                      [&](uint32_t colour) { return CountColour(*picture, colour) > 640 * 480 * 9 / 10; });
            ASSERT_NE(shown, c.colours.end()) << "not the user's picture";
            // The line names the file that shows.
            EXPECT_NE(told.find(*shown == kRed ? "red.png" : "blue.PNG"), std::string::npos) << told;
        }
        ASSERT_TRUE(session.PressKey("a"));
        EXPECT_EQ(saver.WaitForExit(10000), 0);
    }
}

}  // namespace
}  // namespace wayland_test
