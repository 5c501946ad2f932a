// quorls.scr under Wine, end to end: the saver over the captured desktop, what
// ends it, the settings and their file, the password, the dialog against the
// X11 build's, and the preview inside a window lent to it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/stored_password.h"
#include "tests/wine/wine_session.h"

namespace wine_test {
namespace {

namespace fs = std::filesystem;
using x11_test::PatternPixel;

constexpr uint32_t kLateColour = 0xFF00FF;

// Whether the pointer's image, where it is now, has a pixel that is not fully transparent.
bool PointerShows(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) return true;
    bool shows = false;
    for (int i = 0; i < image->width * image->height; ++i) shows = shows || (image->pixels[i] >> 24) != 0;
    XFree(image);
    return shows;
}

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

    // Waits for a dialog or prompt of a running program, and a moment more for the window manager
    // to give it the keyboard.
    bool DialogShows(Child& program) {
        bool shown = session_->WaitFor([&] { return !Dialogs().empty() || !program.Running(); }) && program.Running();
        if (shown) usleep(500 * 1000);
        return shown;
    }

    // The windows of quorls.scr that do not cover the screen: dialogs and prompts.
    std::vector<ShownWindow> Dialogs() const {
        std::vector<ShownWindow> dialogs;
        for (const ShownWindow& w : session_->SaverWindows()) {
            if (w.width < WineSession::kWidth || w.height < WineSession::kHeight) dialogs.push_back(w);
        }
        return dialogs;
    }

    // The screen's pixels that differ from the first of their 2 x 2 square.
    int PixelsSplitFromTheirBlock() {
        x11_test::XvfbSession& x = session_->X();
        std::vector<uint32_t> screen = x.Read(x.Root(), WineSession::kWidth, WineSession::kHeight);
        int split = 0;
        for (int y = 0; y < WineSession::kHeight; y += 2) {
            for (int xx = 0; xx < WineSession::kWidth; xx += 2) {
                uint32_t block = screen[static_cast<std::size_t>(y) * WineSession::kWidth + xx];
                for (int i = 1; i < 4; ++i) {
                    split += screen[static_cast<std::size_t>(y + i / 2) * WineSession::kWidth + xx + i % 2] != block;
                }
            }
        }
        return split;
    }

    int Xdotool(const std::vector<std::string>& arguments) { return session_->X().Xdotool(arguments); }

    WineSession* session_ = nullptr;
};

TEST_F(SaverUnderWine, CoversTheScreenWithTheDesktopAsItWasAndEatsIt) {
    x11_test::XvfbSession& x = session_->X();
    Xdotool({"mousemove", "400", "300"});
    ASSERT_TRUE(PointerShows(x.Dpy())) << "the desktop's pointer cannot be seen to begin with";
    Child saver = StartSaver("cover", Profile("cover", ""));
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    // A move of a pixel, which the saver lets go, has Windows ask the cover for its pointer.
    usleep(300 * 1000);
    Xdotool({"mousemove", "401", "300"});
    usleep(300 * 1000);
    EXPECT_FALSE(PointerShows(x.Dpy())) << "the pointer shows over the saver";
    // Another program's window, mapped and painted after the start, stays under the cover.
    Window late = XCreateSimpleWindow(x.Dpy(), x.Root(), 100, 100, 300, 200, 0, 0, x.PixelOf(kLateColour));
    XMapRaised(x.Dpy(), late);
    XSync(x.Dpy(), False);
    x.Paint(late, 300, 200, kLateColour);
    usleep(1500 * 1000);

    std::vector<uint32_t> screen = x.Read(x.Root(), WineSession::kWidth, WineSession::kHeight);
    int pattern = 0;
    int lateShown = 0;
    for (int y = 0; y < WineSession::kHeight; ++y) {
        for (int xx = 0; xx < WineSession::kWidth; ++xx) {
            uint32_t pixel = screen[static_cast<std::size_t>(y) * WineSession::kWidth + xx];
            pattern += pixel == PatternPixel(xx, y);
            lateShown += pixel == kLateColour;
        }
    }
    EXPECT_EQ(lateShown, 0) << "the window painted after the start shows";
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
    EXPECT_EQ(saver.WaitForExit(30000), 0) << saver.Stderr();
}

