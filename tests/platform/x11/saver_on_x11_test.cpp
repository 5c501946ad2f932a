// The saver on a real X server: it covers the screen with the picture that
// was there, eats it in black trails, ends on input as the input watch says,
// keeps keys from other programs, and stands down as a second copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_file.h"
#include "tests/platform/x11/x11_session.h"
#include <X11/Xutil.h>

namespace x11_test {
namespace {

// Small enough that a whole screen can be read and compared pixel by pixel many times in a test.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Gives each test its own X server and profile directory. The saver runs as a child process, so
// the tests judge it from outside: by its windows and pixels on the server, its exit status and
// its stderr.
class SaverOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        // The pointer rests somewhere the nudges and moves of the tests cannot push off the screen.
        session_->Xdotool({"mousemove", "160", "120"});
        // Named after the running test, which keeps the profiles of different tests apart.
        profile_ = MakeProfile(::testing::UnitTest::GetInstance()->current_test_info()->name(), "");
    }
    void TearDown() override { std::filesystem::remove_all(profile_); }

    // Two copies that run at the same time need different values of errName, so that each one's
    // messages can be read on their own.
    Child StartQuorls(const std::vector<std::string>& arguments, const std::string& errName = "stderr") {
        std::vector<std::string> argv{QUORLS_BINARY, "--profile-dir", profile_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Child(argv, session_->Environment(), profile_ / errName);
    }

    // Starts the saver and waits for its window to cover the screen.
    Child StartSaver() {
        Child saver = StartQuorls({"/s"});
        bool shown = session_->WaitFor([&] { return !session_->CoveringSaverWindows().empty() || !saver.Running(); });
        // This is an EXPECT because ASSERT returns without a value and cannot be used in a
        // function that returns a Child. A test therefore goes on after a failed start.
        EXPECT_TRUE(shown && saver.Running()) << "the saver window did not appear: " << saver.Stderr();
        return saver;
    }

    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a saver is started. Earlier content is replaced.
    void WriteProfile(const std::string& text) { std::ofstream(profile_ / "control.ini") << text; }

    std::unique_ptr<XvfbSession> session_;
    std::filesystem::path profile_;
};

// Compares as far as the shorter of the two goes, so an empty read counts as no match and fails
// the expectation on it.
int CountMatching(const std::vector<uint32_t>& screen, const std::vector<uint32_t>& before) {
    int matching = 0;
    for (std::size_t i = 0; i < screen.size() && i < before.size(); ++i) matching += screen[i] == before[i];
    return matching;
}

int CountBlack(const std::vector<uint32_t>& screen) {
    int black = 0;
    for (uint32_t pixel : screen) black += pixel == 0;
    return black;
}

TEST_F(SaverOnX11, CoversTheScreenWithTheCapturedPictureAndEatsItInBlackTrails) {
    struct Case {
        const char* name;
        int depth;
        std::vector<std::string> serverOptions;
    };
    const std::vector<Case> cases = {
        {"24-bit, shared memory", 24, {}},
        {"24-bit, no shared memory", 24, {"-extension", "MIT-SHM"}},
        {"16-bit", 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the server from SetUp with one of the case's depth and options. The new one is
        // started before the old one is destroyed.
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight, c.depth, c.serverOptions);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        std::vector<uint32_t> before = session_->Read(session_->Root(), kWidth, kHeight);
        // The pattern must hold no black of its own, or the count of black pixels later could not
        // be taken for trails.
        ASSERT_EQ(CountBlack(before), 0);

        Child saver = StartSaver();
        ASSERT_EQ(session_->CoveringSaverWindows().size(), 1u);
        Window window = session_->CoveringSaverWindows().front();

        // The saver's own window shows the picture that was on the screen, eaten only a little yet.
        std::vector<uint32_t> first = session_->Read(window, kWidth, kHeight);
        ASSERT_EQ(first.size(), static_cast<std::size_t>(kWidth) * kHeight);
        // Of 76800 pixels more than 76032 must match, so at most 767 may have been eaten by the
        // time of this read.
        EXPECT_GT(CountMatching(first, before), kWidth * kHeight * 99 / 100);

        // Black trails appear where the picture was, and grow.
        int trails = 0;
        bool ate = session_->WaitFor(
            [&] {
                trails = CountBlack(session_->Read(window, kWidth, kHeight));
                return trails >= 200;
            },
            20000);
        EXPECT_TRUE(ate) << "only " << trails << " black pixels";
        EXPECT_TRUE(saver.Running());

        session_->Xdotool({"key", "space"});
        EXPECT_EQ(saver.WaitForExit(10000), 0);
        EXPECT_TRUE(session_->CoveringSaverWindows().empty());
    }
}

// X11 lets the saver read the screen: only --capture none puts the user's picture there instead, on any visual,
// and a way of copying only Wayland has is refused.
TEST_F(SaverOnX11, WithCaptureNoneItStartsOnTheUsersPictureAndSaysSo) {
    platform::Surface halves(64, 48, RGB(255, 0, 0));
    halves.Fill({32, 0, 64, 48}, RGB(0, 0, 255));
    std::string picture = (profile_ / "halves.png").string();
    std::string error;
    ASSERT_TRUE(platform::WritePng(picture, halves, error)) << error;
    for (int depth : {24, 16}) {
        SCOPED_TRACE(depth);
        session_ = std::make_unique<XvfbSession>(kWidth, kHeight, depth);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        std::vector<uint32_t> expected;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                expected.push_back(static_cast<uint32_t>(session_->PixelOf(x < kWidth / 2 ? 0xFF0000 : 0x0000FF)));
            }
        }
        Child saver = StartQuorls({"--capture", "none", "--picture", picture, "/s"}, "picture");
        ASSERT_TRUE(session_->WaitFor([&] { return !session_->CoveringSaverWindows().empty() || !saver.Running(); }));
        ASSERT_TRUE(saver.Running()) << saver.Stderr();
        Window window = session_->CoveringSaverWindows().front();
        EXPECT_GT(CountMatching(session_->Read(window, kWidth, kHeight), expected), kWidth * kHeight * 99 / 100);
        EXPECT_TRUE(session_->WaitFor([&] { return !saver.Stderr().empty(); }, 3000));
        EXPECT_EQ(saver.Stderr(), "quorls: --capture none: the saver starts on the picture " + picture + "\n");
        session_->Xdotool({"key", "space"});
        EXPECT_EQ(saver.WaitForExit(10000), 0);
    }
    Child refused = StartQuorls({"--capture", "wlr", "/s"}, "refused");
    EXPECT_EQ(refused.WaitForExit(10000), 2);
    EXPECT_EQ(refused.Stderr(), "quorls: --capture wlr is for a Wayland display; on X11 the screen is read as it is\n");
}

