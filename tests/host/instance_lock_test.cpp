// The one-copy-per-display lock: the first holder keeps it until it goes,
// names are per user and display, and a file of someone else is not used.
#include "host/instance_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a private directory for each test, so that PathFor gives names in
// there and no lock of a running copy is touched.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("quorls-lock-" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const char* old = getenv("XDG_RUNTIME_DIR");
        // The value is copied before setenv runs, since that call may invalidate the pointer from
        // getenv.
        if (old != nullptr) saved_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // An empty optional means the variable was not set, which differs from set but empty, so
        // it is removed again in that case.
        if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::optional<std::string> saved_;
};

TEST_F(InstanceLockTest, TheFirstHolderKeepsItUntilItGoes) {
    std::string path = InstanceLock::PathFor(":5");
    // Held through a pointer so that the test can choose the moment of release.
    auto first = std::make_unique<InstanceLock>(path);
    EXPECT_TRUE(first->Held());
    EXPECT_FALSE(first->HeldElsewhere());
    {
        // Both locks live in one process, so the conflict must arise between two objects and not
        // just between two processes.
        InstanceLock second(path);
        EXPECT_TRUE(second.HeldElsewhere());
        EXPECT_FALSE(second.Held());
    }
    EXPECT_TRUE(InstanceLock(InstanceLock::PathFor(":6")).Held()) << "another display is another lock";
    first.reset();
    InstanceLock third(path);
    EXPECT_TRUE(third.Held());
}

TEST_F(InstanceLockTest, OneFilePerUserAndDisplayInTheRuntimeDirectory) {
    std::string uid = std::to_string(getuid());
    EXPECT_EQ(InstanceLock::PathFor(":0"), (dir_ / ("quorls-" + uid + "-_0.lock")).string());
    EXPECT_EQ(InstanceLock::PathFor(":0.1"), InstanceLock::PathFor(":0"));
    EXPECT_EQ(InstanceLock::PathFor(":0.1", "idle"), (dir_ / ("quorls-" + uid + "-_0-idle.lock")).string());
    EXPECT_EQ(InstanceLock::PathFor("localhost:10.0"), (dir_ / ("quorls-" + uid + "-localhost_10.lock")).string());
    EXPECT_EQ(InstanceLock::PathFor("/tmp/launch-x/org.x:0").find('/', dir_.string().size() + 1), std::string::npos)
        << "a display name cannot reach outside the directory";
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(InstanceLock::PathFor(":0").rfind("/tmp/quorls-", 0), 0u);
}

TEST_F(InstanceLockTest, ALinkInPlaceOfTheFileIsNotFollowed) {
    fs::path target = dir_ / "elsewhere";
    std::ofstream(target) << "keep";
    std::string path = InstanceLock::PathFor(":7");
    fs::create_symlink(target, path);
    InstanceLock lock(path);
    // Neither held nor held elsewhere is a third outcome: the lock could not be tried at all.
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HeldElsewhere());
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

}  // namespace
}  // namespace platform
