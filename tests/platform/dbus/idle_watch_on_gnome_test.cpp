// quorls --idle under GNOME's compositor, which offers no Wayland idle protocol: headless mutter on a
// private session bus, whose idle monitor starts the saver once the idle time has passed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(IdleWatchOnGnome, TheIdleMonitorStartsTheSaverAfterTheIdleTime) {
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
    Child watch({QUORLS_BINARY, "--profile-dir", (dir_ / "profile").string(), "--idle", "2"}, environment,
                dir_ / "watch.err");
    testsupport::SleepMs(1000);
    EXPECT_TRUE(testsupport::ChildProcesses(watch.Pid()).empty()) << "the saver came before the idle time";
    bool started = false;
    for (int waited = 0; waited < 8000 && !started && watch.Running(); waited += 50) {
        started = testsupport::ChildProcesses(watch.Pid()).size() == 1;
        testsupport::SleepMs(50);
    }
    EXPECT_TRUE(started) << "no saver came: " << watch.Stderr();
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.WaitForExit(8000), 0) << watch.Stderr();
    mutter.Stop();
    bus.Stop();
}

}  // namespace
