// The guardian of a saver on its own display: a module process that is killed
// or hangs leaves the screen covered and the keys kept, and a new one asks for
// the password; a cover another program unmaps or destroys comes back with its
// grabs; input another program sends counts for nothing; a root that grows
// shows only the cover; no process may write a core file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stored_password.h"
// X headers last: their macros (None, Bool) would break the headers above.
#include "tests/platform/x11/x11_session.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace x11_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kMagenta = 0xFF00FF;  // never in the pattern, whose green is at least 64

class Guardian : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        profile_ = MakeProfile(::testing::UnitTest::GetInstance()->current_test_info()->name(), "");
    }
    void TearDown() override { std::filesystem::remove_all(profile_); }

    void StartSession(int width, int height) {
        session_ = std::make_unique<XvfbSession>(width, height);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        session_->Xdotool({"mousemove", "160", "120"});
    }

    Child StartQuorls(const std::string& commandLine) {
        return Child({QUORLS_BINARY, "--profile-dir", profile_.string(), commandLine}, session_->Environment(),
                     profile_ / "stderr");
    }

    // The guardian's one module process, once its saver window shows inside the cover.
    pid_t WaitForModule(Child& saver, pid_t notThisOne = 0) {
        pid_t module = 0;
        session_->WaitFor([&] {
            std::vector<pid_t> children = ChildProcesses(saver.Pid());
            module = children.size() == 1 && children[0] != notThisOne ? children[0] : 0;
            return (module != 0 && session_->QuorlsWindows().size() >= 2) || !saver.Running();
        });
        return module;
    }

    void ProtectWithThePassword() {
        std::ofstream(profile_ / "control.ini") << "[Screen Saver.Quorls]\nPWProtected=1\n[ScreenSaver]\nPassword="
                                                << testsupport::StoredPassword("Quorl") << "\n";
    }

    // A key brings the prompt, where the right password (typed in another case) ends the saver with 0.
    void EndWithThePassword(Child& saver) {
        session_->Xdotool({"key", "a"});
        ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 1; }));
        session_->Xdotool({"type", "quorl"});
        session_->Xdotool({"key", "Return"});
        EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    }

    // The other program's window does not show, and a key reaches the module, which asks for the password.
    void ExpectCoveredAndAskingAgain(KeyWatcher& watcher) {
        session_->Paint(watcher.Win(), 100, 80, kMagenta);
        std::vector<uint32_t> screen = session_->Read(session_->Root(), kWidth, kHeight);
        EXPECT_EQ(std::count(screen.begin(), screen.end(), session_->PixelOf(kMagenta)), 0)
            << "the other program's window shows";
        session_->Xdotool({"key", "x"});
        ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 1; })) << "the new module asks no password";
        session_->Xdotool({"key", "Escape"});
        ASSERT_TRUE(session_->WaitFor([&] { return Popups().empty(); }));
    }

    std::vector<Window> Popups() {
        std::vector<Window> found;
        for (Window w : session_->QuorlsWindows()) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(session_->Dpy(), w, &a) && (a.width < kWidth || a.height < kHeight)) {
                found.push_back(w);
            }
        }
        return found;
    }

    void StartBelowRandRsLargest(bool openbox);
    Window MakeDesktopBelow(Display* other);
    long DesktopPixels();

    std::unique_ptr<XvfbSession> session_;
    std::filesystem::path profile_;
    Child manager_;
};

TEST_F(Guardian, AModuleProcessThatIsKilledOrHangsLeavesTheScreenCoveredAndTheKeysKept) {
    StartSession(kWidth, kHeight);
    ProtectWithThePassword();
    KeyWatcher watcher(*session_);
    Child saver = StartQuorls("/s");
    pid_t module = WaitForModule(saver);
    ASSERT_NE(module, 0) << saver.Stderr();

    // SIGSTOP: no sign of life, so the guardian ends it after a few seconds.
    for (int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(strsignal(signal));
        kill(module, signal);
        pid_t next = WaitForModule(saver, module);
        ASSERT_NE(next, 0) << "no new module process came";
        ASSERT_TRUE(saver.Running()) << saver.Stderr();
        EXPECT_EQ(session_->CoveringSaverWindows().size(), 1u);
        module = next;

        ExpectCoveredAndAskingAgain(watcher);
    }
    EXPECT_EQ(watcher.Presses(), 0) << "a key reached the other program";

    EndWithThePassword(saver);
    EXPECT_TRUE(kill(module, 0) != 0 && errno == ESRCH) << "the module process is left";
    EXPECT_TRUE(session_->QuorlsWindows().empty());
    EXPECT_EQ(watcher.Presses(), 0);
    EXPECT_EQ(saver.Stderr(), "");
}

