// Idle watchers that start "quorls /s" as their locker: xss-lock when the X
// server's screen saver activates, xautolock when told to lock now. On a bare
// Xvfb xss-lock finds no login session and ends itself right after starting
// the locker; the saver it started runs on regardless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/x11/x11_session.h"

namespace x11_test {
namespace {

bool Installed(const char* program) { return access((std::string("/usr/bin/") + program).c_str(), X_OK) == 0; }

TEST(Lockers, StartTheSaverThatAPointerMoveThenEnds) {
    if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case {
        const char* watcher;
        std::vector<std::string> (*command)(const std::string& saver);
        std::vector<std::string> trigger;
    };
    const std::vector<Case> cases = {
        {"xss-lock", [](const std::string& saver) { return std::vector<std::string>{"xss-lock", "--", QUORLS_BINARY, "--profile-dir", saver, "/s"}; },
         {"xset", "s", "activate"}},
        {"xautolock",
         [](const std::string& saver) {
             return std::vector<std::string>{"xautolock", "-time", "10", "-locker",
                                             std::string(QUORLS_BINARY) + " --profile-dir " + saver + " /s"};
         },
         {"xautolock", "-locknow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watcher);
        if (!Installed(c.watcher) || !Installed(c.trigger[0].c_str())) {
            std::printf("[ SKIPPED  ] %s or %s is not installed\n", c.watcher, c.trigger[0].c_str());
            continue;
        }
        XvfbSession session(320, 240);
        ASSERT_TRUE(session.Ok()) << "Xvfb did not start";
        session.ShowPatternOnRoot();
        std::filesystem::path profile = MakeProfile(std::string("locker-") + c.watcher, "");
        Child watcher(c.command(profile.string()), session.Environment(), profile / "watcher-stderr");
        // The watcher must be listening before it is triggered.
        ASSERT_FALSE(watcher.WaitForExit(1000).has_value()) << watcher.Stderr();
        // A watcher that has not yet taken its place on the display misses a trigger: it is given again.
        bool started = false;
        for (int attempt = 0; attempt < 4 && !started; ++attempt) {
            Child trigger(c.trigger, session.Environment(), profile / "trigger-stderr");
            EXPECT_EQ(trigger.WaitForExit(10000), 0) << trigger.Stderr();
            // Started once the module's own window shows inside the cover: input before that finds no saver to end.
            started = session.WaitFor(
                [&] { return !session.CoveringSaverWindows().empty() && session.QuorlsWindows().size() >= 2; }, 4000);
        }
        EXPECT_TRUE(started) << "no saver started; " << watcher.Stderr();
        // An unprotected saver ends on a move of more than three pixels.
        session.Xdotool({"mousemove", "10", "10"});
        session.Xdotool({"mousemove", "200", "150"});
        EXPECT_TRUE(session.WaitFor([&] { return session.CoveringSaverWindows().empty(); })) << "the saver stayed";
        std::filesystem::remove_all(profile);
    }
}

}  // namespace
}  // namespace x11_test
