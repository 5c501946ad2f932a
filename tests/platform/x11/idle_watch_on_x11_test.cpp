// quorls --idle on a real X server: the saver comes once the server's idle time has passed, again
// after a key has ended it, not while `xset s off` holds or a player resets or holds the server's saver;
// a saver that crashes leaves the watch; a protected saver outlives the watch's SIGINT with its grabs;
// a second watch, a damaged idle time and a server without the screen-saver extension each say so in one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/x11/x11_session.h"
#include <X11/extensions/scrnsaver.h>
#include "tests/support/stored_password.h"

namespace x11_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class IdleWatchOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        session_->Xdotool({"mousemove", "160", "120"});
        profile_ = MakeProfile(::testing::UnitTest::GetInstance()->current_test_info()->name(), "");
    }
    void TearDown() override {
        if (!profile_.empty()) std::filesystem::remove_all(profile_);
    }

    Child StartWatch(const std::vector<std::string>& arguments, const std::string& errName = "stderr",
                     const std::vector<std::string>& environment = {}) {
        std::vector<std::string> argv{QUORLS_BINARY, "--profile-dir", profile_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Child(argv, session_->Environment(environment), profile_ / errName);
    }

    bool Covered() { return !session_->CoveringSaverWindows().empty(); }

    std::unique_ptr<XvfbSession> session_;
    std::filesystem::path profile_;
};

TEST_F(IdleWatchOnX11, TheSaverComesAfterTheIdleTimeAndAgainAfterAKeyHasEndedIt) {
    Child watch = StartWatch({"--idle", "2"});
    testsupport::SleepMs(1000);
    EXPECT_FALSE(Covered()) << "the saver came before the idle time";
    ASSERT_TRUE(session_->WaitFor([&] { return Covered(); }, 6000)) << watch.Stderr();
    std::vector<pid_t> savers = ChildProcesses(watch.Pid());
    ASSERT_EQ(savers.size(), 1u) << "the saver is not the watch's child";

    session_->Xdotool({"key", "a"});
    ASSERT_TRUE(session_->WaitFor([&] { return !Covered(); }, 5000)) << "a key did not end the saver";
    EXPECT_TRUE(session_->WaitFor([&] { return ChildProcesses(watch.Pid()).empty(); }, 3000));
    testsupport::SleepMs(1000);
    EXPECT_FALSE(Covered()) << "the saver came back before the idle time";
    ASSERT_TRUE(session_->WaitFor([&] { return Covered(); }, 6000)) << "it did not come again: " << watch.Stderr();

    // A saver that crashes leaves the watch, which runs the next one after the idle time. Its module
    // process, orphaned a moment, is reaped here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    savers = ChildProcesses(watch.Pid());
    ASSERT_EQ(savers.size(), 1u);
    std::vector<pid_t> modules = ChildProcesses(savers[0]);
    kill(savers[0], SIGKILL);
    for (pid_t module : modules) testsupport::Reap(module, 3000);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(session_->WaitFor([&] { return !Covered(); }, 5000));
    EXPECT_TRUE(watch.Running()) << watch.Stderr();
    EXPECT_TRUE(session_->WaitFor([&] { return Covered(); }, 6000)) << "none came after the crash: " << watch.Stderr();

    // The watch's end ends an unprotected saver with it.
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.WaitForExit(8000), 0) << watch.Stderr();
    EXPECT_TRUE(session_->WaitFor([&] { return !Covered(); }, 3000)) << "the saver outlived the watch";
}