TEST_F(Guardian, ACoverThatAnotherProgramUnmapsComesBackWithItsGrab) {
    StartSession(kWidth, kHeight);
    std::ofstream(profile_ / "control.ini") << "[Screen Saver.Quorls]\nPWProtected=1\n";
    KeyWatcher watcher(*session_);
    session_->Xdotool({"mousemove", "50", "50"});  // over the other program's window
    Child saver = StartQuorls("/s");
    ASSERT_NE(WaitForModule(saver), 0) << saver.Stderr();
    Window cover = session_->CoveringSaverWindows().front();

    XUnmapWindow(session_->Dpy(), cover);
    XSync(session_->Dpy(), False);
    ASSERT_TRUE(session_->WaitFor([&] { return session_->CoveringSaverWindows().size() == 1; }))
        << "the cover stayed away";
    // The other program takes the focus, which only a grab makes no matter.
    XSetInputFocus(watcher.Dpy(), watcher.Win(), RevertToParent, CurrentTime);
    XSync(watcher.Dpy(), False);
    session_->Xdotool({"key", "x"});
    ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 1; })) << "the key did not reach the saver";
    EXPECT_EQ(watcher.Presses(), 0);
    session_->Xdotool({"key", "Return"});  // no password is stored: the empty one is right
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

// The screen below the largest size RandR allows, so the cover is larger than the screen, which to the server
// leaves it always partly obscured: no visibility event tells of a window over it.
void Guardian::StartBelowRandRsLargest(bool openbox) {
    StartSession(2 * kWidth, 2 * kHeight);
    // Xvfb's one output keeps its size, so xrandr complains, but the screen does shrink.
    session_->RunTool({"xrandr", "--fb", std::to_string(kWidth) + "x" + std::to_string(kHeight)});
    XWindowAttributes root{};
    XGetWindowAttributes(session_->Dpy(), session_->Root(), &root);
    ASSERT_EQ(root.width, kWidth) << "xrandr cannot resize the screen";
    session_->ShowPatternOnRoot();
    if (!openbox) return;
    manager_ = Child({"openbox", "--sm-disable"}, session_->Environment(), profile_ / "openbox");
    Atom check = XInternAtom(session_->Dpy(), "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(session_->WaitFor([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(session_->Dpy(), session_->Root(), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data);
        if (data != nullptr) XFree(data);
        return count == 1;
    })) << "openbox did not start: " << Slurp(profile_ / "openbox");
}

// Another program's window in a colour nothing else has, over the whole screen but below the cover: whatever
// takes the cover away shows it.
Window Guardian::MakeDesktopBelow(Display* other) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = session_->PixelOf(kMagenta);
    Window desktop = XCreateWindow(other, DefaultRootWindow(other), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(other, desktop);
    XLowerWindow(other, desktop);
    XSync(other, False);
    return desktop;
}

long Guardian::DesktopPixels() {
    std::vector<uint32_t> screen = session_->Read(session_->Root(), kWidth, kHeight);
    return std::count(screen.begin(), screen.end(), session_->PixelOf(kMagenta));
}

