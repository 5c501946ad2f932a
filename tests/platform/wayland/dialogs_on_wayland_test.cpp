// The module's dialogs on headless sway: configuration mode as an xdg-shell toplevel with the
// platform's own frame and title, driven by wtype's keys through the compositor's keymap (held ones
// repeating) and stored on OK; a message box of the change-password dialog floating as a dialog of
// its owner; the caption's drag, the system-menu box, the compositor's close and the arrow pointer;
// on an output at scale 2, a buffer of twice the size with each pixel a 2x2 block, and at --scale 2 the
// same blocks on an output at scale 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "platform/graphics/arrow_cursor.h"
#include "tests/platform/wayland/wayland_session.h"

namespace wayland_test {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr const char* kSettings = "[Screen Saver.Quorls]\nMaxQuorls=512\n";

class DialogsOnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<WaylandSession>(Compositor::Sway, kWidth, kHeight);
        if (!session_->Unavailable().empty()) GTEST_SKIP() << session_->Unavailable();
        ASSERT_TRUE(session_->Ok()) << "sway did not start: " << session_->Log();
    }

    struct View {
        std::string title;
        bool floating = false;
        int x = 0;  // where sway shows it
        int y = 0;
    };
    // The windows of quorls in sway's tree. A view's own keys come before its app_id, the last
    // ones there being its name and its type.
    std::vector<View> QuorlsViews() const {
        Child listing = session_->Start({"swaymsg", "-r", "-t", "get_tree"}, "tree");
        std::vector<View> views;
        if (listing.WaitForExit(10000) != 0) return views;
        std::string tree = Slurp(session_->Home() / "tree.out");
        auto valueBefore = [&tree](std::size_t at, const std::string& key) {
            std::size_t found = tree.rfind("\"" + key + "\": \"", at);
            if (found == std::string::npos) return std::string();
            std::size_t start = found + key.size() + 5;
            return tree.substr(start, tree.find('"', start) - start);
        };
        const std::string ours = "\"app_id\": \"quorls\"";
        for (std::size_t at = tree.find(ours); at != std::string::npos; at = tree.find(ours, at + 1)) {
            View view{valueBefore(at, "name"), valueBefore(at, "type") == "floating_con"};
            std::size_t rect = tree.rfind("\"rect\": {", at);
            if (rect != std::string::npos) {
                std::sscanf(tree.c_str() + rect, "\"rect\": { \"x\": %d, \"y\": %d", &view.x, &view.y);
            }
            views.push_back(view);
        }
        return views;
    }

    // Configuration mode over a profile of these lines, kept in profile_.
    Child Configure(const std::string& name, const std::string& controlIni) {
        profile_ = session_->MakeProfile(name, controlIni);
        return session_->Quorls({"--profile-dir", profile_.string(), "/c"}, name);
    }
    // Its window is in sway's tree, and it still runs.
    bool Shown(Child& configure) const {
        return session_->WaitFor([&] { return QuorlsViews().size() == 1 || !configure.Running(); }) &&
               configure.Running();
    }

    bool WaitForViews(std::size_t count) const {
        return session_->WaitFor([&] { return QuorlsViews().size() == count; });
    }

    std::unique_ptr<WaylandSession> session_;
    std::filesystem::path profile_;
};

TEST_F(DialogsOnWayland, ConfigurationShowsAsAFramedToplevelAndStoresWhatTheKeysChose) {
    Child configure = Configure("configure", "[Desktop]\nPattern=(None)\n[Screen Saver.Quorls]\nMaxQuorls=512\n");
    ASSERT_TRUE(Shown(configure)) << "no toplevel appeared: " << configure.Stderr();
    // The platform's frame and caption are in the picture, not the compositor's.
    bool framed = session_->WaitFor([&] {
        std::optional<platform::Surface> picture = session_->Grab("HEADLESS-1");
        return picture && CountColour(*picture, 0x000080) > 500 && CountColour(*picture, 0xC0C0C0) > 20000;
    }, 5000);
    EXPECT_TRUE(framed) << "the dialog's caption and face are not on the screen";
    EXPECT_EQ(QuorlsViews().at(0).title, "Quorls");
    // The first bar, Max Number of Quorls, has the focus: two steps right, then OK by Enter.
    ASSERT_TRUE(session_->PressKey("Right"));
    ASSERT_TRUE(session_->PressKey("Right"));
    ASSERT_TRUE(session_->PressKey("Return"));
    EXPECT_EQ(configure.WaitForExit(10000), 1) << configure.Stderr();
    std::string stored = Slurp(profile_ / "control.ini");
    EXPECT_NE(stored.find("MaxQuorls=530"), std::string::npos) << stored;
    EXPECT_NE(stored.find("[Desktop]\nPattern=(None)\n"), std::string::npos) << stored;
}

