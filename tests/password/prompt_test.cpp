// The password prompt and the invalid-password notice, driven by scripted
// input over a saver window: the verdicts, the notice flow and the next
// prompt, placement, the 20-character entry, the greyed Close item, the
// system commands and activation answers, captions and icons, masking, a
// creature that walks under the prompt, and no copy of the password left behind.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "password/encoding.h"
#include "password/prompt.h"
#include "platform/core/resources.h"
#include "tests/support/dialog_driver.h"

namespace {

// Opens the real password prompt over a saver window and plays timed input into it, with callbacks
// that inspect the prompt and its notice while they are up. Verify blocks until the prompt ends,
// so scripts and callbacks are queued before it. A wrong entry adds a second modal step: the
// notice must be answered before the prompt can end with 0. Later tests look past the verdict at
// what the prompt leaves on the screen and in the stack.
constexpr WORD PromptTemplate = 2001;
constexpr int16_t PasswordEdit = 107;
// IsNotice compares this text exactly, line breaks included, so a change to the notice's wording
// has to be made here too.
constexpr const char* NoticeText = "Incorrect password;\n\nCheck your screen saver password and try again.";

class PromptTest : public module_test::DialogDriver {
protected:
    void SetUp() override {
        DialogDriver::SetUp();
        StartSaverScreen(640, 480);
    }

    void StartSaverScreen(int width, int height) {
        StartDesktop(width, height, RGB(40, 80, 120));
        // Recreated on every start, so saver_ and Shared.MainWindow always name the window of the
        // current desktop.
        saver_ = CreateCanvas(static_cast<int16_t>(width), static_cast<int16_t>(height), DefaultSaverProc);
        ASSERT_NE(saver_, 0);
        Shared.MainWindow = saver_;
        // Protection is on by default for these tests; the one that needs it off overrides this
        // setting.
        WriteSetting("PWProtected", "1");
    }

    // A fresh desktop and profile for the next case of a table.
    void Restart() {
        TearDown();
        SetUp();
    }

    static std::string Encoded(const std::string& text) {
        char buffer[21] = {};
        std::strncpy(buffer, text.c_str(), 20);
        EncodePassword(buffer);
        std::string encoded = buffer;
        // Wipes the helper's own copy of the encoded text, which would otherwise stay in the stack
        // that the last test searches.
        ClearSecret(buffer, sizeof buffer);
        return encoded;
    }

    void StorePassword(const std::string& plain) {
        ASSERT_TRUE(WritePrivateProfileString("ScreenSaver", "Password", Encoded(plain).c_str(), "control.ini"));
    }

    // As the close attempt does: while it runs, the saver lets its activation go.
    BOOL Verify() {
        InputWatch.CloseCheckActive = TRUE;
        // If the run ends with the prompt still open, RunEnded is caught and this value is what
        // the caller gets. The flag is then still reset below, so a stuck prompt does not leave
        // the close check active.
        BOOL verdict = module_test::kStuck;
        try {
            verdict = VerifyPasswordBeforeClose(saver_);
        } catch (const platform::RunEnded&) {
        }
        InputWatch.CloseCheckActive = FALSE;
        return verdict;
    }

    // The prompt and the notice may be up together, so they are told apart by content: the prompt
    // has the entry field, the notice has the text and no such field.
    static bool IsPrompt(HWND window) { return GetDlgItem(window, PasswordEdit) != 0; }
    static bool IsNotice(HWND window) {
        std::vector<std::string> texts = StaticTexts(window);
        return !IsPrompt(window) && std::find(texts.begin(), texts.end(), NoticeText) != texts.end();
    }
    static HWND ShownPrompt() {
        for (HWND window : Shown()) {
            if (IsPrompt(window)) return window;
        }
        return 0;
    }

    // The screen as it would be shown now.
    static platform::Surface Screen() {
        platform::Surface screen;
        platform::ComposeScreen(screen);
        return screen;
    }

