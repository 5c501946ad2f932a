// quorls --idle under GNOME's compositor, which offers no Wayland idle protocol: headless mutter on a
// private session bus, whose idle monitor starts the saver once the idle time has passed, and again
// only the idle time after a saver that ended by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace {

using testsupport::Child;

class IdleWatchOnGnome : public test_support::ScratchDirTest {
protected:
    IdleWatchOnGnome() : ScratchDirTest("gnome-idle") {}
};

TEST_F(IdleWatchOnGnome, TheIdleMonitorStartsTheSaverAfterTheIdleTimeAndAgainOnlyAfterTheNext) {
    if (access("/usr/bin/mutter", X_OK) != 0) GTEST_SKIP() << "mutter is not installed (scripts/install-deps.sh)";
    std::filesystem::path runtime = dir_ / "runtime";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    std::filesystem::create_directories(dir_ / "profile");
    std::string address = "unix:path=" + (dir_ / "bus").string();
    Child bus({"dbus-daemon", "--session", "--nofork", "--address=" + address}, {}, dir_ / "bus.err");
    for (int i = 0; i < 500 && !testsupport::Listening(dir_ / "bus"); ++i) testsupport::SleepMs(10);
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "HOME=" + dir_.string(),
                                         "XDG_RUNTIME_DIR=" + runtime.string(), "DBUS_SESSION_BUS_ADDRESS=" + address};
    Child mutter({"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "320x240", "--wayland-display",
                  "gnome-idle"},
                 environment, dir_ / "mutter.err");
    bool up = false;
    for (int waited = 0; waited < 15000 && !up && mutter.Running(); waited += 50) {
        up = std::filesystem::exists(runtime / "gnome-idle");
        testsupport::SleepMs(50);
    }
    ASSERT_TRUE(up) << "mutter did not start: " << mutter.Stderr();

    environment.push_back("WAYLAND_DISPLAY=gnome-idle");
    // Each saver ends by itself, without input, so the user stays idle all along.
    Child watch({QUORLS_BINARY, "--profile-dir", (dir_ / "profile").string(), "--idle", "2", "--run-for", "500"},
                environment, dir_ / "watch.err");
    // Timed by the clock: reading /proc takes a while of its own, the more so under the sanitizers.
    auto waitForSaver = [&](int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && watch.Running()) {
            std::vector<pid_t> children = testsupport::ChildProcesses(watch.Pid());
            if (children.size() == 1) return children[0];
            testsupport::SleepMs(20);
        }
        return pid_t{0};
    };
    EXPECT_EQ(waitForSaver(1000), 0) << "the saver came before the idle time";
    pid_t first = waitForSaver(8000);
    ASSERT_NE(first, 0) << "no saver came: " << watch.Stderr();
    auto firstRuns = [&] {
        std::vector<pid_t> children = testsupport::ChildProcesses(watch.Pid());
        return std::find(children.begin(), children.end(), first) != children.end();
    };
    for (int waited = 0; waited < 5000 && firstRuns(); waited += 20) testsupport::SleepMs(20);
    ASSERT_FALSE(firstRuns()) << "the saver did not end after --run-for";
    EXPECT_EQ(waitForSaver(1200), 0) << "the saver came back before the idle time had passed again";
    EXPECT_NE(waitForSaver(5000), 0) << "no saver came again: " << watch.Stderr();
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.WaitForExit(8000), 0) << watch.Stderr();
    mutter.Stop();
    bus.Stop();
}

}  // namespace
