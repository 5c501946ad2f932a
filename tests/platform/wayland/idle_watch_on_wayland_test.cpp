// quorls --idle on headless sways: trixie's 1.10 tells idleness through ext-idle-notify-v1, Debian
// 12's 1.7 through org_kde_kwin_idle. The saver comes after the idle time and again after a key has
// ended it, never while a visible window inhibits idleness; a protected saver stays locked when the
// watch is ended; a second watch stands down, and weston, which tells no idleness, gets one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/wayland/wayland_session.h"
#include "tests/support/stored_password.h"

namespace wayland_test {
namespace {

constexpr uint32_t kDesktop = 0x12AB34;
constexpr uint32_t kShowsThrough = 0xFF00FF;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class IdleWatchOnWayland : public ::testing::TestWithParam<Compositor> {
protected:
    Child StartWatch(const WaylandSession& session, const std::string& controlIni, const std::string& seconds,
                     const std::string& name = "watch") {
        std::filesystem::path profile = session.MakeProfile(name, controlIni);
        return session.Quorls({"--profile-dir", profile.string(), "--idle", seconds}, name);
    }

    // The watch's saver, once it has covered the output with the picture it eats: its pid, or 0.
    pid_t WaitForSaver(const WaylandSession& session, Child& watch, int timeoutMs) {
        pid_t saver = 0;
        session.WaitFor([&] {
            std::vector<pid_t> children = ChildProcesses(watch.Pid());
            if (children.size() != 1 || !watch.Running()) return !watch.Running();
            std::optional<platform::Surface> picture = session.Grab("HEADLESS-1");
            if (picture && CountDark(*picture) > 0) saver = children[0];
            return saver != 0;
        }, timeoutMs);
        return saver;
    }

    bool NoSaver(const WaylandSession& session, Child& watch, int timeoutMs) {
        return session.WaitFor([&] { return ChildProcesses(watch.Pid()).empty(); }, timeoutMs);
    }
};

TEST_P(IdleWatchOnWayland, TheSaverComesAfterTheIdleTimeAndAgainAfterAKeyHasEndedIt) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    Child watch = StartWatch(session, "", "2");
    testsupport::SleepMs(1000);
    EXPECT_TRUE(ChildProcesses(watch.Pid()).empty()) << "the saver came before the idle time";
    ASSERT_NE(WaitForSaver(session, watch, 15000), 0) << "no saver came: " << watch.Stderr();

    ASSERT_TRUE(session.PressKey("a"));
    ASSERT_TRUE(NoSaver(session, watch, 5000)) << "a key did not end the saver";
    testsupport::SleepMs(1000);
    EXPECT_TRUE(ChildProcesses(watch.Pid()).empty()) << "the saver came back before the idle time";
    ASSERT_NE(WaitForSaver(session, watch, 15000), 0) << "it did not come again: " << watch.Stderr();

    // SIGINT here, as a terminal's ^C sends it; the X11 case ends its unprotected saver's watch with SIGTERM.
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.WaitForExit(8000), 0) << watch.Stderr();
    EXPECT_TRUE(session.WaitFor([&] { return session.QuorlsProcesses().empty(); }, 3000)) << "a process is left";
    EXPECT_EQ(desktop.Keys(), 0) << desktop.Report();
}

TEST_P(IdleWatchOnWayland, AVisibleWindowThatInhibitsIdlenessKeepsTheSaverAway) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    ASSERT_TRUE(session.Swaymsg({"[app_id=desktop-window]", "inhibit_idle", "open"}));
    Child watch = StartWatch(session, "", "1");
    testsupport::SleepMs(3000);
    EXPECT_TRUE(ChildProcesses(watch.Pid()).empty()) << "the saver came while idleness was inhibited";
    ASSERT_TRUE(session.Swaymsg({"[app_id=desktop-window]", "inhibit_idle", "none"}));
    EXPECT_NE(WaitForSaver(session, watch, 15000), 0) << "no saver once the inhibitor went: " << watch.Stderr();
    watch.Stop();
}