    // Set by StartSaverScreen. A copy taken before Restart names a window of the old desktop.
    HWND saver_ = 0;
};

TEST_F(PromptTest, TheTypedPasswordDecidesWhetherTheSaverMayClose) {
    struct Case {
        const char* label;
        const char* stored;  // null: no password stored
        const char* typed;   // "" types nothing
        bool cancel;
        BOOL verdict;
    };
    const Case cases[] = {
        {"the stored password", "Quorl", "Quorl", false, 1},
        {"set in mixed case, typed in other case", "Quorl", "qUORL", false, 1},
        {"set in lower case, typed in upper case", "quorl", "QUORL", false, 1},
        {"a wrong letter", "Quorl", "Quarl", false, 0},
        {"a prefix", "Quorl", "Quor", false, 0},
        {"one character more", "Quorl", "Quorls", false, 0},
        {"an empty entry", "Quorl", "", false, 0},
        {"nothing stored, an empty entry", nullptr, "", false, 1},
        {"nothing stored, any text", nullptr, "a", false, 0},
        {"the right password, then Cancel", "Quorl", "Quorl", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        if (c.stored != nullptr) StorePassword(c.stored);
        // A notice is due for a refused entry but not for Cancel, although both give 0. The last
        // row types the right password and still gets 0, since Escape gives up the entry.
        bool wrong = !c.cancel && c.verdict == 0;
        std::string script = std::string(*c.typed ? "10 type " + std::string(c.typed) + "\n" : "");
        script += c.cancel ? "20 key Escape\n" : "20 key Return\n";
        // The notice is modal, so without this key the prompt beneath it could not finish and
        // Verify would not return normally.
        if (wrong) script += "40 key Return\n";  // answers the notice
        Script(script);
        bool noticeShown = false;
        HWND prompt = 0;
        // Taken before the first key at 10. It stays 0 if no prompt appears, which the check after
        // Verify reports even when the verdict happens to be right.
        At(5, [&] { prompt = ShownPrompt(); });
        if (wrong) {
            // Lies between the Return at 20 that brings up the notice and the one at 40 that
            // answers it.
            At(30, [&] {
                HWND top = Topmost();
                noticeShown = IsNotice(top);
                EXPECT_EQ(GetParent(top), prompt) << "the notice is owned by the prompt";
                EXPECT_TRUE(IsWindow(prompt)) << "the prompt waits under the notice";
            });
        }
        EXPECT_EQ(Verify(), c.verdict);
        EXPECT_NE(prompt, 0);
        EXPECT_EQ(noticeShown, wrong);
        // Comparing the whole list also catches a stray window of another kind, not just a
        // leftover prompt.
        EXPECT_EQ(Shown(), std::vector<HWND>{saver_}) << "prompt and notice are gone";
        EXPECT_FALSE(Prompt.NoticeUp);
    }
}

TEST_F(PromptTest, ProtectionIsReadAtEveryAttempt) {
    WriteSetting("PWProtected", "0");
    // No input is queued, so a prompt opened by mistake would have nothing to close it.
    EXPECT_EQ(Verify(), 1);
    EXPECT_TRUE(Shown() == std::vector<HWND>{saver_}) << "no prompt without protection";
    WriteSetting("PWProtected", "1");
    // The setting was switched on after the first attempt, and the next attempt must already show
    // a prompt. Escape then gives 0.
    Script("10 key Escape\n");
    EXPECT_EQ(Verify(), 0);
}

// Runs the saver's message loop instead of calling Verify, so both prompts have to come from the
// saver window reacting to a key. This covers the way from a refused attempt back to a waiting
// saver and on to a new attempt.
TEST_F(PromptTest, AWrongPasswordEndsThePromptAndTheNextInputOpensANewOne) {
    StorePassword("Quorl");
    Script(
        "10 key a\n"          // the saver's close attempt opens the prompt
        "20 type nope\n"
        "30 key Return\n"     // the notice
        "40 key Return\n"     // answered: the prompt ends with 0
        "60 key b\n"          // a new attempt, a new prompt
        "70 type quorl\n"
        "80 key Return\n");
    HWND first = 0;
    HWND second = 0;
    At(25, [&] { first = ShownPrompt(); });
    At(35, [&] { EXPECT_TRUE(IsNotice(Topmost())); });
    At(50, [&] {
        EXPECT_EQ(ShownPrompt(), 0) << "the prompt closed after the notice";
        // Both must be restored before the key at 60: the attempt has to be marked as over, and
        // the focus has to be on the saver for that key to reach it.
        EXPECT_FALSE(InputWatch.CloseCheckActive);
        EXPECT_EQ(GetFocus(), saver_);
    });
    At(65, [&] { second = ShownPrompt(); });
    MSG message;
    try {
        // GetMessage returns 0 on the quit message, which is the normal way out once the right
        // password has closed the saver.
        while (GetMessage(&message, 0, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    } catch (const platform::RunEnded& ended) {
        ADD_FAILURE() << "the saver did not close: " << ended.message;
    }
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    // Different handles show that the second prompt is a new window and not the first one shown
    // again.
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(saver_)) << "the right password closed the saver";
}

TEST_F(PromptTest, TheEntryTakesTwentyCharacters) {
    StorePassword("ABCDEFGHIJKLMNOPQRST");
    // All 26 letters are typed but the field stops at "t", the 20th. What is left equals the
    // stored text apart from case, so the verdict is 1; a longer entry would have been refused.
    Script("10 type abcdefghijklmnopqrstuvwxyz\n30 key Return\n");
    At(20, [&] { EXPECT_EQ(ItemText(ShownPrompt(), PasswordEdit), "abcdefghijklmnopqrst"); });
    EXPECT_EQ(Verify(), 1);
}

TEST_F(PromptTest, ThePromptIsCentredOnTheScreenKeepingItsSize) {
    // Odd sizes, so that halving truncates towards zero on both sides of the sum.
    struct Case {
        int width, height;
    };
    for (Case c : {Case{640, 480}, Case{801, 603}, Case{1025, 769}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Restart();
        // Restart has already set up a 640x480 desktop, which must be dropped before one of the
        // row's size can be started.
        platform::ResetDesktop();
        StartSaverScreen(c.width, c.height);
        const platform::DialogTemplate* dialogTemplate =
            platform::FindDialogTemplate(instance_, MAKEINTRESOURCE(PromptTemplate));
        ASSERT_NE(dialogTemplate, nullptr);
        // Made with the notice's procedure, so the prompt's own placing code does not run and the
        // size measured is the template's. It is destroyed before Verify, or ShownPrompt could
        // find it instead of the real prompt.
        HWND unplaced = platform::CreateDialogFromTemplate(instance_, *dialogTemplate, saver_, DLGINVALIDPASSWORD);
        RECT made = ScreenRect(unplaced);
        DestroyWindow(unplaced);
        int width = made.right - made.left;
        int height = made.bottom - made.top;

        Script("10 key Escape\n");
        RECT placed{};
        At(5, [&] { placed = ScreenRect(ShownPrompt()); });
        EXPECT_EQ(Verify(), 0);
        // C++ division drops the fraction towards zero. On an 801-wide screen a 201-wide prompt
        // gives 400 + (-201 / 2) = 400 - 100 = 300; rounding down would give 299.
        int halfWidth = -width / 2;  // (left - right) / 2, truncated towards zero
        int halfHeight = -height / 2;
        EXPECT_EQ(placed.left, c.width / 2 + halfWidth);
        EXPECT_EQ(placed.top, c.height / 2 + halfHeight);
        EXPECT_EQ(placed.right - placed.left, width);
        EXPECT_EQ(placed.bottom - placed.top, height);
    }
}

TEST_F(PromptTest, ThePromptCannotBeClosedThroughItsSystemMenu) {
    StorePassword("Quorl");
    Script("10 key alt+F4\n30 key Escape\n");
    At(5, [&] {
        HWND prompt = ShownPrompt();
        EXPECT_TRUE(platform::SystemCloseGreyed(prompt));
        // Sending the command straight to the window goes round the greyed menu item, so the
        // prompt itself has to turn it down. Alt+F4 at 10 tries the keyboard way.
        SendMessage(prompt, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    At(20, [&] {
        EXPECT_NE(ShownPrompt(), 0) << "neither Alt+F4 nor SC_CLOSE closed the prompt";
    });
    EXPECT_EQ(Verify(), 0);
}

TEST_F(PromptTest, TheNoticeOverThePromptTakesOverSwitchingAndActivation) {
    StorePassword("Quorl");
    Script("10 type wrong\n20 key Return\n40 key alt+F4\n");  // Close of the notice is left to the platform
    // A nonzero answer means the dialog procedure took the message itself; zero leaves it to the
    // platform's default handling.
    struct Answer {
        UINT message;
        WPARAM wParam;
        bool nonZero;
    };
    const Answer promptAlone[] = {
        {WM_SYSCOMMAND, SC_NEXTWINDOW, true}, {WM_SYSCOMMAND, SC_PREVWINDOW, true}, {WM_SYSCOMMAND, SC_CLOSE, true},
        {WM_SYSCOMMAND, SC_TASKLIST, true},   {WM_SYSCOMMAND, SC_HOTKEY, true},     {WM_SYSCOMMAND, SC_MOVE, false},
        {WM_NCACTIVATE, 0, true},             {WM_ACTIVATE, 0, true},               {WM_ACTIVATEAPP, 0, true},
        {WM_NCACTIVATE, 1, false},
    };
    // Once the notice is up the prompt stops answering for window switching and loss of
    // activation, but it still holds back closing and the task list.
    const Answer promptUnderNotice[] = {
        {WM_SYSCOMMAND, SC_NEXTWINDOW, false}, {WM_SYSCOMMAND, SC_PREVWINDOW, false},
        {WM_SYSCOMMAND, SC_CLOSE, true},       {WM_SYSCOMMAND, SC_TASKLIST, true},
        {WM_NCACTIVATE, 0, false},             {WM_ACTIVATE, 0, false},
    };
    const Answer notice[] = {
        {WM_SYSCOMMAND, SC_NEXTWINDOW, true}, {WM_SYSCOMMAND, SC_PREVWINDOW, true}, {WM_SYSCOMMAND, SC_TASKLIST, true},
        {WM_SYSCOMMAND, SC_HOTKEY, true},     {WM_SYSCOMMAND, SC_CLOSE, false},     {WM_SYSCOMMAND, SC_MOVE, false},
        {WM_NCACTIVATE, 0, true},             {WM_NCACTIVATE, 1, false},
    };
    // Calls the procedure directly rather than through SendMessage, so the answer seen is the
    // procedure's own, before default handling can change it.
    auto expectAnswers = [](DLGPROC procedure, HWND dialog, const auto& answers, const char* who) {
        for (const Answer& a : answers) {
            BOOL answer = procedure(dialog, a.message, a.wParam, 0);
            EXPECT_EQ(answer != 0, a.nonZero) << who << ": message " << std::hex << a.message << " " << a.wParam;
        }
    };
    HWND prompt = 0;
    At(5, [&] {
        prompt = ShownPrompt();
        EXPECT_EQ(Text(prompt), "") << "an empty caption";
        EXPECT_EQ(IconOf(prompt), SystemIcon(IDI_EXCLAMATION));
        // The table asks just for a nonzero answer; this pins the exact value, the dialog's own
        // handle. Both sides are cast to BOOL so that they are compared at the same width.
        EXPECT_EQ(BOOL(DLGGETPASSWORD(prompt, WM_SYSCOMMAND, SC_NEXTWINDOW, 0)), BOOL(prompt));
        expectAnswers(DLGGETPASSWORD, prompt, promptAlone, "prompt alone");
    });
    At(30, [&] {
        HWND top = Topmost();
        ASSERT_TRUE(IsNotice(top));
        // The two flags trade places: while the notice is open NoticeUp is set and NoticeDismissed
        // is not, and after Verify it is the other way round.
        EXPECT_TRUE(Prompt.NoticeUp);
        EXPECT_FALSE(Prompt.NoticeDismissed);
        EXPECT_EQ(Text(top), "") << "an empty caption";
        EXPECT_EQ(IconOf(top), SystemIcon(IDI_HAND));
        EXPECT_EQ(GetActiveWindow(), top);
        EXPECT_EQ(BOOL(DLGINVALIDPASSWORD(top, WM_SYSCOMMAND, SC_NEXTWINDOW, 0)), BOOL(top));
        expectAnswers(DLGGETPASSWORD, prompt, promptUnderNotice, "prompt under the notice");
        expectAnswers(DLGINVALIDPASSWORD, top, notice, "notice");
    });
    EXPECT_EQ(Verify(), 0) << "Alt+F4 answered the notice and the prompt ended";
    EXPECT_TRUE(Prompt.NoticeDismissed);
    EXPECT_FALSE(Prompt.NoticeUp);
    EXPECT_EQ(Shown(), std::vector<HWND>{saver_});
}

TEST_F(PromptTest, TheEntryShowsOnlyHowManyCharactersWereTyped) {
    // Each picture comes from a fresh desktop with the same stored password, so the typed text is
    // the one thing that differs. The picture is taken at 40, after the typing and before Escape
    // at 50 removes the prompt.
    auto pictureWith = [&](const char* typed) {
        Restart();
        StorePassword("Quorl");
        if (*typed) Script(std::string("10 type ") + typed + "\n");
        Script("50 key Escape\n");
        platform::Surface picture;
        At(40, [&] { picture = Screen(); });
        EXPECT_EQ(Verify(), 0);
        return picture;
    };
    platform::Surface secret = pictureWith("secret");
    platform::Surface nothing = pictureWith("");
    platform::Surface other = pictureWith("qwerty");
    // Without this check the next one would also pass for a field that shows nothing at all.
    EXPECT_NE(secret.Pixels(), nothing.Pixels()) << "typing shows in the field";
    EXPECT_EQ(secret.Pixels(), other.Pixels()) << "two six-character texts look the same";
}

TEST_F(PromptTest, ACreatureThatWalksUnderThePromptDiesAndPaintsNothingThere) {
    Settings = {1, 1, 1, 100, 50, 10000, 1, 1, 0};
    RECT prompt{};
    // One creature two pixels left of the prompt, steered two pixels right by its draw: under the prompt.
    auto stepIntoThePrompt = [&] {
        // Rebuilds the colony from nothing, so the second call starts from the same position as
        // the first and not from where that one ended.
        Colony = {};
        Colony.SteeredCount = 1;
        Colony.Table[0] = {static_cast<int16_t>(prompt.left - 1), static_cast<int16_t>((prompt.top + prompt.bottom) / 2),
                           2, 1, 1000, 0};
        Colony.ColonySize = 1;
        // Forces the next random number, so the creature takes the same step in both calls. It has
        // to come directly before AdvanceColony, which uses it up.
        module_test::ForceNextRandom(module_test::DrawFor(2, 1, 0, 0));
        AdvanceColony(saver_);
    };
    Script("20 key Escape\n");
    At(5, [&] {
        prompt = ScreenRect(ShownPrompt());
        platform::Surface before = Screen();
        stepIntoThePrompt();
        EXPECT_EQ(Colony.ColonySize, 0) << "it read no pixel there and died";
        platform::Surface after = Screen();
        // Right and bottom lie just outside a RECT, hence the strict comparisons. Every pixel of
        // the prompt is compared, not just the one stepped on.
        for (int y = prompt.top; y < prompt.bottom; ++y) {
            for (int x = prompt.left; x < prompt.right; ++x) ASSERT_EQ(after.Get(x, y), before.Get(x, y)) << x << "," << y;
        }
    });
    EXPECT_EQ(Verify(), 0);
    // The control run: same rectangle, same step, but no prompt. Survival here shows that the
    // prompt caused the death, not the position or the forced number.
    stepIntoThePrompt();
    EXPECT_EQ(Colony.ColonySize, 1) << "with the prompt gone the same step is a meal";
}

// Looks for a text in the stack below the caller, where the prompt's frames were.
__attribute__((noinline, no_sanitize_address)) bool StackBelowHolds(const std::string& needle) {
    constexpr std::size_t kDepth = 64 * 1024;
    // The stack grows downwards, so frames of calls that have returned lie below this function's
    // frame. It must not be inlined, or the address would be the caller's. The volatile reads keep
    // the compiler from dropping accesses to memory it regards as dead.
    const volatile char* top = static_cast<const volatile char*>(__builtin_frame_address(0));
    const volatile char* bottom = top - kDepth;
    // Tries every starting byte, as a leftover copy may sit at any alignment, and stops where the
    // text would no longer fit below top.
    for (const volatile char* p = bottom; p + needle.size() <= top; ++p) {
        std::size_t i = 0;
        while (i < needle.size() && p[i] == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

TEST_F(PromptTest, NoCopyOfThePasswordStaysInTheStackThePromptRanIn) {
    // Every form is made before the prompt runs, and the profile written without the platform,
    // so the only copies below are ones the prompt's path left.
    const std::string typed = "Zq7wX3vKp9";
    // The test's own three strings live in its frame, above the part searched, so they are not
    // mistaken for leftovers.
    std::string upper = typed;
    AnsiUpper(upper.data());
    const std::string encoded = Encoded(typed);
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the prompt reads it. Binary mode keeps the line ends as written.
    std::ofstream(profileDir_ + "/control.ini", std::ios::binary)
        << "[Screen Saver.Quorls]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" << encoded << "\r\n";
    Script("10 type Zq7wX3vKp9\n20 key Return\n");
    // Verdict 1 shows that the entry was really read, encoded and matched. A prompt that failed to
    // open would leave no copies either and make the searches below meaningless.
    ASSERT_EQ(Verify(), 1);
    // Searched directly after the prompt, because each further call reuses that part of the stack
    // and could overwrite a copy.
    EXPECT_FALSE(StackBelowHolds(typed)) << "the typed text";
    EXPECT_FALSE(StackBelowHolds(upper)) << "the upper-cased text";
    EXPECT_FALSE(StackBelowHolds(encoded)) << "the encoded text";
}

}  // namespace
