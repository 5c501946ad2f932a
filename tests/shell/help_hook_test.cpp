// The dialog help key hook: F1 in a dialog posts the help message to the
// dialog's top-level window; everything else goes on down the chain. In the
// module's dialogs that do not answer the message, F1 changes nothing.
#include "password/prompt.h"
#include "platform/core/hooks.h"
#include "settings/configure_dialog.h"
#include "shell/help_hook.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/module_fixture.h"

namespace platform {
// Declared here so that the last test can check that F1 opened no help window. The namespace and
// parameter list must match the definition, or the test does not link.
HWND HelpWindow();
}

namespace {

// A hook installed below ours that records what reaches it.
struct LowerHookRecord {
    int calls;
    int16_t lastCode;
    UINT lastMessage;
};
// Global because a hook is a plain function with no context argument through which a fixture could
// be reached. It outlives each test, so SetUp clears it.
LowerHookRecord Lower;

LRESULT LowerHook(int16_t code, WPARAM, MSG* message) {
    ++Lower.calls;
    Lower.lastCode = code;
    Lower.lastMessage = message != nullptr ? message->message : 0;
    // A value the help hook does not produce itself in these tests, where its own answers are 0
    // and 1. Seeing 77 therefore proves that the lower hook's result was handed back.
    return 77;
}

class HelpHookTest : public module_test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        Lower = {};
        StartDesktop(100, 100, 0);
        // Three nested windows, so that F1 can start at different depths while the post must still
        // arrive at dialog_, the outermost.
        dialog_ = CreateCanvas(80, 60);
        child_ = CreateWindowEx(0, "ModuleTestCanvas", "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 10, dialog_, 0, instance_,
                                nullptr);
        grandchild_ = CreateWindowEx(0, "ModuleTestCanvas", "", WS_CHILD | WS_VISIBLE, 1, 1, 5, 5, child_, 0,
                                     instance_, nullptr);
        ASSERT_NE(grandchild_, 0);
        Shared.HelpMessage = RegisterWindowMessage("Screen Saver.Quorls");
        // The order matters: the hook installed last is called first, and SetWindowsHook returns
        // the one it displaced. PreviousHook thus names LowerHook, to which the help hook passes
        // what it does not handle.
        SetWindowsHook(WH_MSGFILTER, LowerHook);
        Shared.PreviousHook = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
    }

    LRESULT Filter(int16_t code, HWND window, UINT message, WPARAM wParam) {
        MSG msg = {window, message, wParam, 0, 0, {0, 0}};
        // Calls the hook function directly instead of through the installed chain, so the result
        // is the function's own answer.
        return HELPMESSAGEFILTERHOOKFUNCTION(code, 0, &msg);
    }

    HWND dialog_ = 0, child_ = 0, grandchild_ = 0;
};

TEST_F(HelpHookTest, F1PostsHelpToTheTopLevelWindow) {
    for (HWND window : {grandchild_, child_, dialog_}) {
        EXPECT_EQ(Filter(MSGF_DIALOGBOX, window, WM_KEYDOWN, VK_F1), 1);
        // Draining empties the queue, so each round counts only the post caused by its own key
        // press.
        std::vector<MSG> posted = DrainPosted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].hwnd, dialog_);
        EXPECT_EQ(posted[0].message, Shared.HelpMessage);
        EXPECT_EQ(posted[0].wParam, 0);
        EXPECT_EQ(posted[0].lParam, 0);
    }
    // Lower is not cleared inside the loop, so this zero covers all three presses.
    EXPECT_EQ(Lower.calls, 0) << "F1 is consumed";
}

TEST_F(HelpHookTest, F1WithoutAWindowIsConsumedSilently) {
    // With no window there is nothing to post to, but the key still counts as handled: the result
    // is 1 and the lower hook is not called.
    EXPECT_EQ(Filter(MSGF_DIALOGBOX, 0, WM_KEYDOWN, VK_F1), 1);
    EXPECT_TRUE(DrainPosted().empty());
    EXPECT_EQ(Lower.calls, 0);
}

