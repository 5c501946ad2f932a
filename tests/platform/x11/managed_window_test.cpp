// The platform's ordinary windows on a real X server, driven in this
// process through the X11 backend: what window managers see of them, their
// close control, moves made by a window manager, and keys typed into them.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/core/desktop.h"
#include "platform/dialogs/system_classes.h"
#include "platform/x11/x11_backend.h"
// X headers last: their macros (None, Bool) would break the headers above.
#include "tests/platform/x11/x11_session.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace x11_test {
namespace {

// One message as RecorderProc received it. The tests look for an entry by message and then compare
// its wParam: SC_CLOSE for a system command, the key code for WM_KEYDOWN, the character for
// WM_CHAR.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// It is global because a window procedure is a plain function with no way to the fixture. SetUp
// empties it before the window exists, and the key test empties it before each key, so a match
// there belongs to the key just sent.
std::vector<Seen> seen;

// System commands are recorded and answered here without reaching DefWindowProc, so a close
// request leaves its trace in seen and the default handling does not run on the test's window.
LRESULT RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND || message == WM_KEYDOWN || message == WM_CHAR) seen.push_back({message, wParam, lParam});
    if (message == WM_SYSCOMMAND) return 0;
    return DefWindowProc(window, message, wParam, lParam);
}

// The cast to DWORD wraps after about 49.7 days of uptime. Pump subtracts unsigned values, so its
// interval stays right across a wrap: from 4294967290 to 5 is 11 ms.
DWORD WallMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

class ManagedWindow : public ::testing::Test {
protected:
    // The order matters: the server must run before the backend can open its display, the window
    // manager must be pretended before the window is created, and the class must be registered
    // before CreateWindowEx names it. A failed ASSERT or a skip here keeps the test body from
    // running.
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        session_ = std::make_unique<XvfbSession>(320, 240);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        // What window managers see of the windows: as if one ran.
        session_->PretendWindowManager();
        platform::X11Options options;
        options.display = session_->Name();
        std::string error;
        auto backend = platform::X11Backend::Open(options, error);
        ASSERT_NE(backend, nullptr) << error;
        platform::StartDesktop(std::move(backend));
        platform::InstallSystemClasses();
        seen.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = RecorderProc;
        wc.lpszClassName = "Recorder";
        ASSERT_NE(RegisterClass(&wc), 0);
        // The byte E9 is é in Latin-1. A title outside ASCII lets the title test tell the two
        // encodings of the name apart.
        window_ = CreateWindowEx(0, "Recorder", "R\xE9glages", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                 30, 20, 120, 80, 0, 0, 0, nullptr);
        ASSERT_NE(window_, 0);
        SetFocus(window_);
        // The wait goes through Pump because the window lives in this process and needs its
        // message loop. It also guards front() below, which must not be called on an empty list.
        ASSERT_TRUE(Pump([&] { return !session_->ManagedQuorlsWindows().empty(); }));
        xwindow_ = session_->ManagedQuorlsWindows().front();
    }
    // This runs before the fixture's members are destroyed, so the desktop is reset while session_
    // still exists.
    void TearDown() override { platform::ResetDesktop(); }


    // Runs the platform's loop until the check holds; a timer keeps it from waiting for ever.
    template <typename Check>
    bool Pump(Check check, DWORD timeoutMs = 10000) {
        // GetMessage blocks while the queue is empty. A timer message about every 20 ms brings the
        // loop back to the check and to the time limit even when nothing else happens.
        SetTimer(window_, 77, 20, nullptr);
        DWORD start = WallMs();
        MSG msg;
        while (!check() && WallMs() - start < timeoutMs && GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        KillTimer(window_, 77);
        // The check is asked once more, so a condition that the last dispatched message made true
        // still counts. It may therefore run many times and must bear repeating.
        return check();
    }

    struct Point {
        int x;
        int y;
    };

    // Translates the X window's own corner into root coordinates, so the result is a place on the
    // screen whatever the window's parent is.
    Point XPosition() {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(session_->Dpy(), xwindow_, session_->Root(), 0, 0, &x, &y, &child);
        return {x, y};
    }

    std::unique_ptr<XvfbSession> session_;
    HWND window_ = 0;
    Window xwindow_ = 0;
};