TEST_F(SaverOnX11, EndsOnAMoveOfMoreThanThreePixelsFromWhereThePointerFirstMoved) {
    Child saver = StartSaver();
    session_->Xdotool({"mousemove_relative", "--", "1", "0"});  // the first move only sets the reference
    // The pause lets the saver take in the first move by itself, so that it does not merge with
    // the next one.
    usleep(500 * 1000);
    // The pointer is now 2 + 1 = 3 pixels from the reference, which is not yet more than three.
    // One further pixel down makes it 2 + 2 = 4 and ends the saver.
    session_->Xdotool({"mousemove_relative", "--", "2", "1"});
    EXPECT_FALSE(saver.WaitForExit(1500).has_value()) << "a move of 2+1 pixels ended the saver";
    session_->Xdotool({"mousemove_relative", "--", "0", "1"});
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_EQ(saver.Stderr(), "");
}

TEST_F(SaverOnX11, EndsOnAKeyOrAButton) {
    // A modifier pressed alone counts as a key too, as the Shift_L case shows.
    const std::vector<std::vector<std::string>> inputs = {
        {"key", "a"}, {"key", "Shift_L"}, {"key", "F5"}, {"click", "1"}, {"click", "3"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input[0] + " " + input[1]);
        Child saver = StartSaver();
        session_->Xdotool(input);
        EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
        // The next round uses the same server, and StartSaver would take a cover still on the
        // screen for that of the new saver.
        session_->WaitFor([&] { return session_->CoveringSaverWindows().empty(); });
    }
}

TEST_F(SaverOnX11, ASecondCopyExitsAtOnceWhileTheFirstRuns) {
    Child first = StartSaver();
    Child second = StartQuorls({"/s"}, "second-stderr");
    // Standing down is no error: the second copy exits with 0, and the first keeps its single
    // cover on the screen.
    EXPECT_EQ(second.WaitForExit(10000), 0);
    EXPECT_EQ(session_->CoveringSaverWindows().size(), 1u);
    EXPECT_TRUE(first.Running());
    session_->Xdotool({"key", "Escape"});
    EXPECT_EQ(first.WaitForExit(10000), 0);

    // With the first gone, a new copy runs again.
    Child third = StartSaver();
    session_->Xdotool({"key", "Escape"});
    EXPECT_EQ(third.WaitForExit(10000), 0);
}

