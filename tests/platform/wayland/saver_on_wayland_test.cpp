// The saver on headless wlroots compositors and on weston: it shows the
// picture that was on each output and eats it, ends on input (a move only
// past three pixels), asks for the password when protected, keeps every
// output covered and the keys from the user's windows while its module
// process or (under ext-session-lock) its guardian is killed, covers an
// output added while it runs, starts from swayidle, and says in one line
// when it cannot run. Beside an output at scale 2 it starts from the mean of
// each 2x2 block there, shows every pixel as one, and puts the password prompt
// wholly on the output holding the pointer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "tests/platform/wayland/wayland_session.h"
#include "tests/support/stored_password.h"

namespace wayland_test {
namespace {

constexpr uint32_t kDesktop = 0x12AB34;
constexpr uint32_t kOtherDesktop = 0x7A1FC3;
constexpr uint32_t kShowsThrough = 0xFF00FF;   // the desktop windows' second colour
constexpr uint32_t kStriped = 0x40A0E0;
constexpr uint32_t kStripedMean = 0x205070;   // half of each channel: two of a block's pixels are black

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

class SaverOnWayland : public ::testing::Test {
protected:
    std::string ProtectedProfile() const {
        return "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword=" + testsupport::StoredPassword("Quorl") +
               "\n";
    }

    // The saver's guardian, once the colony is at work: dark trails in the picture. The colony starts from one
    // place, so on one output of several at first.
    Child StartSaver(const WaylandSession& session, const std::string& controlIni, const std::vector<std::string>& outputs,
                     const std::vector<std::string>& options = {}) {
        std::filesystem::path profile = session.MakeProfile("saver", controlIni);
        std::vector<std::string> arguments{"--profile-dir", profile.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("/s");
        Child saver = session.Quorls(arguments);
        bool eating = session.WaitFor([&] {
            if (!saver.Running()) return true;
            for (const std::string& output : outputs) {
                std::optional<platform::Surface> picture = session.Grab(output);
                if (picture && CountDark(*picture) > 0) return true;
            }
            return false;
        }, 20000);
        EXPECT_TRUE(eating && saver.Running()) << "the saver did not start eating: " << saver.Stderr();
        return saver;
    }

    // True when some output shows a desktop window's second colour through the saver.
    bool ShowsThrough(const WaylandSession& session, const std::vector<std::string>& outputs) {
        for (const std::string& output : outputs) {
            std::optional<platform::Surface> picture = session.Grab(output);
            if (!picture) {
                ADD_FAILURE() << "grim could not take " << output;
                return true;
            }
            if (CountColour(*picture, kShowsThrough) > 0) return true;
        }
        return false;
    }

    // The guardian's one module process.
    pid_t WaitForModule(const WaylandSession& session, Child& saver, pid_t notThisOne = 0) {
        pid_t module = 0;
        session.WaitFor([&] {
            std::vector<pid_t> children = ChildProcesses(saver.Pid());
            module = children.size() == 1 && children[0] != notThisOne ? children[0] : 0;
            return module != 0 || !saver.Running();
        });
        return module;
    }

    std::optional<platform::Rect> WaitForCaption(const WaylandSession& session, const std::string& output,
                                                 const platform::Rect& notThere) {
        std::optional<platform::Rect> found;
        session.WaitFor([&] {
            std::optional<platform::Surface> picture = session.Grab(output);
            platform::Rect caption = picture ? ActiveCaption(*picture) : platform::Rect{};
            if (!caption.Empty() && !(caption == notThere)) found = caption;
            return found.has_value();
        }, 8000);
        return found;
    }

    bool NoCaption(const WaylandSession& session, const std::string& output) {
        return session.WaitFor([&] {
            std::optional<platform::Surface> picture = session.Grab(output);
            return picture && ActiveCaption(*picture).Empty();
        }, 8000);
    }
};

// Debian's sway copies with wlr-screencopy, unstable's with ext-image-copy-capture.
class ByEachCopy : public SaverOnWayland, public ::testing::WithParamInterface<Compositor> {};

TEST_P(ByEachCopy, ShowsThePictureOfEachOutputOfTwoSizesEatsItAndEndsOnInput) {
    WaylandSession session(GetParam(), 800, 600);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    // At scale 2 the second output's 640x480 pixels are 320x240 of the layout: the picture is copied by pixel.
    std::string second = session.AddOutput(640, 480, 800, 0, 2);
    ASSERT_FALSE(second.empty()) << session.Log();
    DesktopWindow first(session, kDesktop, "first", kShowsThrough);
    ASSERT_TRUE(first.WaitShown(800, 600)) << first.Report();
    ASSERT_TRUE(session.Swaymsg({"focus", "output", second}));
    DesktopWindow other(session, kOtherDesktop, "second", kShowsThrough);
    ASSERT_TRUE(other.WaitShown(320, 240)) << other.Report();

    const std::vector<std::string> outputs{"HEADLESS-1", second};
    Child saver = StartSaver(session, "", outputs);
    ASSERT_TRUE(saver.Running());
    ASSERT_TRUE(first.Repaint() && other.Repaint());
    std::vector<int> dark;
    struct Expected {
        uint32_t colour;
        int width;
        int height;
    };
    const Expected expected[] = {{kDesktop, 800, 600}, {kOtherDesktop, 640, 480}};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i]);
        std::optional<platform::Surface> picture = session.Grab(outputs[i]);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->Width(), expected[i].width);
        ASSERT_EQ(picture->Height(), expected[i].height);
        // That output's own part of the picture, not the window now behind the cover.
        EXPECT_GT(CountColour(*picture, expected[i].colour), expected[i].width * expected[i].height / 2);
        EXPECT_EQ(CountColour(*picture, kShowsThrough), 0);
        dark.push_back(CountDark(*picture));
    }
    EXPECT_TRUE(session.WaitFor([&] {
        int now = 0;
        for (const std::string& output : outputs) {
            std::optional<platform::Surface> picture = session.Grab(output);
            now += picture ? CountDark(*picture) : 0;
        }
        return now > dark[0] + dark[1];
    }, 10000)) << "the picture is not being eaten";

    // A move of more than three pixels ends an unprotected saver, and with it every process of it.
    ASSERT_TRUE(session.Pointer({"move", "1", "1", "move", "30", "30"}));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_TRUE(session.WaitFor([&] { return session.QuorlsProcesses().empty(); }, 3000));
    EXPECT_TRUE(session.WaitFor([&] { return ShowsThrough(session, outputs); }, 3000)) << "the desktop did not come back";
}