TEST_F(IdleWatchOnX11, NothingComesWhileTheServersSaverIsOffOrAPlayerResetsOrHoldsIt) {
    Display* dpy = session_->Dpy();
    struct Case {
        const char* name;
        std::function<void()> inhibit;
        bool repeated;  // done again every 300 ms
        std::function<void()> release;
    };
    // Turning the server's saver off also resets its idle time, once. A hold is seen past the server's timeout.
    const std::vector<Case> cases = {
        {"xset s off", [&] { session_->RunTool({"xset", "s", "off"}); }, false,
         [&] { session_->RunTool({"xset", "s", "on"}); }},
        {"a player's resets", [&] { session_->RunTool({"xset", "s", "reset"}); }, true, [] {}},
        {"a player's hold",
         [&] {
             session_->RunTool({"xset", "s", "1"});
             XScreenSaverSuspend(dpy, True);
             XSync(dpy, False);
         },
         false,
         [&] {
             XScreenSaverSuspend(dpy, False);
             XSync(dpy, False);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child watch = StartWatch({"--idle", "1"});
        for (int waited = 0; waited < 3000; waited += 300) {
            if (waited == 0 || c.repeated) c.inhibit();
            testsupport::SleepMs(300);
            ASSERT_FALSE(Covered()) << "the saver came while inhibited";
        }
        c.release();
        EXPECT_TRUE(session_->WaitFor([&] { return Covered(); }, 5000)) << "no saver once let: " << watch.Stderr();
        watch.Stop();
        ASSERT_TRUE(session_->WaitFor([&] { return !Covered(); }, 3000));
    }
}

// The idle time from the profile this time, as the desktop keeps the saver's delay.
TEST_F(IdleWatchOnX11, AProtectedSaverKeepsTheScreenAndTheKeysWhenTheWatchIsEnded) {
    std::ofstream(profile_ / "control.ini") << "[Screen Saver.Quorls]\nPWProtected=1\nIdleTime=1\n"
                                            << "[ScreenSaver]\nPassword=" << testsupport::StoredPassword("Quorl") << "\n";
    // The saver outlives the watch: as the tests' child then, it is reaped here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    KeyWatcher other(*session_);
    Child watch = StartWatch({"--idle"});
    testsupport::SleepMs(500);
    EXPECT_FALSE(Covered()) << "the saver came before the profile's idle time";
    ASSERT_TRUE(session_->WaitFor([&] { return Covered(); }, 6000)) << watch.Stderr();
    std::vector<pid_t> savers = ChildProcesses(watch.Pid());
    ASSERT_EQ(savers.size(), 1u);
    std::vector<pid_t> modules;
    session_->WaitFor([&] { return (modules = ChildProcesses(savers[0])).size() == 1; });

    // SIGINT here, as a terminal's ^C sends it; the Wayland case ends its watch with SIGTERM.
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.WaitForExit(5000), 0) << watch.Stderr();
    testsupport::SleepMs(300);
    EXPECT_TRUE(Covered()) << "the lock went with the watch";
    session_->Xdotool({"key", "x"});
    testsupport::SleepMs(300);
    EXPECT_EQ(other.Presses(), 0) << "a key reached another program";

    for (pid_t left : savers) kill(left, SIGKILL);
    for (pid_t left : savers) testsupport::Reap(left, 3000);
    for (pid_t left : modules) testsupport::Reap(left, 3000);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(IdleWatchOnX11, ASecondWatchAndAServerWithoutTheExtensionEachSayItInOneLine) {
    // No system bus, so no logind, whatever the machine has.
    Child first =
        StartWatch({"--idle", "30"}, "first", {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (profile_ / "no-bus").string()});
    ASSERT_TRUE(session_->WaitFor([&] { return !Slurp(profile_ / "first").empty(); }, 5000));
    Child second = StartWatch({"--idle", "30"}, "second");
    EXPECT_EQ(second.WaitForExit(5000), 0) << second.Stderr();
    EXPECT_EQ(Lines(second.Stderr()), 1) << second.Stderr();
    EXPECT_TRUE(first.Running()) << first.Stderr();
    // Where logind does not answer it says so, once, and goes on.
    EXPECT_EQ(Lines(first.Stderr()), 1) << first.Stderr();
    EXPECT_NE(first.Stderr().find("logind"), std::string::npos) << first.Stderr();
    first.Stop();

    // An idle time in the profile that is no number of seconds.
    std::ofstream(profile_ / "control.ini") << "[Screen Saver.Quorls]\nIdleTime=0\n";
    Child damaged = StartWatch({"--idle"}, "damaged");
    EXPECT_EQ(damaged.WaitForExit(5000), 2) << damaged.Stderr();
    EXPECT_EQ(Lines(damaged.Stderr()), 1) << damaged.Stderr();

    XvfbSession bare(kWidth, kHeight, 24, {"-extension", "MIT-SCREEN-SAVER"});
    ASSERT_TRUE(bare.Ok());
    Child none({QUORLS_BINARY, "--profile-dir", profile_.string(), "--idle", "1"}, bare.Environment(),
               profile_ / "none");
    EXPECT_EQ(none.WaitForExit(5000), 2) << none.Stderr();
    EXPECT_EQ(Lines(none.Stderr()), 1) << none.Stderr();
    EXPECT_EQ(none.Stderr().rfind("quorls: ", 0), 0u) << none.Stderr();
}

}  // namespace
}  // namespace x11_test