TEST_F(SaverUnderWine, AtScaleTwoEveryPixelIsABlockAndAMoveOfOneBlockKeepsIt) {
    Xdotool({"mousemove", "400", "300"});
    Child saver = session_->Start("scale", {"--profile-dir", Profile("scale", ""), "--scale", "2", "/s"});
    ASSERT_TRUE(session_->WaitFor([&] { return session_->Covered() || !saver.Running(); })) << saver.Stderr();
    usleep(1500 * 1000);
    int split = PixelsSplitFromTheirBlock();
    EXPECT_EQ(split, 0) << "pixels of a block differ";
    // The three pixels a move may go are the desktop's: six physical pixels keep the saver, which
    // a move of them at scale 1 would end.
    Xdotool({"mousemove", "403", "300"});
    Xdotool({"mousemove", "406", "300"});
    EXPECT_FALSE(saver.WaitForExit(1500).has_value()) << "a move of six physical pixels ended the saver";
    Xdotool({"mousemove", "440", "300"});
    EXPECT_EQ(saver.WaitForExit(30000), 0) << saver.Stderr();
}

// --scale auto takes the monitor's DPI (Windows' LogPixels) to whole blocks: 96 dpi is 1, 150 % is 2.
TEST_F(SaverUnderWine, ScaleAutoFollowsTheMonitorsDpi) {
    struct Case {
        int dpi;
        bool blocks;  // every 2 x 2 square of the screen one colour
    };
    const Case cases[] = {{144, true}, {96, false}};
    auto setDpi = [&](int dpi) {
        Child reg = session_->Start("dpi", {"add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                                            "/d", std::to_string(dpi), "/f"},
                                    "reg");
        return reg.WaitForExit(30000);
    };
    // Windows' own 96 dpi again for the cases after this one, however this one ends.
    struct Restore {
        std::function<void()> restore;
        ~Restore() { restore(); }
    } restore{[&] { setDpi(96); }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        ASSERT_EQ(setDpi(c.dpi), 0);
        Xdotool({"mousemove", "400", "300"});
        Child saver = session_->Start("dpi", {"--profile-dir", Profile("dpi", ""), "--scale", "auto", "/s"});
        ASSERT_TRUE(session_->WaitFor([&] { return session_->Covered() || !saver.Running(); })) << saver.Stderr();
        usleep(1000 * 1000);
        int split = PixelsSplitFromTheirBlock();
        EXPECT_EQ(split == 0, c.blocks) << split << " pixels differ from their square's first";
        Xdotool({"mousemove", "480", "380"});
        EXPECT_EQ(saver.WaitForExit(30000), 0) << saver.Stderr();
        session_->WaitFor([&] { return !session_->Covered(); });
    }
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
        EXPECT_EQ(saver.WaitForExit(30000), 0) << saver.Stderr();
        session_->WaitFor([&] { return !session_->Covered(); });
    }
}

TEST_F(SaverUnderWine, TheSettingsOkWritesControlIniInAppData) {
    fs::path stored = session_->AppData() / "Quorls" / "control.ini";
    fs::remove(stored);
    Child settings = session_->Start("settings", {"/c"});
    ASSERT_TRUE(DialogShows(settings)) << "no settings appeared: " << settings.Stderr();
    Xdotool({"key", "Return"});  // OK is the default button
    // The module's settings end with 1, as on every display.
    EXPECT_EQ(settings.WaitForExit(30000), 1) << settings.Stderr();
    std::ifstream file(stored);
    ASSERT_TRUE(file) << stored << " was not written";
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[Screen Saver.Quorls]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("MaxQuorls="), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("PWProtected=0"), std::string::npos) << text.str();
}