TEST_P(IdleWatchOnWayland, AProtectedSaverStaysLockedWhenTheWatchIsEnded) {
    WaylandSession session(GetParam(), 640, 480);
    if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
    ASSERT_TRUE(session.Ok()) << CompositorName(GetParam()) << " did not start: " << session.Log();
    // The saver outlives the watch: as the tests' child then, it is reaped here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    DesktopWindow desktop(session, kDesktop, "desktop", kShowsThrough);
    ASSERT_TRUE(desktop.WaitShown(640, 480)) << desktop.Report();
    std::string protectedProfile = "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword=" +
                                   testsupport::StoredPassword("Quorl") + "\n";
    Child watch = StartWatch(session, protectedProfile, "1");
    pid_t saver = WaitForSaver(session, watch, 15000);
    ASSERT_NE(saver, 0) << "no saver came: " << watch.Stderr();
    std::vector<pid_t> modules;
    session.WaitFor([&] { return (modules = ChildProcesses(saver)).size() == 1; });

    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.WaitForExit(5000), 0) << watch.Stderr();
    ASSERT_TRUE(desktop.Repaint());
    std::optional<platform::Surface> picture = session.Grab("HEADLESS-1");
    ASSERT_TRUE(picture);
    EXPECT_EQ(CountColour(*picture, kShowsThrough), 0) << "the desktop shows once the watch has gone";
    ASSERT_TRUE(session.Type("abc"));
    testsupport::SleepMs(300);
    EXPECT_EQ(desktop.Keys(), 0) << "a key reached the desktop: " << desktop.Report();

    kill(saver, SIGKILL);
    testsupport::Reap(saver, 3000);
    for (pid_t module : modules) testsupport::Reap(module, 3000);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

INSTANTIATE_TEST_SUITE_P(IdleWatchOnWayland, IdleWatchOnWayland,
                         ::testing::Values(Compositor::Sway, Compositor::SwayTrixie),
                         [](const auto& info) { return info.param == Compositor::Sway ? "KdeIdle" : "ExtIdleNotify"; });

TEST(IdleWatchOnWaylandLines, ASecondWatchStandsDownAndACompositorWithoutIdleProtocolsGetsOneLine) {
    {
        WaylandSession session(Compositor::Sway, 320, 240);
        if (!session.Unavailable().empty()) GTEST_SKIP() << session.Unavailable();
        ASSERT_TRUE(session.Ok()) << "sway did not start: " << session.Log();
        std::filesystem::path profile = session.MakeProfile("watch", "");
        Child first = session.Quorls({"--profile-dir", profile.string(), "--idle", "30"}, "first");
        ASSERT_TRUE(session.WaitFor([&] { return !first.Stderr().empty(); }, 5000));
        Child second = session.Quorls({"--profile-dir", profile.string(), "--idle", "30"}, "second");
        EXPECT_EQ(second.WaitForExit(5000), 0) << second.Stderr();
        EXPECT_EQ(Lines(second.Stderr()), 1) << second.Stderr();
        EXPECT_TRUE(first.Running()) << first.Stderr();
    }
    WaylandSession weston(Compositor::Weston, 320, 240);
    if (!weston.Unavailable().empty()) GTEST_SKIP() << weston.Unavailable();
    ASSERT_TRUE(weston.Ok()) << "weston did not start: " << weston.Log();
    std::filesystem::path profile = weston.MakeProfile("none", "");
    Child none = weston.Quorls({"--profile-dir", profile.string(), "--idle", "1"}, "none");
    EXPECT_EQ(none.WaitForExit(5000), 2) << none.Stderr();
    EXPECT_EQ(Lines(none.Stderr()), 1) << none.Stderr();
    EXPECT_EQ(none.Stderr().rfind("quorls: ", 0), 0u) << none.Stderr();
}

}  // namespace
}  // namespace wayland_test
