// The module's dialogs on a real X server driven by xdotool: a protected
// saver that closes only after the right password and keeps the keyboard
// from other programs while its prompt is open, and configuration mode in a
// managed window whose choices land in the profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/stored_password.h"
// X headers last: their macros (None, Bool) would break the headers above.
#include "tests/platform/x11/x11_session.h"
#include <X11/Xutil.h>

namespace x11_test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class DialogsOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        session_->Xdotool({"mousemove", "320", "240"});
    }
    void TearDown() override {
        if (!profile_.empty()) std::filesystem::remove_all(profile_);
    }

    Child StartQuorls(const std::vector<std::string>& arguments) {
        return x11_test::StartQuorls(*session_, profile_, arguments);
    }

    // Mapped override-redirect windows of quorls smaller than the screen: the prompt and the notice.
    std::vector<Window> QuorlsPopups() const {
        std::vector<Window> found;
        for (Window w : session_->QuorlsWindows()) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(session_->Dpy(), w, &a) || !a.override_redirect) continue;
            if (a.width < kWidth || a.height < kHeight) found.push_back(w);
        }
        return found;
    }
    bool WaitForPopups(std::size_t count) {
        return session_->WaitFor([&] { return QuorlsPopups().size() == count; });
    }

    std::unique_ptr<XvfbSession> session_;
    std::filesystem::path profile_;
};

TEST_F(DialogsOnX11, AProtectedSaverClosesOnlyAfterTheRightPasswordAndKeepsTheKeyboard) {
    profile_ = MakeProfile("protected", "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword=" +
                                            testsupport::StoredPassword("Quorl") + "\n");
    KeyWatcher watcher(*session_);
    Child saver = StartQuorls({"/s"});
    ASSERT_TRUE(session_->WaitFor([&] { return !session_->CoveringSaverWindows().empty() || !saver.Running(); }));
    ASSERT_TRUE(saver.Running()) << saver.Stderr();

    session_->Xdotool({"key", "a"});
    ASSERT_TRUE(WaitForPopups(1)) << "the prompt did not appear";
    session_->Xdotool({"key", "x"});  // typed while the prompt holds the keyboard
    usleep(300 * 1000);
    EXPECT_EQ(watcher.Presses(), 0) << "a key reached another program while the prompt was open";

    session_->Xdotool({"key", "BackSpace"});
    session_->Xdotool({"type", "Quarl"});
    session_->Xdotool({"key", "Return"});
    ASSERT_TRUE(WaitForPopups(2)) << "the notice did not appear over the prompt";
    session_->Xdotool({"key", "Return"});
    ASSERT_TRUE(WaitForPopups(0)) << "the notice and the prompt did not go";
    EXPECT_FALSE(saver.WaitForExit(1000).has_value()) << "a wrong password ended the saver";
    EXPECT_EQ(session_->CoveringSaverWindows().size(), 1u);

    session_->Xdotool({"key", "a"});
    ASSERT_TRUE(WaitForPopups(1)) << "the next key did not open a new prompt";
    session_->Xdotool({"type", "quorl"});
    session_->Xdotool({"key", "Return"});
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_EQ(watcher.Presses(), 0);
}

TEST_F(DialogsOnX11, ConfigurationInAManagedWindowStoresWhatTheKeysChose) {
    profile_ = MakeProfile("configure", "[Desktop]\nPattern=(None)\n[Screen Saver.Quorls]\nMaxQuorls=512\n");
    Child configure = StartQuorls({"/c"});
    ASSERT_TRUE(session_->WaitFor([&] { return !session_->ManagedQuorlsWindows().empty() || !configure.Running(); }))
        << "no managed window appeared";
    ASSERT_TRUE(configure.Running()) << configure.Stderr();
    usleep(300 * 1000);
    // The first bar, Max Number of Quorls, has the focus: two steps right, then OK by Enter.
    session_->Xdotool({"key", "Right"});
    session_->Xdotool({"key", "Right"});
    session_->Xdotool({"key", "Return"});
    EXPECT_EQ(configure.WaitForExit(10000), 1) << configure.Stderr();
    std::string profile = Slurp(profile_ / "control.ini");
    EXPECT_NE(profile.find("MaxQuorls=530"), std::string::npos) << profile;
    EXPECT_NE(profile.find("[Desktop]\nPattern=(None)\n"), std::string::npos) << profile;
}

}  // namespace
}  // namespace x11_test
