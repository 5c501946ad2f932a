// quorls.scr under Wine, end to end: the saver over the captured desktop, what
// ends it, the settings and their file, the password, the dialog against the
// X11 build's, and the preview inside a window lent to it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/stored_password.h"
#include "tests/wine/wine_session.h"

namespace wine_test {
namespace {

namespace fs = std::filesystem;
using x11_test::PatternPixel;

constexpr uint32_t kLateColour = 0xFF00FF;

class SaverUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = WineSession::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        session_ = &WineSession::Get();
        ASSERT_EQ(session_->Failure(), "");
        session_->X().ShowPatternOnRoot();
    }

    // A profile folder of the test's own with this control.ini, as Windows names it.
    std::string Profile(const std::string& name, const std::string& controlIni) {
        fs::path dir = session_->Scratch() / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "control.ini") << controlIni;
        return WineSession::WindowsPath(dir);
    }

    Child StartSaver(const std::string& name, const std::string& profile) {
        Child saver = session_->Start(name, {"--profile-dir", profile, "/s"});
        EXPECT_TRUE(session_->WaitFor([&] { return session_->Covered() || !saver.Running(); })) << "nothing covered the screen";
        return saver;
    }

    // The windows of quorls.scr that do not cover the screen: dialogs and prompts.
    std::vector<ShownWindow> Dialogs() const {
        std::vector<ShownWindow> dialogs;
        for (const ShownWindow& w : session_->SaverWindows()) {
            if (w.width < WineSession::kWidth || w.height < WineSession::kHeight) dialogs.push_back(w);
        }
        return dialogs;
    }

    int Xdotool(const std::vector<std::string>& arguments) { return session_->X().Xdotool(arguments); }

    WineSession* session_ = nullptr;
};

TEST_F(SaverUnderWine, CoversTheScreenWithTheDesktopAsItWasAndEatsIt) {
    Child saver = StartSaver("cover", Profile("cover", ""));
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    // Another program's window, mapped and painted after the start, stays under the cover.
    x11_test::XvfbSession& x = session_->X();
    Window late = XCreateSimpleWindow(x.Dpy(), x.Root(), 100, 100, 300, 200, 0, 0, x.PixelOf(kLateColour));
    XMapRaised(x.Dpy(), late);
    XSync(x.Dpy(), False);
    x.Paint(late, 300, 200, kLateColour);
    usleep(1500 * 1000);

    std::vector<uint32_t> screen = x.Read(x.Root(), WineSession::kWidth, WineSession::kHeight);
    int pattern = 0;
    int late_ = 0;
    for (int y = 0; y < WineSession::kHeight; ++y) {
        for (int xx = 0; xx < WineSession::kWidth; ++xx) {
            uint32_t pixel = screen[static_cast<std::size_t>(y) * WineSession::kWidth + xx];
            pattern += pixel == PatternPixel(xx, y);
            late_ += pixel == kLateColour;
        }
    }
    EXPECT_EQ(late_, 0) << "the window painted after the start shows";
    EXPECT_GT(pattern, WineSession::kWidth * WineSession::kHeight * 9 / 10) << "the cover does not show the desktop";

    // The colony eats the picture into black trails.
    bool ate = session_->WaitFor([&] {
        std::vector<uint32_t> now = x.Read(x.Root(), WineSession::kWidth, WineSession::kHeight);
        return std::count(now.begin(), now.end(), 0u) > 200;
    });
    EXPECT_TRUE(ate) << "no pixel was eaten";
    XDestroyWindow(x.Dpy(), late);
    XSync(x.Dpy(), False);
    Xdotool({"mousemove", "100", "100"});
    Xdotool({"mousemove", "200", "200"});
    EXPECT_EQ(saver.WaitForExit(15000), 0) << saver.Stderr();
}

TEST_F(SaverUnderWine, EndsOnAKeyAndOnAMoveOfTheMouse) {
    struct Case {
        const char* label;
        std::vector<std::vector<std::string>> input;
    };
    const Case cases[] = {
        {"a key", {{"key", "space"}}},
        {"a move", {{"mousemove", "200", "200"}, {"mousemove", "260", "250"}}},
        {"a click", {{"click", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Xdotool({"mousemove", "400", "300"});
        Child saver = StartSaver("ends", Profile("ends", ""));
        usleep(500 * 1000);
        ASSERT_TRUE(saver.Running()) << saver.Stderr();
        for (const auto& step : c.input) {
            Xdotool(step);
            usleep(200 * 1000);
        }
        EXPECT_EQ(saver.WaitForExit(15000), 0) << saver.Stderr();
        session_->WaitFor([&] { return !session_->Covered(); });
    }
}

TEST_F(SaverUnderWine, TheSettingsOkWritesControlIniInAppData) {
    fs::path stored = session_->AppData() / "Quorls" / "control.ini";
    fs::remove(stored);
    Child settings = session_->Start("settings", {"/c"});
    ASSERT_TRUE(session_->WaitFor([&] { return !Dialogs().empty() || !settings.Running(); })) << "no settings appeared";
    ASSERT_TRUE(settings.Running()) << settings.Stderr();
    Xdotool({"key", "Return"});  // OK is the default button
    // The module's settings end with 1, as on every display.
    EXPECT_EQ(settings.WaitForExit(15000), 1) << settings.Stderr();
    std::ifstream file(stored);
    ASSERT_TRUE(file) << stored << " was not written";
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[Screen Saver.Quorls]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("MaxQuorls="), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("PWProtected=0"), std::string::npos) << text.str();
}

TEST_F(SaverUnderWine, AProtectedSaverRefusesAWrongPasswordAndEndsOnTheRightOne) {
    std::string profile = Profile("protected", "[Screen Saver.Quorls]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
                                                   testsupport::StoredPassword("Quorl") + "\r\n");
    Child saver = StartSaver("protected", profile);
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    auto ask = [&](const std::vector<std::string>& input) {
        Xdotool(input);
        return session_->WaitFor([&] { return !Dialogs().empty(); });
    };
    ASSERT_TRUE(ask({"key", "a"})) << "no prompt appeared";
    Xdotool({"type", "--delay", "50", "Quarl"});
    Xdotool({"key", "Return"});
    // The wrong password is told in a box of its own, and the saver goes on.
    usleep(1000 * 1000);
    Xdotool({"key", "Return"});
    ASSERT_TRUE(session_->WaitFor([&] { return Dialogs().empty(); })) << "the prompt stayed";
    EXPECT_TRUE(saver.Running()) << "a wrong password ended the saver";
    EXPECT_TRUE(session_->Covered());

    ASSERT_TRUE(ask({"mousemove", "300", "300"})) << "no prompt appeared the second time";
    Xdotool({"type", "--delay", "50", "Quorl"});
    Xdotool({"key", "Return"});
    EXPECT_EQ(saver.WaitForExit(15000), 0) << saver.Stderr();
}

}  // namespace
}  // namespace wine_test
