// The entry routine: run-mode selection, the saver run from start to exit,
// the second copy, failures of the platform, the saver window and its class,
// and the help hook's lifetime.
#include "platform/core/desktop_state.h"
#include "platform/core/failure_injection.h"
#include "platform/core/window_manager.h"
#include "settings/configure_dialog.h"
#include "shell/help_hook.h"
#include "tests/support/module_fixture.h"

namespace {

using platform::InputEvent;

// Adds ready-made input events and a guarded run to the module fixture. Each test calls
// StartDesktop first, because that registers the module and fills instance_. A test that loops
// over several runs resets the desktop and the module state itself at the end of each pass, since
// TearDown comes just once, after the whole loop.
class SaverMainTest : public module_test::ModuleFixture {
protected:
    static InputEvent Click(DWORD time) {
        InputEvent event;
        event.kind = InputEvent::Kind::ButtonDown;
        event.time = time;
        event.x = 50;
        event.y = 40;
        return event;
    }

    static InputEvent Key(DWORD time) {
        InputEvent event;
        event.kind = InputEvent::Kind::KeyDown;
        event.time = time;
        event.vk = 'A';
        event.character = 'a';
        return event;
    }

    // A run that is still waiting when the simulated desktop gives up throws RunEnded. Here that
    // becomes a test failure and the result -100, which no test expects, instead of an exception
    // that hides the cause.
    int16_t RunBounded(LPCSTR commandLine, HINSTANCE previous = 0) {
        try {
            return SaverMain(instance_, previous, commandLine, SW_SHOWNORMAL);
        } catch (const platform::RunEnded& ended) {
            ADD_FAILURE() << "the run did not end by itself: " << ended.status << " " << ended.message;
            return -100;
        }
    }
};

TEST(RunModeSelection, TheWholeCommandLinePicksTheMode) {
    struct Case {
        const char* line;
        RunMode mode;
    };
    // A mode letter counts only when it is the whole line, in either case, with at most one '/' or
    // '-' before it. A leading space, a second letter or a trailing argument falls back to
    // ConfigureAlone, so "/s 123" does not start the saver.
    const Case cases[] = {
        {"/s", RunMode::Saver},
        {"-S", RunMode::Saver},
        {"s", RunMode::Saver},
        {"/S", RunMode::Saver},
        {"/c", RunMode::ConfigureOwned},
        {"-c", RunMode::ConfigureOwned},
        {"C", RunMode::ConfigureOwned},
        {"", RunMode::ConfigureAlone},
        {nullptr, RunMode::ConfigureAlone},
        {"/s 123", RunMode::ConfigureAlone},
        {" /s", RunMode::ConfigureAlone},
        {"/c 42", RunMode::ConfigureAlone},
        {"/p", RunMode::ConfigureAlone},
        {"ss", RunMode::ConfigureAlone},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectRunMode(c.line), c.mode) << (c.line ? c.line : "(null)");
}

TEST_F(SaverMainTest, SaverRunsUntilInputAndExitsWithZero) {
    for (InputEvent input : {Click(1500), Key(1500)}) {
        // The input is due at 1500 on a clock that starts at 777, far inside the 60000 limit, so a
        // run that returns normally was ended by the input.
        StartDesktop(200, 160, RGB(200, 150, 100), {input}, 60000, 777);
        EXPECT_EQ(RunBounded("/s"), 0);
        EXPECT_NE(Shared.MainWindow, 0);
        // The handle stays in Shared after the window is destroyed. Non-zero together with
        // IsWindow false therefore shows that a window was created and then removed.
        EXPECT_FALSE(IsWindow(Shared.MainWindow)) << "the saver window is gone";
        EXPECT_NE(Random.State, 777u) << "the colony ticked";
        EXPECT_EQ(Shared.HelpMessage, RegisterWindowMessage("screen saver.quorls"));
        platform::ResetDesktop();
        // Without this reset the second pass would find the first pass's window handle and
        // generator state.
        module_test::ResetModuleState();
    }
}

TEST_F(SaverMainTest, ColonyEatsTheScreenWhileTheSaverRuns) {
    StartDesktop(200, 160, RGB(200, 150, 100), {}, 3000);
    // With no input scheduled, the 3000 limit is what stops the run, so RunEnded is expected here.
    // RunBounded would report it as a failure.
    EXPECT_THROW(SaverMain(instance_, 0, "/s", SW_SHOWNORMAL), platform::RunEnded);
    platform::Surface screen;
    platform::ComposeScreen(screen);
    int eaten = 0;
    // The starting picture has no pixel of value 0, so each one counted was blackened during the
    // run. The top six rows are left out of the count, and (0, 0) is checked separately for
    // RoomLeftColor.
    for (int y = 6; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) eaten += screen.Get(x, y) == 0;
    }
    EXPECT_GT(eaten, 0);
    EXPECT_EQ(screen.Get(0, 0), RoomLeftColor);
}