INSTANTIATE_TEST_SUITE_P(SaverOnWayland, ByEachCopy, ::testing::Values(Compositor::Sway, Compositor::SwaySid),
                         [](const auto& info) { return info.param == Compositor::Sway ? "Screencopy" : "ImageCopyCapture"; });

TEST_F(SaverOnWayland, BesideAnOutputAtScaleTwoTheColonyStartsFromEachBlocksMeanAndThePromptLiesInBlocksOnTheOutputWithThePointer) {
    WaylandSession session(Compositor::Sway, 800, 600);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    // 640x480 of the layout to the right of the first output, at twice its density.
    std::string second = session.AddOutput(1280, 960, 800, 0, 2);
    ASSERT_FALSE(second.empty()) << session.Log();
    DesktopWindow first(session, kDesktop, "first");
    ASSERT_TRUE(first.WaitShown(800, 600)) << first.Report();
    ASSERT_TRUE(session.Swaymsg({"focus", "output", second}));
    // Stripes of its colour and black one physical pixel wide: the colony starts from each 2x2 block's mean.
    DesktopWindow other(session, kStriped, "second", kShowsThrough, true);
    ASSERT_TRUE(other.WaitShown(640, 480)) << other.Report();
    std::optional<platform::Surface> desktop = session.Grab(second);
    ASSERT_TRUE(desktop);
    ASSERT_GT(CountColour(*desktop, kStriped), 1280 * 960 / 3) << "the window is not striped on the screen";
    const std::vector<std::string> outputs{"HEADLESS-1", second};
    Child saver = StartSaver(session, ProtectedProfile(), outputs);
    ASSERT_TRUE(saver.Running());
    // The stripes' black is dark too, so the saver may not have covered them yet.
    EXPECT_TRUE(session.WaitFor([&] {
        std::optional<platform::Surface> before = session.Grab(second);
        return before && CountColour(*before, kStripedMean) > 1280 * 960 / 2;
    })) << "the colony does not start from the mean of each block";

    // Onto the second output, away from the seam: the move asks for the password there.
    ASSERT_TRUE(session.Pointer({"move", "2000", "200", "move", "-40", "30"}));
    std::optional<platform::Rect> prompt = WaitForCaption(session, second, {});
    ASSERT_TRUE(prompt) << "no password prompt showed on " << second << ": " << saver.Stderr();
    std::optional<platform::Surface> picture = session.Grab(second);
    std::optional<platform::Surface> left = session.Grab("HEADLESS-1");
    ASSERT_TRUE(picture && left);
    EXPECT_GT(prompt->left, 0) << "the prompt reaches the seam";
    EXPECT_LT(prompt->right, picture->Width());
    EXPECT_TRUE(ActiveCaption(*left).Empty()) << "part of the prompt lies on the first output";
    std::optional<platform::Point> broken = BrokenBlock(*picture, picture->Bounds(), 2);
    EXPECT_FALSE(broken) << "not a 2x2 block at " << broken->x << "," << broken->y;

    ASSERT_TRUE(session.Type("Quorl"));
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

TEST_F(SaverOnWayland, AtAGivenScaleEachPixelIsABlockOfThatSizeOnAnOutputAtScaleOne) {
    WaylandSession session(Compositor::Sway, 600, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(600, 480)) << desktop.Report();
    Child saver = StartSaver(session, "", {"HEADLESS-1"}, {"--scale", "3"});
    ASSERT_TRUE(saver.Running());
    ASSERT_TRUE(desktop.Repaint());
    // The picture with the colony's first trails in it.
    std::optional<platform::Surface> picture;
    EXPECT_TRUE(session.WaitFor([&] {
        picture = session.Grab("HEADLESS-1");
        return picture && CountColour(*picture, kDesktop) > 600 * 480 / 2 && CountDark(*picture) > 0;
    })) << "the saver does not show the picture being eaten";
    ASSERT_TRUE(picture);
    EXPECT_EQ(CountColour(*picture, kShowsThrough), 0);
    std::optional<platform::Point> broken = BrokenBlock(*picture, picture->Bounds(), 3);
    EXPECT_FALSE(broken) << "not a 3x3 block at " << broken->x << "," << broken->y;
    ASSERT_TRUE(session.PressKey("a"));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

TEST_F(SaverOnWayland, AKeyEndsAnUnprotectedSaverAndReachesNoOtherWindow) {
    WaylandSession session(Compositor::Sway, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    Child saver = StartSaver(session, "", {"HEADLESS-1"});
    ASSERT_TRUE(session.PressKey("a"));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
    EXPECT_TRUE(session.QuorlsProcesses().empty());
}

TEST_F(SaverOnWayland, AMoveOfThreePixelsKeepsItAndALongerOneEndsIt) {
    WaylandSession session(Compositor::Sway, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    Child saver = StartSaver(session, "", {"HEADLESS-1"});
    // Three pixels in all from where the pointer rested, however its first sign is counted.
    ASSERT_TRUE(session.Pointer({"move", "1", "0", "move", "1", "1"}));
    EXPECT_FALSE(saver.WaitForExit(1000).has_value()) << "a move of three pixels ended it: " << saver.Stderr();
    ASSERT_TRUE(session.Pointer({"move", "1", "1", "move", "4", "0"}));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

// Both ways a compositor lets a saver hold the session: Debian's sway through the input inhibitor,
// the newer one through ext-session-lock-v1.
class UnderEachLock : public SaverOnWayland, public ::testing::WithParamInterface<Compositor> {};

TEST_P(UnderEachLock, AsksForThePasswordRefusesAWrongOneAndOutlivesAKilledModuleUntilTheRightOne) {
    WaylandSession session(GetParam(), 1024, 768);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(1024, 768)) << desktop.Report();
    Child saver = StartSaver(session, ProtectedProfile(), {"HEADLESS-1"});
    ASSERT_TRUE(saver.Running());
    ASSERT_TRUE(desktop.Repaint());
    EXPECT_FALSE(ShowsThrough(session, {"HEADLESS-1"}));

    // A key asks for the password; a wrong one gets the notice over the prompt, and the saver runs on.
    ASSERT_TRUE(session.PressKey("a"));
    std::optional<platform::Rect> prompt = WaitForCaption(session, "HEADLESS-1", {});
    ASSERT_TRUE(prompt) << "no password prompt showed: " << saver.Stderr();
    ASSERT_TRUE(session.Type("wrong"));
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_TRUE(WaitForCaption(session, "HEADLESS-1", *prompt)) << "no notice of the wrong password showed";
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_TRUE(NoCaption(session, "HEADLESS-1")) << "the notice and the prompt did not go";
    EXPECT_TRUE(saver.Running()) << saver.Stderr();

    // The module process killed: the guardian keeps the output covered and the keys, and starts another.
    pid_t module = WaitForModule(session, saver);
    ASSERT_NE(module, 0);
    kill(module, SIGKILL);
    pid_t next = WaitForModule(session, saver, module);
    ASSERT_NE(next, 0) << "no new module process came: " << saver.Stderr();
    EXPECT_FALSE(ShowsThrough(session, {"HEADLESS-1"})) << "the desktop shows after the module was killed";
    ASSERT_TRUE(session.Type("xy"));
    ASSERT_TRUE(session.PressKey("Escape"));
    EXPECT_TRUE(NoCaption(session, "HEADLESS-1"));

    ASSERT_TRUE(session.PressKey("a"));
    ASSERT_TRUE(WaitForCaption(session, "HEADLESS-1", {})) << "the new module asks no password";
    ASSERT_TRUE(session.Type("Quorl"));
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_TRUE(session.WaitFor([&] { return session.QuorlsProcesses().empty(); }, 3000)) << "a process is left";
    EXPECT_EQ(desktop.Keys(), 0) << "a key reached the desktop window: " << desktop.Report();
}

// Another program of the user turns the protection off, or stores a password of its own, while locked, then kills
// the module process or sends a key: the prompt asks all the same, and the password stored as the lock began ends it.
TEST_P(UnderEachLock, AProfileChangedWhileLockedCountsOnlyFromTheNextRun) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    struct Case {
        const char* name;
        std::string controlIni;
        bool killModule;
    };
    const std::string others = "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword=" +
                               testsupport::StoredPassword("Other") + "\n";
    const std::vector<Case> cases = {
        {"protection off, then a key", "[Screen Saver.Quorls]\nPWProtected=0\n", false},
        {"protection off, then the module killed", "[Screen Saver.Quorls]\nPWProtected=0\n", true},
        {"another password, then a key", others, false},
        {"another password, then the module killed", others, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child saver = StartSaver(session, ProtectedProfile(), {"HEADLESS-1"});
        pid_t module = WaitForModule(session, saver);
        ASSERT_NE(module, 0) << saver.Stderr();
        std::filesystem::path profile = session.Home() / "profile-saver";
        std::ofstream(profile / "control.new") << c.controlIni;
        std::filesystem::rename(profile / "control.new", profile / "control.ini");
        testsupport::SleepMs(300);
        if (c.killModule) {
            kill(module, SIGKILL);
            ASSERT_NE(WaitForModule(session, saver, module), 0) << "no new module process came: " << saver.Stderr();
            testsupport::SleepMs(300);
        }
        ASSERT_TRUE(session.PressKey("a"));
        ASSERT_TRUE(WaitForCaption(session, "HEADLESS-1", {})) << "no password prompt showed: " << saver.Stderr();
        ASSERT_TRUE(session.Type("Quorl"));
        ASSERT_TRUE(session.PressKey("Return"));
        EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    }
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
}

TEST_P(UnderEachLock, AnOutputAddedWhileLockedIsCoveredWithinASecond) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    Child saver = StartSaver(session, ProtectedProfile(), {"HEADLESS-1"});
    ASSERT_TRUE(saver.Running());

    long added = NowMs();
    std::string second = session.AddOutput(512, 384, 640, 0);
    ASSERT_FALSE(second.empty()) << session.Log();
    // A window of the user's opened on it at once: nothing of it may show once a second has passed.
    session.Swaymsg({"focus", "output", second});
    DesktopWindow late(session, kShowsThrough, "late", kShowsThrough);
    EXPECT_TRUE(late.WaitShown(512, 384, 1000)) << "the window on the new output was not drawn: " << late.Report();
    long left = 1000 - (NowMs() - added);
    if (left > 0) testsupport::SleepMs(static_cast<int>(left));
    EXPECT_FALSE(ShowsThrough(session, {second})) << "the new output is not covered a second after it came";
    EXPECT_TRUE(saver.Running()) << saver.Stderr();
}

TEST_P(UnderEachLock, WhenTheOnlyOutputIsReplacedTheNewOneShowsTheSaverAndThePrompt) {
    struct Order {
        const char* name;
        bool plugFirst;
    };
    // sway 1.7 cannot remove a headless output: its outputs are windows of another sway there.
    Compositor compositor = GetParam() == Compositor::Sway ? Compositor::SwayNested : GetParam();
    for (Order order : {Order{"a monitor plugged in, then the first pulled out", true},
                        Order{"the monitor pulled out, then another plugged in", false}}) {
        SCOPED_TRACE(order.name);
        WaylandSession session(compositor, 640, 480);
        if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
        ASSERT_TRUE(session.Ok()) << CompositorName(compositor) << " did not start: " << session.Log();
        const std::string first = session.FirstOutput();
        DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
        ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
        Child saver = StartSaver(session, ProtectedProfile(), {first});
        ASSERT_TRUE(saver.Running());
        ASSERT_TRUE(desktop.Repaint());

        if (!order.plugFirst) {
            ASSERT_TRUE(session.Unplug(first)) << session.Log();
        }
        std::string second = session.AddOutput(640, 480, 640, 0);
        ASSERT_FALSE(second.empty()) << session.Log();
        if (order.plugFirst) {
            ASSERT_TRUE(session.Unplug(first)) << session.Log();
        }
        // The picture being eaten, not black; and the keys ask for the password there.
        EXPECT_TRUE(session.WaitFor([&] {
            std::optional<platform::Surface> picture = session.Grab(second);
            return picture && CountColour(*picture, kDesktop) > 640 * 480 / 2;
        }, 3000)) << "the new output does not show the saver";
        ASSERT_TRUE(session.PressKey("a"));
        EXPECT_TRUE(WaitForCaption(session, second, {})) << "no password prompt showed on " << second << ": "
                                                         << saver.Stderr();
        EXPECT_FALSE(ShowsThrough(session, {second}));
        ASSERT_TRUE(session.Type("Quorl"));
        ASSERT_TRUE(session.PressKey("Return"));
        EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
        EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
    }
}

// The user asked for the end when starting the saver: it comes after that much real time, and the lock goes with it.
TEST_P(UnderEachLock, RunForEndsTheProtectedSaverAndItsLockWithStatus124) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    long started = NowMs();
    Child saver = StartSaver(session, ProtectedProfile(), {"HEADLESS-1"}, {"--run-for", "6000"});
    ASSERT_TRUE(saver.Running());
    EXPECT_EQ(saver.WaitForExit(20000), 124) << saver.Stderr();
    EXPECT_GE(NowMs() - started, 6000);
    EXPECT_TRUE(session.WaitFor([&] { return session.QuorlsProcesses().empty(); }, 3000)) << "a process is left";
    ASSERT_TRUE(desktop.Repaint());
    EXPECT_TRUE(ShowsThrough(session, {"HEADLESS-1"})) << "the desktop is still covered";
    ASSERT_TRUE(session.PressKey("a"));
    EXPECT_TRUE(session.WaitFor([&] { return desktop.Keys() > 0; }, 3000)) << "the keys stay locked: " << desktop.Report();
}

INSTANTIATE_TEST_SUITE_P(SaverOnWayland, UnderEachLock, ::testing::Values(Compositor::Sway, Compositor::SwayTrixie),
                         [](const auto& info) { return info.param == Compositor::Sway ? "InputInhibitor" : "SessionLock"; });

// Once the cover's surfaces go, sway 1.7 gives the keyboard to whatever it focused meanwhile: the empty
// workspace of an output that came while the saver ran.
struct FocusCase {
    const char* name;
    Compositor compositor;
    bool protect;
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class KeysAfterTheSaver : public SaverOnWayland, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(KeysAfterTheSaver, GoBackToTheWindowThatHadThemThoughAnOutputCameMeanwhile) {
    WaylandSession session(GetParam().compositor, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam().compositor) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    Child saver = StartSaver(session, GetParam().protect ? ProtectedProfile() : "", {"HEADLESS-1"});
    ASSERT_TRUE(saver.Running());
    // The new output comes with an empty workspace of its own.
    std::string second = session.AddOutput(512, 384, 640, 0);
    ASSERT_FALSE(second.empty()) << session.Log();
    ASSERT_TRUE(session.PressKey("a"));
    if (GetParam().protect) {
        ASSERT_TRUE(WaitForCaption(session, "HEADLESS-1", {})) << "no password prompt showed: " << saver.Stderr();
        ASSERT_TRUE(session.Type("Quorl"));
        ASSERT_TRUE(session.PressKey("Return"));
    }
    ASSERT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    ASSERT_EQ(desktop.Keys(), 0) << desktop.Report();
    ASSERT_TRUE(session.PressKey("b"));
    EXPECT_TRUE(session.WaitFor([&] { return desktop.Keys() == 1; }, 2000))
        << "the key after the saver did not reach the window that had the keyboard: " << desktop.Report();
}

INSTANTIATE_TEST_SUITE_P(SaverOnWayland, KeysAfterTheSaver,
                         ::testing::Values(FocusCase{"Unprotected", Compositor::Sway, false},
                                           FocusCase{"InputInhibitor", Compositor::Sway, true},
                                           FocusCase{"SessionLock", Compositor::SwayTrixie, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaverOnWayland, UnderTheSessionLockAKilledGuardianLeavesTheSessionLocked) {
    WaylandSession session(Compositor::SwayTrixie, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "trixie's sway did not start: " << session.Log();
    // The module process outlives its guardian a moment: as the tests' child then, it is reaped here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    Child saver = StartSaver(session, ProtectedProfile(), {"HEADLESS-1"});
    pid_t module = WaitForModule(session, saver);
    ASSERT_NE(module, 0);

    saver.Signal(SIGKILL);
    EXPECT_EQ(saver.WaitForExit(5000), -1);
    testsupport::Reap(module, 5000);
    ASSERT_TRUE(desktop.Repaint());
    EXPECT_FALSE(ShowsThrough(session, {"HEADLESS-1"})) << "the session unlocked when its locker died";
    ASSERT_TRUE(session.Type("abc"));
    ASSERT_TRUE(session.PressKey("Return"));
    testsupport::SleepMs(300);
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();

    // The way back: a new saver takes the abandoned lock over, and its password unlocks the session.
    Child again = session.Quorls({"--profile-dir", (session.Home() / "profile-saver").string(), "/s"}, "again");
    ASSERT_NE(WaitForModule(session, again), 0) << again.Stderr();
    ASSERT_TRUE(session.PressKey("a"));
    ASSERT_TRUE(WaitForCaption(session, "HEADLESS-1", {})) << "the new saver asks no password: " << again.Stderr();
    ASSERT_TRUE(session.Type("Quorl"));
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_EQ(again.WaitForExit(10000), 0) << again.Stderr();
    // The desktop window paints again once the compositor shows it.
    EXPECT_TRUE(session.WaitFor([&] { return desktop.Repaint(1000) && ShowsThrough(session, {"HEADLESS-1"}); }, 8000))
        << "the session stayed locked";
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Any program of the user can send these: under the compositor's lock they end nothing, and the password still does.
TEST_F(SaverOnWayland, UnderTheSessionLockTerminationSignalsUnlockNothing) {
    WaylandSession session(Compositor::SwayTrixie, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "trixie's sway did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    Child saver = StartSaver(session, ProtectedProfile(), {"HEADLESS-1"});
    ASSERT_NE(WaitForModule(session, saver), 0);

    // The fault signals too, as another program sends them: a real fault still ends the guardian.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTSTP, SIGRTMIN, SIGABRT,
                       SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        saver.Signal(signal);
        testsupport::SleepMs(300);
        EXPECT_TRUE(saver.Running()) << "signal " << signal << " ended the lock: " << saver.Stderr();
    }
    ASSERT_TRUE(desktop.Repaint());
    EXPECT_FALSE(ShowsThrough(session, {"HEADLESS-1"}));
    ASSERT_TRUE(session.PressKey("a"));
    ASSERT_TRUE(WaitForCaption(session, "HEADLESS-1", {})) << "no password prompt showed: " << saver.Stderr();
    ASSERT_TRUE(session.Type("Quorl"));
    ASSERT_TRUE(session.PressKey("Return"));
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
}

TEST_F(SaverOnWayland, SwayidleStartsTheSaver) {
    WaylandSession session(Compositor::Sway, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    if (access("/usr/bin/swayidle", X_OK) != 0) GTEST_SKIP() << "swayidle is not installed (scripts/install-deps.sh)";
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    // swayidle's shell starts the saver: should swayidle go first, its orphans come here to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    std::filesystem::path profile = session.MakeProfile("idle", "");
    std::string command = session.Home().string() + "/quorls --profile-dir " + profile.string() + " /s";
    Child idle = session.Start({"swayidle", "-w", "timeout", "1", command}, "swayidle");
    std::vector<pid_t> saver;
    bool started = session.WaitFor([&] {
        std::optional<platform::Surface> picture = session.Grab("HEADLESS-1");
        saver = session.QuorlsProcesses();
        return !saver.empty() && picture && CountDark(*picture) > 0;
    }, 20000);
    EXPECT_TRUE(started) << "swayidle started no saver: " << idle.Stderr();
    ASSERT_TRUE(session.Pointer({"move", "1", "1", "move", "30", "30"}));
    EXPECT_TRUE(session.WaitFor([&] { return session.QuorlsProcesses().empty(); }, 10000)) << "the saver did not end";
    idle.Stop();
    for (pid_t left : saver) {
        kill(left, SIGKILL);
        testsupport::Reap(left, 2000);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(SaverOnWayland, UnderWestonOnlyTheUnprotectedSaverRuns) {
    WaylandSession session(Compositor::Weston, 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "weston did not start: " << session.Log();
    // No copy of the screen there: the built-in picture, said in one line.
    std::filesystem::path open = session.MakeProfile("open", "");
    Child saver = session.Quorls({"--profile-dir", open.string(), "/s"}, "open");
    EXPECT_FALSE(saver.WaitForExit(3000).has_value()) << saver.Stderr();
    EXPECT_EQ(Lines(saver.Stderr()), 1) << saver.Stderr();
    saver.Stop();

    // Neither a lock nor the input inhibitor: a protected saver cannot hold the session and refuses.
    std::filesystem::path guarded = session.MakeProfile("guarded", ProtectedProfile());
    Child refused = session.Quorls({"--profile-dir", guarded.string(), "/s"}, "guarded");
    EXPECT_EQ(refused.WaitForExit(10000), 1) << refused.Stderr();
    EXPECT_EQ(Lines(refused.Stderr()), 1) << refused.Stderr();
    EXPECT_EQ(refused.Stderr().rfind("quorls: ", 0), 0u) << refused.Stderr();
}

TEST_F(SaverOnWayland, NoDisplayToReachOrAWindowIdGivesOneLineAndStatusTwo) {
    WaylandSession session(Compositor::Sway, 320, 240);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
    std::filesystem::path profile = session.MakeProfile("lines", "");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };
    const std::vector<Case> cases = {
        {"no display at all", {"/s"}, {"WAYLAND_DISPLAY", "DISPLAY"}},
        {"a Wayland display that is not there", {"/s"}, {"WAYLAND_DISPLAY=wayland-none", "DISPLAY"}},
        {"--root on Wayland", {"--root", "/s"}, {}},
        {"--window-id on Wayland", {"--window-id", "0x200001", "/s"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--profile-dir", profile.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Child run = session.Quorls(arguments, "lines", c.environment);
        EXPECT_EQ(run.WaitForExit(10000), 2);
        std::string message = run.Stderr();
        EXPECT_EQ(message.rfind("quorls: ", 0), 0u) << message;
        EXPECT_EQ(Lines(message), 1) << message;
    }
}

}  // namespace
}  // namespace wayland_test