TEST_F(SaverUnderWine, TheSettingsOpenWhenTheOwnerWindowIsGone) {
    for (const char* form : {"/c:4242", "/a 4242"}) {
        SCOPED_TRACE(form);
        Child settings = session_->Start("owner", {"--profile-dir", Profile("owner", ""), form});
        EXPECT_TRUE(DialogShows(settings)) << "no settings appeared: " << settings.Stderr();
        Xdotool({"key", "Escape"});
        EXPECT_EQ(settings.WaitForExit(30000), 1) << settings.Stderr();
        session_->WaitFor([&] { return Dialogs().empty(); });
    }
}

TEST_F(SaverUnderWine, AProtectedSaverRefusesAWrongPasswordAndEndsOnTheRightOne) {
    std::string profile = Profile("protected", "[Screen Saver.Quorls]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
                                                   testsupport::StoredPassword("Quorl") + "\r\n");
    Child saver = StartSaver("protected", profile);
    ASSERT_TRUE(saver.Running()) << saver.Stderr();
    auto ask = [&](const std::vector<std::string>& input) {
        Xdotool(input);
        return DialogShows(saver);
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

    // Asked again by a move: once the box has gone, openbox keeps the X keyboard focus that Wine gave up.
    ASSERT_TRUE(ask({"mousemove", "300", "300"})) << "no prompt appeared the second time";
    Xdotool({"type", "--delay", "50", "Quorl"});
    Xdotool({"key", "Return"});
    EXPECT_EQ(saver.WaitForExit(30000), 0) << saver.Stderr();
}

TEST_F(SaverUnderWine, TheSettingsMatchTheX11BuildsPixelForPixel) {
    std::string profile = Profile("match", "");
    Child settings = session_->Start("match", {"--profile-dir", profile, "/c"});
    ASSERT_TRUE(DialogShows(settings)) << "no settings appeared: " << settings.Stderr();
    ShownWindow dialog = Dialogs().front();
    std::vector<uint32_t> underWine = session_->X().Read(dialog.id, dialog.width, dialog.height);
    Xdotool({"key", "Escape"});
    settings.WaitForExit(30000);

    // The X11 build on a display of its own without a window manager, where it draws its own frame too.
    x11_test::XvfbSession x11(WineSession::kWidth, WineSession::kHeight);
    ASSERT_TRUE(x11.Ok());
    fs::path x11Profile = session_->Scratch() / "match-x11";
    fs::create_directories(x11Profile);
    Child linux = x11_test::StartQuorls(x11, x11Profile, {"/c"});
    ASSERT_TRUE(x11.WaitFor([&] { return !x11.QuorlsWindows().empty() || !linux.Running(); })) << linux.Stderr();
    usleep(1000 * 1000);
    Window shown = x11.QuorlsWindows().front();
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(x11.Dpy(), shown, &a));
    ASSERT_EQ(a.width, dialog.width);
    ASSERT_EQ(a.height, dialog.height);
    std::vector<uint32_t> onX11 = x11.Read(shown, a.width, a.height);
    linux.Stop();

    int differing = 0;
    int first = -1;
    for (std::size_t i = 0; i < onX11.size(); ++i) {
        if (onX11[i] != underWine[i]) {
            if (first < 0) first = static_cast<int>(i);
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "the first at " << first % a.width << "," << first / a.width;
}

TEST_F(SaverUnderWine, ThePreviewFillsTheLentWindowWithTheScreenShrunkAndEndsWithIt) {
    if (!fs::exists(QUORLS_WINDOWS_PREVIEW_TEST)) GTEST_SKIP() << QUORLS_WINDOWS_PREVIEW_TEST << " is not built";
    fs::path out = session_->Scratch() / "preview.out";
    Child preview = session_->Start("preview", {}, QUORLS_WINDOWS_PREVIEW_TEST, out);
    EXPECT_EQ(preview.WaitForExit(30000), 0) << preview.Stderr();
    std::string said = testsupport::Slurp(out);
    int width = 0;
    int height = 0;
    int same = 0;
    int all = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "child %dx%d, %d of %d", &width, &height, &same, &all), 4) << said;
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
    // The colony has eaten some of it by then; the rest is the screen's picture.
    EXPECT_GT(same, all / 2) << said;
    EXPECT_NE(said.find("status 0"), std::string::npos) << said;
}