TEST_F(SaverMainTest, SecondCopyExitsAtOnce) {
    StartDesktop(200, 160, RGB(200, 150, 100));
    // A non-zero previous instance marks this as the second copy. MainWindow still being 0 shows
    // that it left before recording a window.
    EXPECT_EQ(RunBounded("/s", 1), 0);
    EXPECT_EQ(Shared.MainWindow, 0);
}

TEST_F(SaverMainTest, SaverFailuresExitWithZero) {
    for (platform::Operation failing : {platform::Operation::RegisterClass, platform::Operation::CreateWindow}) {
        StartDesktop(200, 160, RGB(200, 150, 100));
        // Armed after StartDesktop, so that nothing in the setup can use up the failure meant for
        // the saver's own call.
        platform::FailNext(failing);
        EXPECT_EQ(RunBounded("/s"), 0);
        EXPECT_FALSE(IsWindow(Shared.MainWindow));
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(SaverMainTest, ConfigurationReturnsOneAndClearsTheSaverWindow) {
    // The lines cover both configuration modes: "/c" is ConfigureOwned, while "" and "/s 123" are
    // ConfigureAlone.
    for (const char* line : {"", "/c", "/s 123"}) {
        StartDesktop(200, 160, RGB(200, 150, 100));
        // A reset leaves MainWindow at 0, so a made-up handle is planted to make the clearing
        // visible.
        Shared.MainWindow = 0x1234;
        // The failing dialog keeps the run from waiting for input, and the exit value must be 1
        // even so.
        platform::FailNext(platform::Operation::DialogBox);
        EXPECT_EQ(RunBounded(line), 1) << line;
        EXPECT_EQ(Shared.MainWindow, 0) << line;
        platform::ResetDesktop();
        module_test::ResetModuleState();
    }
}

TEST_F(SaverMainTest, ConfigurationWithoutAProcedureInstanceReturnsZero) {
    StartDesktop(200, 160, RGB(200, 150, 100));
    Shared.MainWindow = 0x1234;
    platform::FailNext(platform::Operation::MakeProcInstance);
    EXPECT_EQ(RunConfigureDialog(instance_, FALSE), 0);
    // The planted handle survives, so MainWindow may be cleared only after the procedure instance
    // has been obtained.
    EXPECT_EQ(Shared.MainWindow, 0x1234) << "no dialog was prepared";
}

TEST_F(SaverMainTest, HelpHookIsInstalledForTheRunAndRemovedAtExit) {
    StartDesktop(200, 160, RGB(200, 150, 100));
    platform::FailNext(platform::Operation::DialogBox);
    RunBounded("");
    const auto& hooks = platform::State().hooks;
    // The platform keeps the record of a hook after its removal, so one entry with installed false
    // proves both the installation and the removal.
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].procedure, &HELPMESSAGEFILTERHOOKFUNCTION);
    EXPECT_FALSE(hooks[0].installed);
    EXPECT_EQ(platform::State().topHook, 0u);
    EXPECT_NE(Shared.HelpMessage, 0);
}

TEST_F(SaverMainTest, WithoutTheHelpMessageNoHookIsInstalled) {
    StartDesktop(200, 160, RGB(200, 150, 100));
    platform::FailNext(platform::Operation::RegisterWindowMessage);
    platform::FailNext(platform::Operation::DialogBox);
    // Losing the help message is not fatal: the configuration still runs to its usual result of 1,
    // only without the hook.
    EXPECT_EQ(RunBounded("c"), 1);
    EXPECT_EQ(Shared.HelpMessage, 0);
    EXPECT_TRUE(platform::State().hooks.empty());
}