// Reads a text property, or gives an empty string when it is missing or has another type. The
// length 1024 counts 32-bit units, so text beyond 4096 bytes is cut. The item count serves as the
// byte count, which holds for properties of format 8.
std::string Property(Display* d, Window w, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &items, &after,
                           &data) != Success ||
        data == nullptr) {
        return "";
    }
    std::string text(reinterpret_cast<char*>(data), items);
    XFree(data);
    return text;
}

TEST_F(ManagedWindow, WindowManagersSeeTheTitleTheClassAndTheCloseProtocol) {
    Display* d = session_->Dpy();
    // The same title is expected in two encodings: WM_NAME as Latin-1 with the single byte E9, and
    // _NET_WM_NAME as UTF-8, where U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(Property(d, xwindow_, "WM_NAME", XA_STRING), "R\xE9glages");
    EXPECT_EQ(Property(d, xwindow_, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False)), "R\xC3\xA9glages");
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(d, xwindow_, &protocols, &count));
    // The atoms are copied so that Xlib's array can be freed before the expectation. The ASSERT
    // above keeps a failed call from getting here with a null pointer.
    std::vector<Atom> list(protocols, protocols + count);
    XFree(protocols);
    EXPECT_NE(std::find(list.begin(), list.end(), XInternAtom(d, "WM_DELETE_WINDOW", False)), list.end());
}

TEST_F(ManagedWindow, TheCloseControlBecomesTheSystemCommandClose) {
    Display* d = session_->Dpy();
    // This is the message a window manager sends for its close control: type WM_PROTOCOLS, format
    // 32, the protocol's atom in the first long and a time in the second.
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = xwindow_;
    message.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the backend's connection and not the test's.
    XSendEvent(d, xwindow_, False, NoEventMask, &message);
    XSync(d, False);
    EXPECT_TRUE(Pump([] {
        return std::any_of(seen.begin(), seen.end(),
                           [](const Seen& s) { return s.message == WM_SYSCOMMAND && s.wParam == SC_CLOSE; });
    }));
}

TEST_F(ManagedWindow, MovesFollowEachOtherBetweenThePlatformAndTheDisplay) {
    RECT before{};
    GetWindowRect(window_, &before);
    Point shown = XPosition();
    // The platform's rectangle and the X window's corner may differ by a frame, so the offset is
    // measured, not assumed. If the rectangle starts at 30,20 and the X window at 33,42, the
    // offsets are 3 and 22; moving the X window to 150,90 must then give a rectangle at 147,68.
    int frameLeft = shown.x - before.left;
    int frameTop = shown.y - before.top;

    // A window manager (here the test) moves it: the platform's rectangle follows.
    XMoveWindow(session_->Dpy(), xwindow_, 150, 90);
    XSync(session_->Dpy(), False);
    RECT moved{};
    EXPECT_TRUE(Pump([&] {
        GetWindowRect(window_, &moved);
        return moved.left == 150 - frameLeft && moved.top == 90 - frameTop;
    })) << moved.left << "," << moved.top;
    EXPECT_EQ(moved.right - moved.left, before.right - before.left);

    // The platform moves it: the X window follows.
    MoveWindow(window_, 10, 12, before.right - before.left, before.bottom - before.top, TRUE);
    EXPECT_TRUE(Pump([&] {
        Point now = XPosition();
        return now.x == 10 + frameLeft && now.y == 12 + frameTop;
    }));
}