// A move, a resize, a border, a restack below the other program's window, a new parent, a shape of nothing and
// an unmap once the cover is no longer override-redirect (a window manager would frame it) are each undone at
// once, without a window manager and under openbox: the desktop shows only for the moment that takes.
TEST_F(Guardian, ACoverThatAnotherProgramMovesResizesLowersOrReparentsIsPutBack) {
    for (bool openbox : {false, true}) {
        SCOPED_TRACE(openbox ? "under openbox" : "without a window manager");
        StartBelowRandRsLargest(openbox);
        ProtectWithThePassword();
        KeyWatcher other(*session_);
        Child saver = StartQuorls("/s");
        ASSERT_NE(WaitForModule(saver), 0) << saver.Stderr();
        Window cover = session_->CoveringSaverWindows().front();
        Display* d = other.Dpy();
        Window desktop = MakeDesktopBelow(d);
        Window pocket = XCreateSimpleWindow(d, DefaultRootWindow(d), kWidth - 10, kHeight - 10, 4, 4, 0, 0, 0);
        XMapWindow(d, pocket);
        XSync(d, False);
        ASSERT_TRUE(session_->WaitFor([&] { return DesktopPixels() == 0; }, 2000)) << "the cover is not on top";

        struct Case {
            const char* name;
            std::function<void()> request;
        };
        const std::vector<Case> cases = {
            {"moved", [&] { XMoveWindow(d, cover, kWidth / 2, kHeight / 2); }},
            {"moved off the screen", [&] { XMoveWindow(d, cover, -10000, 0); }},
            {"resized", [&] { XResizeWindow(d, cover, 1, 1); }},
            {"given a border", [&] { XSetWindowBorderWidth(d, cover, kWidth / 3); }},
            {"lowered below the other window",
             [&] {
                 XWindowChanges changes{};
                 changes.sibling = desktop;
                 changes.stack_mode = Below;
                 XConfigureWindow(d, cover, CWSibling | CWStackMode, &changes);
             }},
            {"lowered to the bottom", [&] { XLowerWindow(d, cover); }},
            {"the other window raised", [&] { XRaiseWindow(d, desktop); }},
            {"reparented", [&] { XReparentWindow(d, cover, pocket, 0, 0); }},
            {"shaped to nothing", [&] { XShapeCombineRectangles(d, cover, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted); }},
            {"handed to the window manager and unmapped",
             [&] {
                 XSetWindowAttributes attributes{};
                 attributes.override_redirect = False;
                 XChangeWindowAttributes(d, cover, CWOverrideRedirect, &attributes);
                 XUnmapWindow(d, cover);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.request();
            XSync(d, False);
            EXPECT_TRUE(session_->WaitFor([&] { return DesktopPixels() == 0; }, 1000)) << "the desktop still shows";
            // Put back for good, not for a moment in a tug of war.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(DesktopPixels(), 0) << "the desktop shows again";
            Window rootReturn = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            ASSERT_TRUE(XQueryTree(session_->Dpy(), cover, &rootReturn, &parent, &children, &count));
            if (children != nullptr) XFree(children);
            EXPECT_EQ(parent, session_->Root());
        }
        EXPECT_TRUE(saver.Running()) << saver.Stderr();
        EndWithThePassword(saver);
        EXPECT_EQ(other.Presses(), 0) << "a key reached the other program";
        if (openbox) manager_.Stop();
    }
}

// Another program unmaps the cover and asks for the keyboard and the pointer in the same breath: the grabs
// are on the root, so it gets neither, and the password typed next unlocks.
TEST_F(Guardian, AnUnmappedCoverTakesNoGrabWithIt) {
    for (bool openbox : {false, true}) {
        SCOPED_TRACE(openbox ? "under openbox" : "without a window manager");
        StartBelowRandRsLargest(openbox);
        ProtectWithThePassword();
        KeyWatcher other(*session_);
        Child saver = StartQuorls("/s");
        ASSERT_NE(WaitForModule(saver), 0) << saver.Stderr();
        Window cover = session_->CoveringSaverWindows().front();
        Display* d = other.Dpy();
        XUnmapWindow(d, cover);
        EXPECT_NE(XGrabKeyboard(d, other.Win(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        EXPECT_NE(XGrabPointer(d, other.Win(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                               CurrentTime),
                  GrabSuccess);
        XSetInputFocus(d, other.Win(), RevertToParent, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(session_->WaitFor([&] { return session_->CoveringSaverWindows().size() == 1; }));
        EndWithThePassword(saver);
        EXPECT_EQ(other.Presses(), 0) << "a key reached the other program";
        if (openbox) manager_.Stop();
    }
}

// The server breaks the guardian's grab (its grab-break key, Ctrl+Alt+KP_Divide once the keymap has one, sent
// through XTEST) and another program takes the keyboard in the same flush, before the guardian can ask again:
// the screen says so in place of the prompt, and once that program lets go the guardian has the keyboard back
// and the password ends the saver.
TEST_F(Guardian, AKeyboardTakenByAnotherProgramIsSaidSoAndTakenBack) {
    StartSession(kWidth, kHeight);
    ProtectWithThePassword();
    KeyWatcher other(*session_);
    Child saver = StartQuorls("/s");
    ASSERT_NE(WaitForModule(saver), 0) << saver.Stderr();
    ASSERT_EQ(session_->RunTool({"setxkbmap", "-option", "grab:break_actions"}), 0);
    session_->Xdotool({"key", "a"});
    ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 1; }));
    session_->Xdotool({"key", "Escape"});
    ASSERT_TRUE(session_->WaitFor([&] { return Popups().empty(); }));

    Display* d = other.Dpy();
    const KeySym chord[] = {XK_Control_L, XK_Alt_L, XK_KP_Divide};
    for (KeySym key : chord) XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
    for (int i = 2; i >= 0; --i) XTestFakeKeyEvent(d, XKeysymToKeycode(d, chord[i]), False, CurrentTime);
    ASSERT_EQ(XGrabKeyboard(d, other.Win(), False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess)
        << "the grab break did not free the keyboard";
    // Only the notice's black and white: no prompt to type into.
    auto onlyTheNotice = [&] {
        std::vector<uint32_t> screen = session_->Read(session_->Root(), kWidth, kHeight);
        long white = std::count(screen.begin(), screen.end(), session_->PixelOf(0xFFFFFF));
        long black = std::count(screen.begin(), screen.end(), session_->PixelOf(0));
        return white > 0 && white + black == static_cast<long>(screen.size());
    };
    EXPECT_TRUE(session_->WaitFor(onlyTheNotice, 2000)) << "the screen does not say the keyboard is taken";
    session_->Xdotool({"type", "quorl"});
    EXPECT_GT(other.Presses(), 0) << "the other program did not get the keyboard";

    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(session_->WaitFor([&] { return !onlyTheNotice(); }, 2000)) << "the notice stayed";
    int pressesWhileTaken = other.Presses();
    // The field took nothing meanwhile: the password typed now is all it holds.
    session_->Xdotool({"type", "quorl"});
    session_->Xdotool({"key", "Return"});
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    EXPECT_EQ(other.Presses(), pressesWhileTaken) << "a key reached the other program after the guardian took it back";
}

TEST_F(Guardian, AnUnprotectedSaverWhoseModuleCrashesEndsWithStatusOne) {
    StartSession(kWidth, kHeight);
    Child saver = StartQuorls("/s");
    pid_t module = WaitForModule(saver);
    ASSERT_NE(module, 0) << saver.Stderr();
    kill(module, SIGKILL);  // a crash that nothing in the process can report
    EXPECT_EQ(saver.WaitForExit(10000), 1);
    std::string message = saver.Stderr();
    EXPECT_EQ(message.rfind("quorls: ", 0), 0u) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_TRUE(session_->QuorlsWindows().empty());
}

TEST_F(Guardian, ProtectionTurnedOnWhileItRunsHoldsWhenTheModuleThenCrashes) {
    StartSession(kWidth, kHeight);
    std::ofstream(profile_ / "control.ini") << "[Screen Saver.Quorls]\nPWProtected=0\n";
    Child saver = StartQuorls("/s");
    pid_t module = WaitForModule(saver);
    ASSERT_NE(module, 0) << saver.Stderr();
    // As the settings dialog saves: a new file renamed over the old one.
    std::ofstream(profile_ / "control.new") << "[Screen Saver.Quorls]\nPWProtected=1\n";
    std::filesystem::rename(profile_ / "control.new", profile_ / "control.ini");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(module, SIGKILL);
    EXPECT_NE(WaitForModule(saver, module), 0) << "the guardian let the screen go: " << saver.Stderr();
    EXPECT_EQ(session_->CoveringSaverWindows().size(), 1u);
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

// Another program of the user turns the protection off, or stores a password of its own, while the saver is
// locked, then kills the module process or sends a key: the prompt asks all the same, the other program's
// password is wrong, and the one stored as the lock began ends it.
TEST_F(Guardian, AProfileChangedWhileLockedCountsOnlyFromTheNextRun) {
    StartSession(kWidth, kHeight);
    struct Case {
        const char* name;
        std::string controlIni;
        const char* othersPassword;  // typed first, and refused
        bool killModule;
    };
    const std::string othersPassword = "[ScreenSaver]\nPassword=" + testsupport::StoredPassword("Other") + "\n";
    const std::vector<Case> cases = {
        {"protection off, then a key", "[Screen Saver.Quorls]\nPWProtected=0\n", nullptr, false},
        {"protection off, then the module killed", "[Screen Saver.Quorls]\nPWProtected=0\n", nullptr, true},
        {"another password, then a key", "[Screen Saver.Quorls]\nPWProtected=1\n" + othersPassword, "other", false},
        {"another password, then the module killed", "[Screen Saver.Quorls]\nPWProtected=1\n" + othersPassword,
         "other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectWithThePassword();
        Child saver = StartQuorls("/s");
        pid_t module = WaitForModule(saver);
        ASSERT_NE(module, 0) << saver.Stderr();
        // As the settings dialog saves: a new file renamed over the old one.
        std::ofstream(profile_ / "control.new") << c.controlIni;
        std::filesystem::rename(profile_ / "control.new", profile_ / "control.ini");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.killModule) {
            kill(module, SIGKILL);
            ASSERT_NE(WaitForModule(saver, module), 0) << "the guardian let the screen go: " << saver.Stderr();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the new one has read what it reads
        }
        if (c.othersPassword != nullptr) {
            session_->Xdotool({"key", "a"});
            ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 1; })) << "no prompt asked";
            session_->Xdotool({"type", c.othersPassword});
            session_->Xdotool({"key", "Return"});
            ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 2; })) << "the other password was taken";
            session_->Xdotool({"key", "Return"});
            ASSERT_TRUE(session_->WaitFor([&] { return Popups().empty(); }));
        }
        EXPECT_TRUE(saver.Running()) << saver.Stderr();
        EXPECT_EQ(session_->CoveringSaverWindows().size(), 1u);
        EndWithThePassword(saver);
    }
}