TEST_F(SaverOnX11, KeysDoNotReachOtherProgramsWhileItRuns) {
    KeyWatcher watcher(*session_);
    session_->Xdotool({"key", "x"});
    // The control for this test: unless the watcher sees a key while no saver runs, an unchanged
    // count later would prove nothing.
    ASSERT_TRUE(session_->WaitFor([&] { return watcher.Presses() == 1; })) << "the watcher does not get keys at all";

    Child saver = StartSaver();
    session_->Xdotool({"key", "y"});
    EXPECT_EQ(saver.WaitForExit(10000), 0);
    // Gives a key that leaked through time to reach the watcher before the count is read.
    usleep(300 * 1000);
    EXPECT_EQ(watcher.Presses(), 1);
}

TEST_F(SaverOnX11, WhenAnotherProgramHoldsTheKeyboardOnlyAnUnprotectedSaverStarts) {
    // While this client holds the grab, the server sends it the key events, so a saver started now
    // could not receive a typed password.
    KeyWatcher holder(*session_);
    ASSERT_EQ(XGrabKeyboard(holder.Dpy(), holder.Win(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(holder.Dpy(), False);

    WriteProfile("[Screen Saver.Quorls]\nPWProtected=1\n");
    Child locked = StartQuorls({"/s"});
    EXPECT_EQ(locked.WaitForExit(15000), 1);
    std::string message = locked.Stderr();
    // rfind with position 0 tests for the prefix alone. Together with the single newline counted
    // below, it requires exactly one line that names the program.
    EXPECT_EQ(message.rfind("quorls: ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

    WriteProfile("[Screen Saver.Quorls]\nPWProtected=0\n");
    Child plain = StartSaver();
    // It asks for the keyboard for about a second; the pointer is read only after that.
    usleep(2000 * 1000);
    EXPECT_TRUE(plain.Running());
    session_->Xdotool({"mousemove_relative", "--", "1", "0"});
    usleep(300 * 1000);
    session_->Xdotool({"mousemove_relative", "--", "5", "5"});
    EXPECT_EQ(plain.WaitForExit(10000), 0);
}

TEST_F(SaverOnX11, AProtectedSaverAsksForThePasswordAboveItselfAndKeepsTheKeysFromOthers) {
    WriteProfile("[Screen Saver.Quorls]\nPWProtected=1\n");
    KeyWatcher watcher(*session_);
    Child saver = StartSaver();
    Window cover = session_->CoveringSaverWindows().front();
    session_->Xdotool({"key", "a"});
    // The cover, the saver's window inside it, and the prompt above that.
    ASSERT_TRUE(session_->WaitFor([&] { return session_->QuorlsWindows().size() == 3; })) << "no prompt appeared";
    // The list is read as a stack from the bottom: the cover at 0, the saver's window at 1 and the
    // prompt at 2. The size checks below tell the last two apart, since the prompt is smaller than
    // the screen.
    std::vector<Window> stack = session_->QuorlsWindows();
    EXPECT_EQ(stack.front(), cover);
    XWindowAttributes saverWindow{};
    XWindowAttributes prompt{};
    ASSERT_TRUE(XGetWindowAttributes(session_->Dpy(), stack[1], &saverWindow));
    ASSERT_TRUE(XGetWindowAttributes(session_->Dpy(), stack[2], &prompt));
    EXPECT_TRUE(saverWindow.width == kWidth && saverWindow.height == kHeight);
    EXPECT_FALSE(prompt.width == kWidth && prompt.height == kHeight) << "the prompt is not above the saver";
    EXPECT_TRUE(saver.Running());

    // No password is stored, so an empty one is right; what is typed reaches nobody else.
    session_->Xdotool({"type", "secret"});
    // Six strokes take back the six letters of "secret", so that Return submits an empty password.
    for (int i = 0; i < 6; ++i) session_->Xdotool({"key", "BackSpace"});
    session_->Xdotool({"key", "Return"});
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    usleep(300 * 1000);
    // The watcher saw neither the key that brought up the prompt nor those typed into it.
    EXPECT_EQ(watcher.Presses(), 0);
}

TEST_F(SaverOnX11, RunForEndsTheRunAfterThatMuchRealTimeWithStatus124AProtectedSaverToo) {
    struct Case {
        const char* what;
        std::string profile;
        std::string commandLine;
    };
    const std::vector<Case> cases = {
        {"an unprotected saver", "", "/s"},
        {"a protected saver", "[Screen Saver.Quorls]\nPWProtected=1\n", "/s"},
        {"the configuration", "", "/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProfile(c.profile);
        std::filesystem::path snapshot = profile_ / "end.png";
        std::filesystem::remove(snapshot);
        auto started = std::chrono::steady_clock::now();
        Child run = StartQuorls({"--run-for", "2000", "--snapshot", snapshot.string(), c.commandLine});
        ASSERT_TRUE(session_->WaitFor([&] { return !session_->QuorlsWindows().empty() || !run.Running(); }));
        EXPECT_TRUE(run.Running()) << run.Stderr();
        EXPECT_EQ(run.WaitForExit(10000), 124) << run.Stderr();
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
        EXPECT_TRUE(session_->WaitFor([&] { return session_->QuorlsWindows().empty(); })) << "a window stayed";
        EXPECT_TRUE(std::filesystem::exists(snapshot)) << "the run's end wrote no snapshot";
    }
}

TEST_F(SaverOnX11, ComesBackOnTopWhenAnotherWindowCoversIt) {
    Child saver = StartSaver();
    Window cover = session_->CoveringSaverWindows().front();
    Display* d = session_->Dpy();
    XSetWindowAttributes attributes{};
    // An override-redirect window is placed without a window manager's say, so mapping it raised
    // really puts it above the cover.
    attributes.override_redirect = True;
    Window popup = XCreateWindow(d, session_->Root(), 40, 40, 100, 60, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect, &attributes);
    XMapRaised(d, popup);
    XSync(d, False);
    auto topmost = [&] {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window top = 0;
        // XQueryTree lists children from the bottom of the stack to the top, so the last one is
        // topmost. With no children top stays 0, which matches no cover.
        if (XQueryTree(d, session_->Root(), &root, &parent, &children, &count) && count > 0) top = children[count - 1];
        if (children) XFree(children);
        return top;
    };
    EXPECT_TRUE(session_->WaitFor([&] { return topmost() == cover; })) << "the other window stayed on top";
    XDestroyWindow(d, popup);
    session_->Xdotool({"key", "Escape"});
    EXPECT_EQ(saver.WaitForExit(10000), 0);
}

// A busy loop or fixed-rate polling would use the core; waiting on the connection and the timers does not.
TEST_F(SaverOnX11, UsesLittleCpuBetweenTicks) {
    Child saver = StartSaver();
    // The guardian and its module process together.
    auto cpuMs = [&] {
        // The children are looked up on each call, and the saver itself is added because the list
        // holds just its children.
        std::vector<pid_t> processes = ChildProcesses(saver.Pid());
        processes.push_back(saver.Pid());
        long ticks = 0;
        for (pid_t pid : processes) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // The process name stands in parentheses and may itself contain spaces or a
            // parenthesis, so the fields are counted from after the last one. The text then starts
            // at field 3; skipping 11 leaves fields 14 and 15, the user and system time.
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string skip;
            for (int i = 0; i < 11; ++i) fields >> skip;
            long user = 0;
            long system = 0;
            fields >> user >> system;
            ticks += user + system;
        }
        // Turns clock ticks into milliseconds: at 100 ticks a second, 45 ticks are 450 ms.
        return ticks * 1000 / sysconf(_SC_CLK_TCK);
    };
    long before = cpuMs();
    usleep(3000 * 1000);
    long used = cpuMs() - before;
    // The limit is a third of one core over the three seconds. A busy loop would come near 3000
    // ms.
    EXPECT_LT(used, 1000) << "the saver used " << used << " ms of CPU in 3 s";
    session_->Xdotool({"key", "Escape"});
    EXPECT_EQ(saver.WaitForExit(10000), 0);
}

TEST_F(SaverOnX11, LosingTheDisplayEndsTheRunWithStatusOneAndOneLine) {
    Child saver = StartSaver();
    session_->KillServer();
    // Status 1 stands for a display lost during the run; one that could not be used from the start
    // gives 2, as the next test expects.
    EXPECT_EQ(saver.WaitForExit(10000), 1);
    std::string message = saver.Stderr();
    EXPECT_EQ(message.rfind("quorls: ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST_F(SaverOnX11, ADisplayThatCannotBeOpenedIsBadHostInput) {
    // One case names a display where no server is expected, the other a window id that does not
    // exist on a working server.
    const std::vector<std::vector<std::string>> cases = {
        {"--display", ":999", "/s"},
        {"--window-id", "0x1fffffff", "/s"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        Child run = StartQuorls(arguments);
        EXPECT_EQ(run.WaitForExit(10000), 2);
        std::string message = run.Stderr();
        EXPECT_EQ(message.rfind("quorls: ", 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    std::vector<std::string> argv{QUORLS_BINARY, "--profile-dir", profile_.string(), "/s"};
    // Child is used directly here because StartQuorls would pass the session's environment. With
    // just PATH set and no --display argument, the program has no display to go by, and its
    // message must say so.
    Child noDisplay(argv, {"PATH=/usr/bin:/bin"}, profile_ / "nodisplay");
    EXPECT_EQ(noDisplay.WaitForExit(10000), 2);
    EXPECT_NE(noDisplay.Stderr().find("display"), std::string::npos) << noDisplay.Stderr();
}

}  // namespace
}  // namespace x11_test