TEST_F(SaverMainTest, SaverWindowAndClassAreAsTheDesktopExpects) {
    StartDesktop(200, 160, RGB(200, 150, 100));
    // Called directly rather than through SaverMain, so the window still exists when its
    // properties are read.
    ASSERT_TRUE(CreateSaverWindow(instance_, 0));
    HWND saver = Shared.MainWindow;
    // Only the four masked bits are compared: popup and visible must be set, child and caption
    // clear. Other style bits may change without failing the test.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(saver, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE | WS_CHILD | WS_CAPTION),
              WS_POPUP | WS_VISIBLE);
    EXPECT_NE(static_cast<DWORD>(GetWindowLong(saver, GWL_EXSTYLE)) & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(GetWindowWord(saver, GWW_HINSTANCE), instance_);
    EXPECT_EQ(GetWindowWord(saver, GWW_HWNDPARENT), 0);
    RECT rect;
    GetWindowRect(saver, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 200);
    EXPECT_EQ(rect.bottom, 160);
    // Starts as "x", so an empty result shows that GetWindowText really wrote the title.
    char title[8] = "x";
    GetWindowText(saver, title, sizeof title);
    EXPECT_STREQ(title, "");

    const platform::Window* window = platform::FindWindow(saver);
    ASSERT_NE(window, nullptr);
    const platform::WindowClass& saverClass = *window->windowClass;
    EXPECT_EQ(saverClass.name, "WindowsScreenSaverClass");
    EXPECT_EQ(saverClass.style, 0x080B);
    EXPECT_EQ(saverClass.procedure, &SCREENSAVERPROC);
    EXPECT_EQ(saverClass.icon, LoadIcon(instance_, MAKEINTRESOURCE(100)));
    // If the icon failed to load, both sides of the comparison above would be 0 and still match.
    EXPECT_NE(saverClass.icon, 0);
    EXPECT_EQ(saverClass.cursor, 0);
    EXPECT_EQ(saverClass.background, GetStockObject(BLACK_BRUSH));
}

TEST_F(SaverMainTest, ModuleIdentityAndExports) {
    const platform::ModuleDefinition& module = platform::HostedModule();
    EXPECT_STREQ(module.name, "QUORLS");
    EXPECT_STREQ(module.description, "SCRNSAVE : Hungry quorls");
    EXPECT_EQ(module.entry, &SaverMain);
    // The lookups by GetProcAddress below need the instance that registration gives; the checks
    // above read the definition alone.
    StartDesktop(20, 20, 0);
    struct Case {
        WORD ordinal;
        const char* name;
        FARPROC procedure;
    };
    const Case cases[] = {
        {1, "SCREENSAVERPROC", reinterpret_cast<FARPROC>(&SCREENSAVERPROC)},
        {2, "SCREENSAVERCONFIGUREDIALOG", reinterpret_cast<FARPROC>(&SCREENSAVERCONFIGUREDIALOG)},
        {3, "DLGCHANGEPASSWORD", reinterpret_cast<FARPROC>(&DLGCHANGEPASSWORD)},
        {4, "DLGGETPASSWORD", reinterpret_cast<FARPROC>(&DLGGETPASSWORD)},
        {5, "DLGINVALIDPASSWORD", reinterpret_cast<FARPROC>(&DLGINVALIDPASSWORD)},
        {6, "HELPMESSAGEFILTERHOOKFUNCTION", reinterpret_cast<FARPROC>(&HELPMESSAGEFILTERHOOKFUNCTION)},
        {7, "ABOUTDLGPROC", reinterpret_cast<FARPROC>(&ABOUTDLGPROC)},
    };
    // Comparing the count makes an export missing from this table fail the test too.
    ASSERT_EQ(module.exportCount, std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(GetProcAddress(instance_, c.name), c.procedure) << c.name;
        // Name and ordinal must lead to the same procedure, so renumbering an export breaks this
        // even if its name still resolves.
        EXPECT_EQ(GetProcAddress(instance_, MAKEINTRESOURCE(c.ordinal)), c.procedure) << c.ordinal;
    }
    EXPECT_EQ(GetProcAddress(instance_, "DefaultSaverProc"), nullptr);
}

}  // namespace