// The Windows-only libraries' own tests, cross-built with GoogleTest.
TEST_F(SaverUnderWine, TheWindowsUnitTestsPass) {
    if (!fs::exists(QUORLS_WINDOWS_UNIT_TESTS)) GTEST_SKIP() << QUORLS_WINDOWS_UNIT_TESTS << " is not built";
    fs::path out = session_->Scratch() / "unit.out";
    Child run = session_->Start("unit", {}, QUORLS_WINDOWS_UNIT_TESTS, out);
    EXPECT_EQ(run.WaitForExit(120000), 0) << testsupport::Slurp(out) << run.Stderr();
}

TEST_F(SaverUnderWine, BadInputEndsWithStatusTwoAndSaysWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {{"/p"}, "/p HWND"},
        {{"--headless", "/s"}, "--headless is for Linux displays"},
        {{"--idle"}, "--idle is for Linux displays"},
        {{"--red", "11", "/s"}, "--red"},
        {{"--red", "5", "/c"}, "setting options change a saver run"},
        {{"--no-such-option"}, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Child run = session_->Start("bad", c.arguments);
        EXPECT_EQ(run.WaitForExit(30000), 2);
        EXPECT_NE(run.Stderr().find(c.said), std::string::npos) << run.Stderr();
        EXPECT_TRUE(Dialogs().empty() && !session_->Covered());
    }
}

TEST_F(SaverUnderWine, TheInstallerSetsTheSaverForTheUserAndTheUninstallerTakesItBack) {
    if (!fs::exists(QUORLS_WINDOWS_INSTALLER)) GTEST_SKIP() << QUORLS_WINDOWS_INSTALLER << " is not built";
    fs::path folder = session_->AppData().parent_path() / "Local" / "Programs" / "Quorls";
    auto saverSetting = [&] {
        Child query = session_->Start("reg", {"query", "HKCU\\Control Panel\\Desktop", "/v", "SCRNSAVE.EXE"}, "reg",
                                      session_->Scratch() / "reg.out");
        query.WaitForExit(30000);
        return testsupport::Slurp(session_->Scratch() / "reg.out");
    };
    Child install = session_->Start("install", {"/S"}, QUORLS_WINDOWS_INSTALLER);
    ASSERT_EQ(install.WaitForExit(60000), 0) << install.Stderr();
    EXPECT_TRUE(fs::exists(folder / "quorls.scr"));
    EXPECT_TRUE(fs::exists(folder / "control.hlp"));
    EXPECT_NE(saverSetting().find("Quorls\\quorls.scr"), std::string::npos) << saverSetting();

    // In place (_?=), so that it is done when it ends; the folder spelt as the installer spelt it.
    std::string inPlace = "C:";
    for (const auto& part : fs::relative(folder, session_->AppData() / ".." / ".." / ".." / "..")) {
        inPlace += "\\" + part.string();
    }
    Child uninstall = session_->Start("uninstall", {"/S", "_?=" + inPlace},
                                      (folder / "uninstall.exe").string());
    ASSERT_EQ(uninstall.WaitForExit(60000), 0) << uninstall.Stderr();
    EXPECT_FALSE(fs::exists(folder / "quorls.scr"));
    EXPECT_EQ(saverSetting().find("quorls.scr"), std::string::npos) << saverSetting();
}

}  // namespace
}  // namespace wine_test