TEST_F(Guardian, ACoverThatAnotherProgramDestroysIsReplacedWithItsGrabs) {
    StartSession(kWidth, kHeight);
    ProtectWithThePassword();
    KeyWatcher watcher(*session_);
    Child saver = StartQuorls("/s");
    pid_t module = WaitForModule(saver);
    ASSERT_NE(module, 0) << saver.Stderr();

    // The cover itself, then the window inside it that shows the picture and holds the module's windows.
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "the picture's window destroyed" : "the cover destroyed");
        Window cover = session_->CoveringSaverWindows().front();
        Window target = cover;
        if (inside) {
            Window rootReturn = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            ASSERT_TRUE(XQueryTree(session_->Dpy(), cover, &rootReturn, &parent, &children, &count) && count > 0);
            target = children[0];
            XFree(children);
        }
        XDestroyWindow(session_->Dpy(), target);
        XSync(session_->Dpy(), False);
        ASSERT_TRUE(session_->WaitFor(
            [&] {
                std::vector<Window> covers = session_->CoveringSaverWindows();
                return covers.size() == 1 && covers[0] != cover;
            },
            1000))
            << "no new cover within a second";
        pid_t next = WaitForModule(saver, module);
        ASSERT_NE(next, 0) << "no module process came on the new cover";
        module = next;
        // The other program takes the focus, which only a grab makes no matter.
        XSetInputFocus(watcher.Dpy(), watcher.Win(), RevertToParent, CurrentTime);
        XSync(watcher.Dpy(), False);
        ExpectCoveredAndAskingAgain(watcher);
    }
    EXPECT_EQ(watcher.Presses(), 0) << "a key reached the other program";
    EndWithThePassword(saver);
}