TEST_F(DialogsOnWayland, EachPixelIsASharpTwoByTwoBlockOnAnOutputAtScaleTwoAndAtScaleTwoOnAnOutputAtScaleOne) {
    struct Case {
        const char* name;
        int outputScale;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"an output at scale 2", 2, {}}, {"--scale 2 on an output at scale 1", 1, {"--scale", "2"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same layout at twice the density.
        ASSERT_TRUE(session_->Swaymsg({"output", "HEADLESS-1", "resolution", "1600x1200", "scale",
                                       std::to_string(c.outputScale)}));
        // A compositor may enlarge a buffer of half the size by nearest neighbour to the same picture: the
        // protocol's log says which buffer scale it was given.
        profile_ = session_->MakeProfile("scaled", kSettings);
        std::vector<std::string> arguments{"--profile-dir", profile_.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("/c");
        Child configure = session_->Quorls(arguments, "scaled", {"WAYLAND_DEBUG=client"});
        ASSERT_TRUE(Shown(configure)) << configure.Stderr();
        platform::Rect caption;
        std::optional<platform::Point> broken;
        std::optional<platform::Surface> picture;
        // The first frame may come before the compositor has said which output the window is on.
        bool sharp = session_->WaitFor([&] {
            picture = session_->Grab("HEADLESS-1");
            if (!picture) return false;
            caption = ActiveCaption(*picture);
            broken = BrokenBlock(*picture, {caption.left, caption.top, caption.right, picture->Height()}, 2);
            return !caption.Empty() && !broken;
        }, 5000);
        EXPECT_FALSE(caption.Empty()) << "no dialog showed";
        EXPECT_TRUE(sharp) << "not a 2x2 block at " << (broken ? broken->x : -1) << "," << (broken ? broken->y : -1);
        // A click on the right end of the system-menu box's bar (the leftmost white of the caption) closes it:
        // where the pointer is is counted in the dialog's pixels, not the compositor's.
        ASSERT_TRUE(picture);
        std::optional<platform::Point> white;
        for (int x = caption.left; x < caption.right && !white; ++x) {
            for (int y = caption.top; y < caption.top + 60 && !white; ++y) {
                if (picture->Get(x, y) == RGB(255, 255, 255)) white = platform::Point{x, y};
            }
        }
        ASSERT_TRUE(white) << "no system-menu box";
        int end = white->x;
        while (picture->Get(end + 1, white->y) == RGB(255, 255, 255)) ++end;
        int x = end / c.outputScale;
        int y = white->y / c.outputScale;
        ASSERT_TRUE(session_->Pointer({"move", "-5000", "-5000", "move", std::to_string(x), std::to_string(y), "click",
                                       "left"}));
        EXPECT_EQ(configure.WaitForExit(10000), 1) << "the system-menu box did not close it: " << configure.Stderr();
        if (configure.Running()) configure.Stop();
        EXPECT_NE(configure.Stderr().find("set_buffer_scale(" + std::to_string(c.outputScale) + ")"), std::string::npos)
            << "no buffer at the output's scale";
    }
}

TEST_F(DialogsOnWayland, AHeldKeyRepeatsAtTheCompositorsRateUntilItIsReleased) {
    Child configure = Configure("repeat", kSettings);
    ASSERT_TRUE(Shown(configure)) << configure.Stderr();
    // Right held for 1.5 s: after sway's delay (600 ms) it repeats 25 times a second, a line of 9 each.
    ASSERT_EQ(session_->Run({"wtype", "-s", "300", "-P", "Right", "-s", "1500", "-p", "Right"}), 0);
    testsupport::SleepMs(500);  // no repeat comes after the release
    ASSERT_TRUE(session_->PressKey("Return"));
    EXPECT_EQ(configure.WaitForExit(10000), 1) << configure.Stderr();
    std::string stored = Slurp(profile_ / "control.ini");
    int quorls = 0;
    std::size_t at = stored.find("MaxQuorls=");
    ASSERT_NE(at, std::string::npos) << stored;
    quorls = std::stoi(stored.substr(at + 10));
    // 1 press and about 22 repeats; a generous band for a loaded machine.
    EXPECT_GE(quorls, 512 + 9 * 8) << stored;
    EXPECT_LE(quorls, 512 + 9 * 30) << stored;
}

TEST_F(DialogsOnWayland, TheCaptionShowsWhetherTheDialogHasTheKeyboard) {
    Child configure = Configure("focus", kSettings);
    ASSERT_TRUE(Shown(configure)) << configure.Stderr();
    DesktopWindow desktop(*session_, 0x12AB34);
    ASSERT_TRUE(desktop.WaitShown(kWidth, kHeight)) << desktop.Report();
    auto captionPixels = [&] {
        std::optional<platform::Surface> picture = session_->Grab("HEADLESS-1");
        return picture ? CountColour(*picture, 0x000080) : -1;
    };
    // The seat has a keyboard, and so a focus, only while a virtual one exists: this one types
    // Right once the focus has gone to the other program and come back.
    Child keyboard = session_->Start({"wtype", "-s", "6000", "-k", "Right"}, "keyboard");
    ASSERT_TRUE(session_->Swaymsg({"[app_id=quorls]", "focus"}));
    int active = 0;
    ASSERT_TRUE(session_->WaitFor([&] { return (active = captionPixels()) > 500; }, 2000));
    ASSERT_TRUE(session_->Swaymsg({"[app_id=desktop-window]", "focus"}));
    EXPECT_TRUE(session_->WaitFor([&] { return captionPixels() < active - 500; }, 1000))
        << "the caption stayed active with the keyboard elsewhere";
    ASSERT_TRUE(session_->Swaymsg({"[app_id=quorls]", "focus"}));
    EXPECT_TRUE(session_->WaitFor([&] { return captionPixels() == active; }, 1000)) << "the caption did not come back";
    EXPECT_EQ(keyboard.WaitForExit(10000), 0);
    ASSERT_TRUE(session_->PressKey("Return"));
    EXPECT_EQ(configure.WaitForExit(10000), 1) << configure.Stderr();
    std::string stored = Slurp(profile_ / "control.ini");
    EXPECT_EQ(stored.find("MaxQuorls=512"), std::string::npos) << "Right did not reach the dialog: " << stored;
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
}

TEST_F(DialogsOnWayland, AMessageBoxOfTheChangePasswordDialogShowsAsItsDialog) {
    Child configure = Configure("password", kSettings);
    ASSERT_TRUE(Shown(configure)) << configure.Stderr();
    // From the first bar, nine tab stops on to Set Password...; two new passwords that differ.
    std::vector<std::string> tabs{"wtype", "-s", "300"};
    for (int i = 0; i < 9; ++i) tabs.insert(tabs.end(), {"-k", "Tab"});
    tabs.insert(tabs.end(), {"-k", "space"});
    ASSERT_EQ(session_->Run(tabs), 0);
    ASSERT_TRUE(WaitForViews(2)) << "the change-password dialog did not open";
    ASSERT_TRUE(session_->Type("ab"));
    ASSERT_TRUE(session_->PressKey("Tab"));
    ASSERT_TRUE(session_->Type("cd"));
    ASSERT_TRUE(session_->PressKey("Return"));
    ASSERT_TRUE(WaitForViews(3)) << "no message box over the change-password dialog";
    for (const View& view : QuorlsViews()) EXPECT_TRUE(view.floating) << view.title << " is tiled, not a dialog";
    ASSERT_TRUE(session_->PressKey("Return"));
    EXPECT_TRUE(WaitForViews(2)) << "OK did not close the message box";
    ASSERT_TRUE(session_->PressKey("Escape"));
    ASSERT_TRUE(session_->PressKey("Escape"));
    EXPECT_TRUE(configure.WaitForExit(10000).has_value()) << configure.Stderr();
    EXPECT_EQ(Slurp(profile_ / "control.ini").find("Password="), std::string::npos) << "nothing was stored";
}

TEST_F(DialogsOnWayland, TheCaptionMovesTheWindowThroughTheCompositorAndTheSystemMenuBoxClosesIt) {
    Child configure = Configure("pointer", kSettings);
    ASSERT_TRUE(Shown(configure)) << configure.Stderr();
    View before = QuorlsViews().at(0);
    // From the top-left corner of the output onto the caption's middle, then a drag by (-60, -40).
    std::string x = std::to_string(before.x + 150);
    std::string y = std::to_string(before.y + 12);
    ASSERT_TRUE(session_->Pointer({"move", "-5000", "-5000", "move", x, y, "press", "left", "move", "-30", "-20",
                                   "move", "-30", "-20", "release", "left"}));
    View after;
    bool moved = session_->WaitFor([&] {
        std::vector<View> views = QuorlsViews();
        if (views.size() == 1) after = views[0];
        return after.x == before.x - 60 && after.y == before.y - 40;
    }, 3000);
    EXPECT_TRUE(moved) << "from " << before.x << "," << before.y << " to " << after.x << "," << after.y;
    EXPECT_TRUE(configure.Running()) << "a press on the caption reached the dialog";
    // Onto the system-menu box at the caption's left, where the window now is.
    std::string left = std::to_string(after.x + 8 - (before.x + 150 - 60));
    ASSERT_TRUE(session_->Pointer({"move", left, "0", "click", "left"}));
    // Closing is cancelling: the module's configuration ends with 1 either way, and nothing is written.
    EXPECT_EQ(configure.WaitForExit(10000), 1) << configure.Stderr();
    EXPECT_EQ(configure.Stderr(), "");
    EXPECT_EQ(Slurp(profile_ / "control.ini"), kSettings);
}

TEST_F(DialogsOnWayland, TheCompositorsCloseIsTheDialogsCancel) {
    Child configure = Configure("close", kSettings);
    ASSERT_TRUE(Shown(configure)) << configure.Stderr();
    ASSERT_TRUE(session_->PressKey("Right"));
    ASSERT_TRUE(session_->Swaymsg({"[app_id=quorls]", "kill"}));
    EXPECT_EQ(configure.WaitForExit(10000), 1) << configure.Stderr();
    EXPECT_EQ(configure.Stderr(), "");
    EXPECT_EQ(Slurp(profile_ / "control.ini"), kSettings);
}

TEST_F(DialogsOnWayland, ThePointerOverADialogIsThePlatformsArrow) {
    Child configure = Configure("arrow", kSettings);
    ASSERT_TRUE(Shown(configure)) << configure.Stderr();
    View dialog = QuorlsViews().at(0);
    const int x = dialog.x + 60;
    const int y = dialog.y + 50;
    // The pointer exists while its device does: the pictures are taken while it is held there.
    Child pointer =
        session_->HoldPointer({"move", "-5000", "-5000", "move", std::to_string(x), std::to_string(y)}, 1500);
    testsupport::SleepMs(2000);
    std::optional<platform::Surface> plain = session_->Grab("HEADLESS-1");
    std::filesystem::path file = session_->Home() / "cursor.png";
    ASSERT_EQ(session_->Run({"grim", "-c", "-o", "HEADLESS-1", file.string()}), 0);
    EXPECT_EQ(pointer.WaitForExit(10000), 0);
    platform::Surface withCursor;
    std::string error;
    ASSERT_TRUE(platform::ReadPng(file.string(), withCursor, error)) << error;
    ASSERT_TRUE(plain);
    const platform::CursorImage& arrow = platform::ArrowCursor();
    int drawn = 0;
    for (int dy = 0; dy < arrow.height; ++dy) {
        for (int dx = 0; dx < arrow.width; ++dx) {
            uint32_t argb = arrow.argb[static_cast<std::size_t>(dy) * arrow.width + dx];
            int px = x - arrow.hotX + dx;
            int py = y - arrow.hotY + dy;
            ColorRef expected = argb == 0 ? plain->Get(px, py) : (argb & 0xFFFFFF) != 0 ? RGB(255, 255, 255) : 0;
            drawn += argb != 0;
            ASSERT_EQ(withCursor.Get(px, py), expected) << "at " << dx << "," << dy << " of the arrow";
        }
    }
    EXPECT_GT(drawn, 0);
}

// weston offers xdg-shell without xdg-decoration and with no tools to look or type: the
// configuration must come up there all the same, with no protocol error.
TEST(DialogsOnWeston, TheConfigurationOpensWithoutTheDecorationProtocol) {
    WaylandSession session(Compositor::Weston, kWidth, kHeight);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "weston did not start: " << session.Log();
    std::filesystem::path profile = session.MakeProfile("weston", kSettings);
    Child configure = session.Quorls({"--profile-dir", profile.string(), "/c"}, "weston");
    testsupport::SleepMs(1500);
    EXPECT_TRUE(configure.Running()) << configure.Stderr();
    EXPECT_EQ(configure.Stderr(), "");
}

}  // namespace
}  // namespace wayland_test