TEST_F(ManagedWindow, KeysArriveAsKeyCodesAndTypedCharacters) {
    constexpr WORD kVkOemComma = 0xBC;
    // A vk of 0 accepts whatever key code arrives; the é case uses it and checks the character
    // alone.
    struct Case {
        const char* keys;
        WORD vk;
        int character;  // -1: no WM_CHAR
    };
    // Shift changes the character but not the key code, so both cases of the letter expect 'A' as
    // vk. Ctrl with a letter gives its place in the alphabet, hence 3 for C.
    const std::vector<Case> cases = {
        {"a", 'A', 'a'},           {"shift+a", 'A', 'A'},       {"3", '3', '3'},
        {"Return", VK_RETURN, 13}, {"BackSpace", VK_BACK, 8},    {"Escape", VK_ESCAPE, 27},
        {"Delete", VK_DELETE, -1}, {"F1", VK_F1, -1},            {"Left", VK_LEFT, -1},
        {"comma", kVkOemComma, ','}, {"ctrl+c", 'C', 3},         {"eacute", 0, 0xE9},
    };
    // A key of its own for é, as a French keyboard has: xdotool's borrowed keycodes are gone before a reader looks.
    Display* d = session_->Dpy();
    int low = 0;
    int high = 0;
    XDisplayKeycodes(d, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
    // Searches downwards for a keycode with no symbol at all, so no key in use is changed. Each
    // code owns perCode entries: with low 8 and perCode 7, code 255 starts at entry 247 * 7 =
    // 1729. If none is free, the mapping stays as it was.
    for (int code = high; map != nullptr && code >= low; --code) {
        KeySym* syms = map + static_cast<std::ptrdiff_t>(code - low) * perCode;
        if (std::any_of(syms, syms + perCode, [](KeySym k) { return k != NoSymbol; })) continue;
        KeySym eacute = XK_eacute;
        XChangeKeyboardMapping(d, code, 1, &eacute, 1);
        break;
    }
    if (map != nullptr) XFree(map);
    XSync(d, False);
    // Typed keys go to the window with the X input focus, so a key sent before this holds would
    // miss the window.
    ASSERT_TRUE(Pump([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(session_->Dpy(), &focus, &revert);
        return focus == xwindow_;
    })) << "the window never got the keyboard";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        seen.clear();
        session_->Xdotool({"key", c.keys});
        auto hasChar = [] {
            return std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_CHAR; });
        };
        // The search is repeated on each call because a message recorded meanwhile can make the
        // vector reallocate and leave an old iterator dangling. Comparing with c.vk also passes
        // over the key-down of Shift or Ctrl that comes first in a combination.
        auto downOf = [&] {
            return std::find_if(seen.begin(), seen.end(), [&](const Seen& s) {
                return s.message == WM_KEYDOWN && (c.vk == 0 || s.wParam == c.vk);
            });
        };
        // The result is ignored on purpose: the expectations below tell which half is missing, the
        // key code or the character.
        Pump([&] { return downOf() != seen.end() && (c.character < 0 || hasChar()); }, 3000);
        EXPECT_NE(downOf(), seen.end());
        auto typed = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.message == WM_CHAR; });
        if (c.character < 0) {
            EXPECT_EQ(typed, seen.end());
        } else {
            ASSERT_NE(typed, seen.end());
            EXPECT_EQ(typed->wParam, c.character);
        }
    }
}

TEST(ConfigurationOnX11, TheDialogIsAnOrdinaryTitledWindowThatItsCloseControlEnds) {
    if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XvfbSession session(640, 480);
    ASSERT_TRUE(session.Ok()) << "Xvfb did not start";
    std::filesystem::path profile = MakeProfile("configuration", "");
    // Declared after session, so on an early return the child is destroyed before the server it
    // draws on.
    Child run({QUORLS_BINARY, "--profile-dir", profile.string(), "/c"}, session.Environment(), profile / "stderr");
    // The wait also ends when the program exits, so a failed start is reported at once with its
    // stderr and not after the full time limit.
    ASSERT_TRUE(session.WaitFor([&] { return !session.ManagedQuorlsWindows().empty() || !run.Running(); }))
        << run.Stderr();
    ASSERT_TRUE(run.Running()) << run.Stderr();
    Display* d = session.Dpy();
    Window dialog = session.ManagedQuorlsWindows().front();
    EXPECT_FALSE(Property(d, dialog, "WM_NAME", XA_STRING).empty());
    EXPECT_TRUE(session.CoveringSaverWindows().empty());

    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = dialog;
    message.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, dialog, False, NoEventMask, &message);
    XSync(d, False);
    EXPECT_TRUE(run.WaitForExit(10000).has_value()) << "the close control did not end the dialog";
    EXPECT_EQ(run.Stderr(), "");
    std::filesystem::remove_all(profile);
}

}  // namespace
}  // namespace x11_test