TEST_F(Guardian, InputThatAnotherProgramSendsCountsForNothing) {
    StartSession(kWidth, kHeight);
    std::ofstream(profile_ / "control.ini") << "[Screen Saver.Quorls]\nPWProtected=1\n";
    Child saver = StartQuorls("/s");
    ASSERT_NE(WaitForModule(saver), 0) << saver.Stderr();
    session_->Xdotool({"key", "x"});
    ASSERT_TRUE(session_->WaitFor([&] { return Popups().size() == 1; })) << saver.Stderr();
    Window prompt = Popups().front();
    XWindowAttributes shape{};
    XGetWindowAttributes(session_->Dpy(), prompt, &shape);
    std::vector<uint32_t> before = session_->Read(prompt, shape.width, shape.height);

    // Keys, a click and a move, to the cover and to the prompt, as XSendEvent delivers them past any grab.
    Display* d = session_->Dpy();
    for (Window target : {session_->CoveringSaverWindows().front(), prompt}) {
        for (int type : {KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify}) {
            XEvent e{};
            e.type = type;
            e.xkey.display = d;
            e.xkey.window = target;
            e.xkey.root = session_->Root();
            e.xkey.x = e.xkey.y = 5;
            e.xkey.same_screen = True;
            if (type == KeyPress || type == KeyRelease) e.xkey.keycode = XKeysymToKeycode(d, XK_q);
            if (type == ButtonPress || type == ButtonRelease) e.xbutton.button = Button1;
            long mask = type == KeyPress ? KeyPressMask : type == KeyRelease ? KeyReleaseMask : ButtonPressMask;
            XSendEvent(d, target, True, mask, &e);
            XSendEvent(d, target, False, NoEventMask, &e);
        }
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(session_->Read(prompt, shape.width, shape.height), before) << "the prompt changed";
    // The field is still empty, which is the password here: the real Return ends the saver.
    session_->Xdotool({"key", "Return"});
    EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
}

TEST_F(Guardian, AScreenThatGrowsWhileItRunsShowsOnlyTheCoverAndTheColonyKeepsItsSize) {
    // Under a compositing manager a cover as large as the screen may grow would cost a pixmap that large.
    for (bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "under a compositing manager" : "without one");
        StartSession(2560, 720);
        Display* d = session_->Dpy();
        auto widthOf = [d](Window w) {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, w, &a) ? a.width : 0;
        };
        // Xvfb's one output stays 2560 wide, so xrandr complains, but the screen does shrink.
        session_->RunTool({"xrandr", "--fb", "1280x720"});
        ASSERT_EQ(widthOf(session_->Root()), 1280) << "xrandr cannot resize the screen";
        // The other program's window, where growing uncovers the screen.
        Window other = XCreateSimpleWindow(d, session_->Root(), 1600, 200, 200, 200, 0, 0, session_->PixelOf(kMagenta));
        XMapRaised(d, other);
        if (composited) {
            Window manager = XCreateSimpleWindow(d, session_->Root(), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), manager, CurrentTime);
        }
        XSync(d, False);
        Child saver = StartQuorls("/s");
        ASSERT_NE(WaitForModule(saver), 0) << saver.Stderr();
        Window cover = session_->QuorlsWindows().front();
        if (composited) {
            EXPECT_EQ(widthOf(cover), 1280);
        } else {
            ASSERT_GE(widthOf(cover), 2560) << "the cover cannot take the growth";
        }

        int samples = 0;
        int shown = 0;
        for (int growth = 0; growth < 4; ++growth) {
            if (growth > 0) session_->RunTool({"xrandr", "--fb", "1280x720"});
            Child grow({"xrandr", "--fb", "2560x720"}, session_->Environment(), profile_ / "xrandr");
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            auto after = end;
            // Every 0.2 ms from before the growth to 50 ms after it.
            while (std::chrono::steady_clock::now() < std::min(end, after)) {
                if (after == end && !grow.Running()) after = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                if (XImage* image = XGetImage(d, session_->Root(), 1700, 300, 1, 1, AllPlanes, ZPixmap)) {
                    ++samples;
                    shown += XGetPixel(image, 0, 0) == session_->PixelOf(kMagenta);
                    XDestroyImage(image);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        EXPECT_GT(samples, 0);
        if (!composited) {
            EXPECT_EQ(shown, 0) << "the other program's window showed in " << shown << " of " << samples << " samples";
        }
        ASSERT_TRUE(session_->WaitFor([&] { return widthOf(cover) >= 2560; })) << "the cover kept its size";
        std::vector<uint32_t> screen = session_->Read(session_->Root(), 2560, 720);
        long lit = 0;
        for (int y = 0; y < 720; ++y) {
            for (int x = 1280; x < 2560; ++x) lit += screen[static_cast<std::size_t>(y) * 2560 + x] != 0;
        }
        EXPECT_EQ(lit, 0) << "the new area is not black";
        EXPECT_EQ(widthOf(session_->QuorlsWindows()[1]), 1280);

        session_->Xdotool({"key", "Escape"});
        EXPECT_EQ(saver.WaitForExit(10000), 0) << saver.Stderr();
    }
}

TEST_F(Guardian, NoProcessOfTheSaverOrTheConfigurationMayWriteACoreFile) {
    StartSession(kWidth, kHeight);
    auto coreLimit = [](pid_t pid) {
        std::istringstream lines(Slurp("/proc/" + std::to_string(pid) + "/limits"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Max core file size", 0) == 0) return line.substr(26, 40);
        }
        return std::string("no such line");
    };
    // As after "ulimit -c unlimited": the programs start allowed to write core files.
    rlimit before{};
    getrlimit(RLIMIT_CORE, &before);
    rlimit allowed{before.rlim_max, before.rlim_max};
    setrlimit(RLIMIT_CORE, &allowed);
    Child saver = StartQuorls("/s");
    pid_t module = WaitForModule(saver);
    Child configure = StartQuorls("/c");  // after the saver, which is the first copy on the display
    setrlimit(RLIMIT_CORE, &before);
    ASSERT_NE(module, 0) << saver.Stderr();
    ASSERT_TRUE(session_->WaitFor([&] { return !session_->ManagedQuorlsWindows().empty(); }));

    const std::vector<std::pair<const char*, pid_t>> processes = {
        {"guardian", saver.Pid()}, {"module", module}, {"configuration", configure.Pid()}};
    for (const auto& [name, pid] : processes) {
        SCOPED_TRACE(name);
        std::istringstream limits(coreLimit(pid));
        std::string soft;
        std::string hard;
        limits >> soft >> hard;
        EXPECT_EQ(soft, "0");
        EXPECT_EQ(hard, "0");
    }
    // Under memory pressure the kernel picks the module, not the lock.
    EXPECT_EQ(Slurp("/proc/" + std::to_string(module) + "/oom_score_adj"), "1000\n");
    configure.Signal(SIGTERM);
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.WaitForExit(10000), 0);
    EXPECT_TRUE(kill(module, 0) != 0 && errno == ESRCH) << "the module process is left";
}

// The lock's password, in the guardian and in the module process it hands it to, lies in a page of its own that
// is locked in memory, left out of core files and zero in a forked child.
TEST_F(Guardian, TheLocksPasswordLiesInALockedPageLeftOutOfCoreFiles) {
    StartSession(kWidth, kHeight);
    ProtectWithThePassword();
    Child saver = StartQuorls("/s");
    pid_t module = WaitForModule(saver);
    ASSERT_NE(module, 0) << saver.Stderr();
    // The flags of every mapping that a fork leaves zero: the password's page is one.
    auto wipedOnFork = [](pid_t pid) {
        std::vector<std::string> found;
        std::istringstream lines(Slurp("/proc/" + std::to_string(pid) + "/smaps"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" wf ") != std::string::npos) found.push_back(line);
        }
        return found;
    };
    for (const auto& [name, pid] : std::vector<std::pair<const char*, pid_t>>{{"guardian", saver.Pid()}, {"module", module}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> pages = wipedOnFork(pid);
        ASSERT_FALSE(pages.empty()) << "no page of its own holds the password";
        for (const std::string& flags : pages) {
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer turns mlock into nothing
            EXPECT_NE((flags + " ").find(" lo "), std::string::npos) << "not locked in memory: " << flags;
#endif
            EXPECT_NE((flags + " ").find(" dd "), std::string::npos) << "not left out of core files: " << flags;
        }
    }
    EndWithThePassword(saver);
}

}  // namespace
}  // namespace x11_test
