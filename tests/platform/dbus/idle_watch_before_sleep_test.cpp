// quorls --idle before the system sleeps, with a stand-in for logind on a private system bus: it holds
// a delay inhibitor while awake; PrepareForSleep starts a protected saver and lets the sleep go once
// the cover is up, and an unprotected one lets it go at once; after the wake it holds one again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/x11/x11_session.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/stored_password.h"

namespace {

using testsupport::Child;

int Count(const std::string& text, const std::string& word) {
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

class IdleWatchBeforeSleep : public test_support::ScratchDirTest {
protected:
    IdleWatchBeforeSleep() : ScratchDirTest("before-sleep") {}
};

TEST_F(IdleWatchBeforeSleep, AProtectedSaverComesBeforeTheSleepAndTheInhibitorGoesOnceItIsUp) {
    if (!x11_test::XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* name;
        bool protectedSaver;
    };
    for (const Case& c : {Case{"protected", true}, Case{"unprotected", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::path dir = dir_ / c.name;
        std::filesystem::create_directories(dir / "profile");
        std::ofstream(dir / "profile" / "control.ini")
            << "[Screen Saver.Quorls]\nPWProtected=" << (c.protectedSaver ? 1 : 0) << "\n[ScreenSaver]\nPassword="
            << testsupport::StoredPassword("Quorl") << "\n";
        x11_test::XvfbSession session(320, 240);
        ASSERT_TRUE(session.Ok());
        std::string address = "unix:path=" + (dir / "system-bus").string();
        Child bus({"dbus-daemon", "--session", "--nofork", "--address=" + address}, {}, dir / "bus.err");
        for (int i = 0; i < 500 && !testsupport::Listening(dir / "system-bus"); ++i) testsupport::SleepMs(10);
        std::filesystem::path report = dir / "report";
        Child logind({"/usr/bin/python3", QUORLS_SOURCE_DIR "/tests/platform/dbus/fixtures/fake_logind.py",
                      report.string()},
                     {"DBUS_SYSTEM_BUS_ADDRESS=" + address}, dir / "logind.err");
        ASSERT_TRUE(session.WaitFor([&] { return Count(testsupport::Slurp(report), "ready") == 1; }, 10000))
            << "the stand-in for logind did not start: " << logind.Stderr();

        // The saver outlives the watch: as the tests' child then, it is reaped here.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        Child watch({QUORLS_BINARY, "--profile-dir", (dir / "profile").string(), "--idle", "60"},
                    session.Environment({"DBUS_SYSTEM_BUS_ADDRESS=" + address}), dir / "watch.err");
        ASSERT_TRUE(session.WaitFor([&] { return Count(testsupport::Slurp(report), "inhibited") == 1; }, 5000))
            << "no inhibitor was taken: " << watch.Stderr();
        EXPECT_EQ(testsupport::Slurp(dir / "watch.err"), "") << "logind answers, so nothing is to be said";

        logind.Signal(SIGUSR1);
        bool covered = session.WaitFor([&] { return !session.CoveringSaverWindows().empty(); }, 3000);
        EXPECT_EQ(covered, c.protectedSaver) << watch.Stderr();
        ASSERT_TRUE(session.WaitFor([&] { return Count(testsupport::Slurp(report), "released") == 1; }, 5000))
            << "the sleep was never let go";
        EXPECT_EQ(session.CoveringSaverWindows().empty(), !c.protectedSaver) << "the cover was not up before the sleep";
        logind.Signal(SIGUSR2);
        EXPECT_TRUE(session.WaitFor([&] { return Count(testsupport::Slurp(report), "inhibited") == 2; }, 5000))
            << "no inhibitor after the wake";

        std::vector<pid_t> savers = testsupport::ChildProcesses(watch.Pid());
        std::vector<pid_t> modules;
        for (pid_t saver : savers) {
            for (pid_t module : testsupport::ChildProcesses(saver)) modules.push_back(module);
        }
        watch.Stop();
        for (pid_t left : savers) kill(left, SIGKILL);
        for (pid_t left : savers) testsupport::Reap(left, 3000);
        for (pid_t left : modules) testsupport::Reap(left, 3000);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        logind.Stop();
        bus.Stop();
    }
}

}  // namespace
