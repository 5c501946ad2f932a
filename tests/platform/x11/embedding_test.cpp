// The saver drawn into a window another program lends it, as XScreenSaver
// and its kin run savers: no window of its own, no end on input, the
// screenshot property as the picture, and a clean end on SIGTERM.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "tests/platform/x11/x11_session.h"

namespace x11_test {
namespace {

// The "--root" case lends the whole screen, so it reads exactly kWidth by kHeight pixels.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kGrey = 0x808080;

// Holds what a test shares: one X server and one profile directory. A test lends a window, starts
// the saver on it as a child process, and then judges the run by the window's pixels, the exit
// status and the stderr file in the profile.
class Embedding : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        profile_ = MakeProfile(::testing::UnitTest::GetInstance()->current_test_info()->name(), "");
    }
    // Runs after a skip in SetUp too; profile_ is then still empty and there is nothing to remove.
    void TearDown() override { std::filesystem::remove_all(profile_); }

    // A window of the "embedding program", painted with the pattern (or grey).
    Window Lend(int width, int height, bool grey = false) {
        Display* d = session_->Dpy();
        Window window = XCreateSimpleWindow(d, session_->Root(), 20, 10, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
        // Select before mapping: otherwise MapNotify would not be sent here and the loop below
        // would block forever. The loop also throws away events left from a window destroyed
        // earlier. Painting waits for the map because a window that is not yet viewable does not
        // keep what is drawn on it.
        XSelectInput(d, window, StructureNotifyMask);
        XMapRaised(d, window);
        XEvent e;
        do XNextEvent(d, &e);
        while (e.type != MapNotify);
        session_->Paint(window, width, height, grey ? std::optional<uint32_t>(kGrey) : std::nullopt);
        return window;
    }

    Child StartQuorls(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv{QUORLS_BINARY, "--profile-dir", profile_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Child(argv, session_->Environment(extraEnv), profile_ / "stderr");
    }

    // The pattern has no black, its green being at least 64, so zero pixels in a window painted
    // with it come from the saver.
    int BlackIn(Window window, int width, int height) const {
        int black = 0;
        for (uint32_t pixel : session_->Read(window, width, height)) black += pixel == 0;
        return black;
    }

    std::unique_ptr<XvfbSession> session_;
    std::filesystem::path profile_;
};

// Window is an unsigned long, hence %lx. The helper test compares the noted id with this same
// form, lower case without padding.
std::string Hex(Window window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

TEST_F(Embedding, DrawsIntoTheLentWindowIgnoresInputAndEndsOnSigterm) {
    struct Case {
        const char* name;
        int width;
        int height;
        bool intoRoot;
        // A function, not a list, because the window id is known only once the loop has lent the
        // window. As a plain function pointer it takes only lambdas without captures.
        std::vector<std::string> (*arguments)(Window);
        bool windowInEnvironment;
    };
    const std::vector<Case> cases = {
        {"--window-id in hex", 200, 150, false, [](Window w) { return std::vector<std::string>{"--window-id", Hex(w)}; },
         false},
        {"-window-id in decimal", 200, 150, false,
         [](Window w) { return std::vector<std::string>{"-window-id", std::to_string(w)}; }, false},
        {"-window-id wins over -root", 200, 150, false,
         [](Window w) { return std::vector<std::string>{"-root", "-window-id", Hex(w)}; }, false},
        {"-root with XSCREENSAVER_WINDOW", 200, 150, false, [](Window) { return std::vector<std::string>{"-root"}; },
         true},
        {"--root alone draws on the root", kWidth, kHeight, true,
         [](Window) { return std::vector<std::string>{"--root"}; }, false},
        {"a tiny preview window", 40, 30, false,
         [](Window w) { return std::vector<std::string>{"--window-id", Hex(w)}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window lent = c.intoRoot ? session_->Root() : Lend(c.width, c.height);
        std::vector<std::string> env;
        if (c.windowInEnvironment) env.push_back("XSCREENSAVER_WINDOW=" + Hex(lent));
        Child saver = StartQuorls(c.arguments(lent), env);

        int black = 0;
        // Also stops when the saver dies, so a crash need not use up the 20 seconds; the check
        // below then fails on Running(). Twenty pixels are within reach even in the 40 by 30
        // window, which has 1200.
        bool ate = session_->WaitFor(
            [&] {
                black = BlackIn(lent, c.width, c.height);
                return black >= 20 || !saver.Running();
            },
            20000);
        EXPECT_TRUE(ate && saver.Running()) << black << " black pixels; " << saver.Stderr();
        EXPECT_TRUE(session_->CoveringSaverWindows().empty());
        EXPECT_TRUE(session_->ManagedQuorlsWindows().empty());

        // The embedding program owns input: keys, clicks and moves do not end the run.
        session_->Xdotool({"mousemove", "100", "100"});
        // The pointer still stands here from the case before, so the two different points give
        // real movement in each pass. Both lie inside a 200 by 150 window placed at 20,10, but
        // outside the tiny one.
        session_->Xdotool({"mousemove", "160", "140"});
        session_->Xdotool({"key", "a"});
        session_->Xdotool({"click", "1"});
        // An empty result means the process was still running after the full second.
        EXPECT_FALSE(saver.WaitForExit(1000).has_value());

        saver.Signal(SIGTERM);
        // An empty optional is not equal to 0, so a saver that outlasts the ten seconds fails here
        // as well.
        EXPECT_EQ(saver.WaitForExit(10000), 0);
        EXPECT_EQ(saver.Stderr(), "");
        if (!c.intoRoot) XDestroyWindow(session_->Dpy(), lent);
        // The root case leaves eaten spots on the root; repainting lets the next case start from
        // the full pattern.
        session_->ShowPatternOnRoot();
    }
}

// A fake picture helper: a shell script that notes its arguments, then does what body says.
std::string Helper(const std::filesystem::path& dir, const std::string& name, const std::string& body) {
    std::filesystem::path path = dir / name;
    // The note is written before body runs, so a helper that fails or hangs still leaves it. It
    // starts with the argument count, as in "2 0x... 0x...". The temporary stream closes at the
    // end of this statement; a script still open for writing could not be executed.
    std::ofstream(path) << "#!/bin/sh\necho \"$# $*\" > '" << (dir / (name + ".args")).string() << "'\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

TEST_F(Embedding, WithoutAWorkingPictureHelperEatsTheScreenshotLeftOnTheWindow) {
    const int width = 200;
    const int height = 150;
    struct Case {
        const char* name;
        std::string helper;  // the --getimage value
        const char* args;    // the helper's notes of its arguments; null: not run
    };
    // The hanging helper sleeps 60 seconds, far beyond the 20 the test waits for the picture, so
    // the saver has to give up on it and turn to the screenshot. The last path is never created.
    const std::vector<Case> cases = {
        {"no helper", "none", nullptr},
        {"a helper that fails", Helper(profile_, "fails", "exit 1"), "fails.args"},
        {"a helper that hangs", Helper(profile_, "hangs", "sleep 60"), "hangs.args"},
        {"a helper that is missing", (profile_ / "missing").string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grey, so that pattern pixels found in the window later must have come from the pixmap,
        // not from the window's own content.
        Window lent = Lend(width, height, true);
        Display* d = session_->Dpy();
        Pixmap shot = XCreatePixmap(d, lent, width, height, 24);
        session_->Paint(shot, width, height);
        Atom property = XInternAtom(d, "_SCREENSAVER_SCREENSHOT", False);
        // Xlib takes format 32 data as an array of longs, whatever their size in memory. A Pixmap
        // is an unsigned long, so its address serves as an array of one.
        XChangeProperty(d, lent, property, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&shot), 1);
        // The saver has its own connection, so the server must have handled the painting and the
        // property before the process starts.
        XSync(d, False);

        Child saver = StartQuorls({"--getimage", c.helper, "--window-id", Hex(lent)});
        int matching = 0;
        bool shown = session_->WaitFor([&] {
            std::vector<uint32_t> pixels = session_->Read(lent, width, height);
            matching = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) matching += pixels[static_cast<std::size_t>(y) * width + x] == PatternPixel(x, y);
            }
            // 27000 of the 30000 pixels are enough, which leaves room for the quorls and what they
            // have already eaten.
            return matching > width * height * 9 / 10;
        }, 20000);
        EXPECT_TRUE(shown) << matching << " pixels of the screenshot shown; " << saver.Stderr();
        if (c.args != nullptr) {
            // Two arguments, as X tools write ids: the lent window, then a pixmap of its size.
            std::string noted;
            std::getline(std::ifstream(profile_ / c.args), noted);
            // rfind from position 0 tests for a prefix: the pixmap's id is not known here, only
            // that a hex number follows.
            EXPECT_EQ(noted.rfind("2 " + Hex(lent) + " 0x", 0), 0u) << noted;
        }
        saver.Signal(SIGTERM);
        EXPECT_EQ(saver.WaitForExit(10000), 0);
        XDestroyWindow(d, lent);
        // The screenshot has to outlive the saver that may read it, so it is freed after the exit.
        XFreePixmap(d, shot);
    }
}

TEST_F(Embedding, EatsThePictureXScreenSaversHelperGivesAsTheUserChose) {
    const char* helper = "/usr/libexec/xscreensaver/xscreensaver-getimage";
    if (access(helper, X_OK) != 0) GTEST_SKIP() << helper << " is not installed (Debian package xscreensaver-data)";
    // Neither the desktop nor pictures from a folder: the helper draws colour bars.
    std::filesystem::path home = profile_ / "home";
    std::filesystem::create_directories(home);
    std::ofstream(home / ".xscreensaver") << "grabDesktopImages: False\nchooseRandomImages: False\n";
    std::vector<std::string> env;
    for (const std::string& entry : session_->Environment()) {
        // The old HOME is dropped, not just followed by a new one: with two entries, getenv
        // usually finds the first, and the helper would read the wrong settings.
        if (entry.rfind("HOME=", 0) != 0) env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());

    const int width = 200;
    const int height = 150;
    Window lent = Lend(width, height);
    // No --getimage here, unlike the test above: the saver has to come to the installed helper by
    // itself.
    std::vector<std::string> argv{QUORLS_BINARY, "--profile-dir", profile_.string(), "--window-id", Hex(lent)};
    Child saver(argv, env, profile_ / "stderr");
    int pattern = 0;
    int cyan = 0;
    bool bars = session_->WaitFor([&] {
        std::vector<uint32_t> pixels = session_->Read(lent, width, height);
        pattern = cyan = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
                pattern += pixel == PatternPixel(x, y);
                cyan += pixel == 0x00FFFF;
            }
        }
        // For 200 by 150 this asks for more than 1500 cyan pixels and fewer than 3000 of the
        // pattern. The first shows that the bars arrived, the second that they replaced the
        // window's own picture.
        return cyan > width * height / 20 && pattern < width * height / 10;
    }, 20000);
    EXPECT_TRUE(bars) << cyan << " cyan pixels, " << pattern << " of the window's own; " << saver.Stderr();
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitForExit(10000), 0);
}

// XScreenSaver's helper and the lent window's own pixels both give the screen: --capture none eats the user's
// picture instead, and says so.
TEST_F(Embedding, WithCaptureNoneEatsTheUsersPictureAndSaysSo) {
    const int width = 200;
    const int height = 150;
    std::string picture = (profile_ / "red.png").string();
    std::string error;
    ASSERT_TRUE(platform::WritePng(picture, platform::Surface(40, 30, RGB(255, 0, 0)), error)) << error;
    Window lent = Lend(width, height);
    Child saver = StartQuorls({"--capture", "none", "--picture", picture, "--window-id", Hex(lent)});
    int red = 0;
    bool shown = session_->WaitFor([&] {
        red = 0;
        for (uint32_t pixel : session_->Read(lent, width, height)) red += pixel == 0xFF0000;
        return red > width * height * 9 / 10;
    }, 20000);
    EXPECT_TRUE(shown) << red << " red pixels; " << saver.Stderr();
    EXPECT_EQ(saver.Stderr(), "quorls: --capture none: the saver starts on the picture " + picture + "\n");
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitForExit(10000), 0);
}

TEST_F(Embedding, TheLentWindowGoingAwayEndsTheRunQuietly) {
    Window lent = Lend(120, 90);
    Child saver = StartQuorls({"--window-id", Hex(lent)});
    // One black pixel proves that the saver is already drawing, so the window vanishes in the
    // middle of a run and not before the start.
    ASSERT_TRUE(session_->WaitFor([&] { return BlackIn(lent, 120, 90) > 0 || !saver.Running(); }));
    XDestroyWindow(session_->Dpy(), lent);
    // Xlib may keep the destroy request in its buffer, and nothing after this would send it while
    // the test waits for the exit.
    XSync(session_->Dpy(), False);
    EXPECT_EQ(saver.WaitForExit(10000), 0);
    // An X error from drawing on the vanished window must not be reported either.
    EXPECT_EQ(saver.Stderr(), "");
}

}  // namespace
}  // namespace x11_test