TEST_F(HelpHookTest, OtherMessagesAndCodesFollowTheChainRules) {
    struct Case {
        int16_t code;
        UINT message;
        WPARAM wParam;
        LRESULT result;
        bool passedOn;
    };
    // A negative code is passed on even for F1, as the hook protocol demands. A message box code
    // is answered with 0 and not passed on, whatever the key. In a dialog only the press of F1 is
    // kept back: its release, other keys and characters go down the chain.
    const Case cases[] = {
        {MSGF_DIALOGBOX, WM_KEYDOWN, VK_F4, 77, true},
        {MSGF_DIALOGBOX, WM_KEYUP, VK_F1, 77, true},
        {MSGF_DIALOGBOX, WM_CHAR, 'a', 77, true},
        {-1, WM_KEYDOWN, VK_F1, 77, true},
        {MSGF_MESSAGEBOX, WM_KEYDOWN, VK_F1, 0, false},
        {MSGF_MESSAGEBOX, WM_KEYDOWN, 'A', 0, false},
    };
    for (const Case& c : cases) {
        Lower = {};
        EXPECT_EQ(Filter(c.code, child_, c.message, c.wParam), c.result) << c.code << " " << c.message;
        EXPECT_EQ(Lower.calls, c.passedOn ? 1 : 0) << c.code << " " << c.message;
        if (c.passedOn) {
            // Checked only when the message was passed on; otherwise the record still holds the
            // zeros from the reset.
            EXPECT_EQ(Lower.lastCode, c.code);
        }
        EXPECT_TRUE(DrainPosted().empty());
    }
}

TEST_F(HelpHookTest, ThePlatformRoutesDialogMessagesThroughTheHook) {
    MSG msg = {child_, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
    // Here the message enters through the platform's own filter call, which shows that the hook is
    // really installed and that its 1 comes back as true.
    EXPECT_TRUE(platform::CallMessageFilter(&msg, MSGF_DIALOGBOX));
    EXPECT_TRUE(Contains(DrainPosted(), dialog_, Shared.HelpMessage));
}

class HelpKeyInDialogsTest : public module_test::DialogDriver {
protected:
    void SetUp() override {
        DialogDriver::SetUp();
        StartDesktop(800, 600, RGB(0, 128, 128));
        // As SaverMain installs it.
        Shared.HelpMessage = RegisterWindowMessage(Texts.SectionName);
        Shared.PreviousHook = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
    }
    // Runs the fixture's cycle in the middle of a test, so each dialog starts from fresh state.
    // The calls stay balanced, because the framework's final TearDown matches the last SetUp made
    // here.
    void Restart() {
        TearDown();
        SetUp();
    }
    static platform::Surface Screen() {
        platform::Surface screen;
        platform::ComposeScreen(screen);
        return screen;
    }
};

TEST_F(HelpKeyInDialogsTest, F1InTheConfigurationDialogOrThePromptChangesNothing) {
    struct Case {
        const char* label;
        WORD templateId;
        DLGPROC procedure;
    };
    const Case cases[] = {
        {"configuration", 2003, SCREENSAVERCONFIGUREDIALOG},
        {"password prompt", 2001, DLGGETPASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        // Declared outside the callbacks because the first one fills them and the second one
        // compares against them, both while Open is running.
        platform::Surface before;
        std::vector<HWND> shownBefore;
        // The snapshot is taken before the key is scripted, so it shows the dialog untouched. Both
        // callbacks must be registered before Open, which returns only after the dialog has ended.
        At(5, [&] {
            before = Screen();
            shownBefore = Shown();
            Script("0 key F1\n");
        });
        At(30, [&] {
            EXPECT_EQ(Shown(), shownBefore);
            EXPECT_EQ(platform::HelpWindow(), 0);
            // Comparing the whole screen also catches changes that leave the window list alone,
            // such as a repaint or a moved focus mark.
            EXPECT_EQ(Screen().Pixels(), before.Pixels());
            // Escape ends the dialog, which lets Open return the 0 expected below.
            Script("0 key Escape\n");
        });
        EXPECT_EQ(Open(c.templateId, c.procedure), 0);
    }
}

}  // namespace
