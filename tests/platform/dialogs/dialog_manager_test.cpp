// The dialog manager through test dialog procedures and scripted input:
// templates, placement, the start-up protocol, the dialog keyboard, the filter
// hook, the modal loop's traffic, nested dialogs, system commands,
// activation and stacking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs/dialog_manager.h"
#include "platform/core/failure_injection.h"
#include "platform/graphics/font.h"
#include "tests/platform/dialogs/dialog_test_fixture.h"

namespace dialogtest {
namespace {

using ::testing::ElementsAre;

// Opens real modal dialogs and drives them from within. Open does not return until the dialog
// ends, so a test queues keys and clicks in recorder.onInit, which runs during WM_INITDIALOG, and
// the dialog's loop then plays them; recorder.answer sees messages as they arrive and may answer
// them. Hooks and window procedures are plain functions without a context, so they report through
// namespace variables such as focusTrail, traffic and activation, which outlive a test and must be
// cleared before use. ActivationTest adds an owner window whose activation messages go into the
// same list as those of the dialogs.
std::vector<int> focusTrail;  // the focused control's id at each key release

// Samples the focus on key releases, since the dialog has already acted on the press by then.
// WM_SYSKEYUP covers keys released while Alt is down. The hook returns 0, so it watches without
// consuming anything.
LRESULT FocusProbe(int16_t code, WPARAM, MSG* message) {
    if (code >= 0 && (message->message == WM_KEYUP || message->message == WM_SYSKEYUP))
        focusTrail.push_back(GetDlgCtrlID(GetFocus()));
    return 0;
}

// Setting the focus at the start means answering FALSE to WM_INITDIALOG.
void FocusAtStart(HWND dialog, int id) {
    // Meant to be called from onInit. With a TRUE answer the dialog manager would go on to focus
    // the first tab stop and undo this call.
    SetFocus(GetDlgItem(dialog, static_cast<int16_t>(id)));
    recorder.initResult = FALSE;
}

class DialogManagerTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The trail is a namespace variable, so entries from the previous test would otherwise
        // still be in it.
        focusTrail.clear();
    }
    // Tables that use the probe call this after each Restart, so that the hook is in place on the
    // fresh desktop.
    void ProbeFocus() { SetWindowsHook(WH_MSGFILTER, FocusProbe); }
    // A fresh desktop for the next case of a table: no input left over from the last one.
    void Restart() {
        // TearDown is named explicitly on the base class while SetUp is the virtual one, so a
        // derived fixture's own preparation runs again too. The tables assign their recorder
        // callbacks after this call, not before it.
        DialogTest::TearDown();
        SetUp();
    }
    // Used after Open to show that a dialog which ended, or which could not be created, left no
    // window behind.
    static std::size_t TopLevelWindows() { return platform::Windows().zOrder.size(); }
};

// ---- templates and placement ------------------------------------------------------------------

TEST_F(DialogManagerTest, TemplatesAreFoundByNumberOrByNameIgnoringCase) {
    struct Case {
        const char* label;
        LPCSTR name;
        // IDOK when the dialog opened and its default button was pressed, -1 when no dialog could
        // be made.
        int16_t expected;
    };
    const Case cases[] = {
        {"number", MAKEINTRESOURCE(kHidden), IDOK},
        {"number as text", "#101", IDOK},
        {"name as stored", "NAMED", IDOK},
        {"name in other case", "nAmEd", IDOK},
        {"missing number", MAKEINTRESOURCE(999), -1},
        {"missing name", "NOSUCH", -1},
        {"a control of an unknown class", MAKEINTRESOURCE(kBroken), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        // Enter is queued only from WM_INITDIALOG, so a result of IDOK also proves that the
        // template was found and the dialog got that far.
        recorder.onInit = [&](HWND) { Enter(); };
        EXPECT_EQ(Open(c.name), c.expected);
        EXPECT_EQ(TopLevelWindows(), 0u);
    }
}

TEST_F(DialogManagerTest, AnInjectedFailureGivesMinusOneWithoutAWindow) {
    // Arms a failure for the next dialog box call. No input is scripted, since no dialog should
    // appear to read it.
    platform::FailNext(platform::Operation::DialogBox);
    EXPECT_EQ(Open(kForm), -1);
    EXPECT_EQ(TopLevelWindows(), 0u);
}

// A horizontal dialog unit is a quarter of the font's average character width and a vertical one
// an eighth of its height, with the division truncating. If w were 6 and h 13, an offset of 20 by
// 20 units would be 20 * 6 / 4 = 30 and 20 * 13 / 8 = 32 pixels.
TEST_F(DialogManagerTest, DialogUnitsComeFromTheFontAndPlaceTheClientAreaFromTheOwner) {
    WNDCLASS owner{};
    owner.lpfnWndProc = DefWindowProc;
    owner.lpszClassName = "Owner";
    ASSERT_NE(RegisterClass(&owner), 0);
    // A popup without border or caption, so its client area starts at its own corner (100, 50),
    // the origin expected below.
    HWND ownerWindow = CreateWindowEx(0, "Owner", "", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, 0, 0, instance, nullptr);
    const platform::Font& font = platform::Font::Get("MS Sans Serif", 8);
    int w = font.AverageCharWidth();
    int h = font.Height();

    // HWND{0} is spelled out so that both elements of the braced list have the same type, as the
    // range loop needs.
    for (HWND ownedBy : {HWND{0}, ownerWindow}) {
        SCOPED_TRACE(ownedBy == 0 ? "unowned" : "owned");
        int originX = ownedBy == 0 ? 0 : 100;
        int originY = ownedBy == 0 ? 0 : 50;
        recorder.onInit = [&](HWND dialog) {
            platform::Window* window = platform::FindWindow(dialog);
            EXPECT_FALSE(IsWindowVisible(dialog));
            // The top of the frame holds the caption as well as the border, which makes it thicker
            // than the side.
            EXPECT_GT(window->frame.top, window->frame.left);  // the frame is set before the dialog shows
            EXPECT_GT(window->frame.left, 0);
            platform::Point client = platform::ClientOriginOnScreen(dialog);
            EXPECT_EQ(client.x, originX + 20 * w / 4);
            EXPECT_EQ(client.y, originY + 20 * h / 8);
            // Control positions count from the dialog's client corner, not from the screen. With w
            // at 6 and h at 13 the field would start at (75, 8) and measure 150 by 19.
            RECT name = ScreenRect(GetDlgItem(dialog, kName));
            EXPECT_EQ(name.left - client.x, 50 * w / 4);
            EXPECT_EQ(name.top - client.y, 5 * h / 8);
            EXPECT_EQ(name.right - name.left, 100 * w / 4);
            EXPECT_EQ(name.bottom - name.top, 12 * h / 8);
            EXPECT_EQ(GetParent(dialog), ownedBy);
            Escape();
        };
        EXPECT_EQ(Open(kForm, ownedBy), IDCANCEL);
    }
}

TEST_F(DialogManagerTest, OnSeveralMonitorsTemplatePositionsCountFromThePrimarysCorner) {
    // Splits a 640 pixel wide screen into two halves and makes the right one primary, so the
    // primary's corner is at x = 320.
    Backend().SetMonitors({{{0, 0, 320, 480}, {320, 0, 640, 480}}, 1});
    WNDCLASS owner{};
    owner.lpfnWndProc = DefWindowProc;
    owner.lpszClassName = "Owner";
    ASSERT_NE(RegisterClass(&owner), 0);
    // This owner spans both halves and has its own corner at 0, so the expected 320 can only come
    // from the primary monitor.
    HWND saver = CreateWindowEx(0, "Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, instance, nullptr);
    // Lies wholly on the left half, from x = 20 to 220. Positions over it count from its own
    // corner, not from the primary's.
    HWND small = CreateWindowEx(0, "Owner", "", WS_POPUP | WS_VISIBLE, 20, 50, 200, 300, 0, 0, instance, nullptr);
    int w = platform::Font::Get("MS Sans Serif", 8).AverageCharWidth();
    struct Case {
        const char* label;
        HWND owner;
        int originX;
    };
    for (const Case& c : {Case{"unowned", 0, 320}, Case{"over the whole screen", saver, 320},
                          Case{"on the other monitor", small, 20}}) {
        SCOPED_TRACE(c.label);
        recorder.onInit = [&](HWND dialog) {
            // Only x is compared, since both monitors start at y = 0. If w were 6, the expected
            // positions would be 350, 350 and 50.
            EXPECT_EQ(platform::ClientOriginOnScreen(dialog).x, c.originX + 20 * w / 4);
            Escape();
        };
        EXPECT_EQ(Open(kForm, c.owner), IDCANCEL);
    }
}

TEST_F(DialogManagerTest, ControlsKeepTheirTemplateIdsStylesAndTexts) {
    recorder.onInit = [&](HWND dialog) {
        for (const DialogItemTemplate& item : kFormItems) {
            HWND control = GetDlgItem(dialog, item.id);
            ASSERT_NE(control, 0) << item.id;
            EXPECT_EQ(GetDlgCtrlID(control), item.id);
            // Visibility is masked out on both sides, so the comparison covers the other style
            // bits whether or not the control is shown at this moment.
            EXPECT_EQ(static_cast<DWORD>(GetWindowLong(control, GWL_STYLE)) & ~WS_VISIBLE, item.style & ~WS_VISIBLE);
            char text[64];
            GetWindowText(control, text, sizeof text);
            EXPECT_STREQ(text, item.text);
        }
        char caption[16];
        GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Form");
        Enter();
    };
    EXPECT_EQ(Open(kForm), IDOK);
}

// ---- start-up and end -----------------------------------------------------------------------

TEST_F(DialogManagerTest, InitDialogNamesTheFirstTabStopAndTrueFocusesIt) {
    recorder.watched.push_back(WM_INITDIALOG);
    HWND firstTabStop = 0;
    HWND focusAfterStart = 0;
    recorder.onInit = [&](HWND dialog) {
        firstTabStop = GetDlgItem(dialog, kName);
        // The posted message is handled by the loop, after the answer to WM_INITDIALOG has taken
        // effect. Reading the focus inside onInit would be too early.
        PostMessage(dialog, WM_USER, 0, 0);
        Enter();
    };
    recorder.answer = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<BOOL> {
        if (message == WM_USER) focusAfterStart = GetFocus();
        // An empty optional means that the message is only observed and goes on to its usual
        // handling.
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDOK);
    auto inits = recorder.Of(WM_INITDIALOG);
    ASSERT_EQ(inits.size(), 1u);
    // wParam carries the control about to get the focus. The name label comes before the field in
    // the template but is not a tab stop, so it is passed over.
    EXPECT_EQ(inits[0].first, firstTabStop);
    EXPECT_EQ(inits[0].second, 0);
    EXPECT_EQ(focusAfterStart, firstTabStop);
}

TEST_F(DialogManagerTest, InitDialogFalseKeepsTheFocusTheProcedureChose) {
    HWND chosen = 0;
    HWND focusAfterStart = 0;
    recorder.initResult = FALSE;
    recorder.onInit = [&](HWND dialog) {
        // The check box is not the first tab stop, so a manager that ignored the FALSE answer
        // would leave the focus on a different control.
        chosen = GetDlgItem(dialog, kCheck);
        SetFocus(chosen);
        PostMessage(dialog, WM_USER, 0, 0);
        Escape();
    };
    recorder.answer = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<BOOL> {
        if (message == WM_USER) focusAfterStart = GetFocus();
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_EQ(focusAfterStart, chosen);
}

TEST_F(DialogManagerTest, EndDialogDuringInitDialogEndsWithoutALoop) {
    // No input is queued here, so a loop that started in spite of EndDialog would have nothing to
    // finish it.
    recorder.onInit = [](HWND dialog) { EndDialog(dialog, 42); };
    EXPECT_EQ(Open(kForm), 42);
    EXPECT_EQ(TopLevelWindows(), 0u);
}

TEST_F(DialogManagerTest, AHiddenTemplateIsShownOnceItsLoopIsIdle) {
    // Both flags start at the opposite of what is expected, so a handler that never ran would fail
    // the test.
    bool visibleAtInit = true;
    bool visibleAtCommand = false;
    recorder.onInit = [&](HWND dialog) {
        visibleAtInit = IsWindowVisible(dialog);
        Enter();
    };
    recorder.answer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<BOOL> {
        // The WM_COMMAND comes from the Enter that the loop processes, which places this
        // observation after the dialog has been shown.
        if (message == WM_COMMAND) visibleAtCommand = IsWindowVisible(dialog);
        return std::nullopt;
    };
    EXPECT_EQ(Open(kHidden), IDOK);
    EXPECT_FALSE(visibleAtInit);
    EXPECT_TRUE(visibleAtCommand);
}

// ---- the dialog keyboard --------------------------------------------------------------------

TEST_F(DialogManagerTest, TabAndShiftTabVisitVisibleEnabledTabStopsInTemplateOrder) {
    ProbeFocus();
    recorder.onInit = [&](HWND dialog) {
        // With the check box disabled and Cancel hidden, five Tabs from the name field visit the
        // secret field, bar, OK and Apply and wrap to the name. The two Shift+Tabs then step back
        // to Apply and OK. Escape adds no entry to the trail, because the dialog ends on its
        // press.
        EnableWindow(GetDlgItem(dialog, kCheck), FALSE);
        ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        for (int i = 0; i < 5; ++i) Tab();
        Tab(true);
        Tab(true);
        Escape();
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_THAT(focusTrail, ElementsAre(kSecret, kBar, IDOK, kApply, kName, kApply, IDOK));
}

TEST_F(DialogManagerTest, ArrowsMoveAmongTheControlsOfAGroupThatDoNotWantThem) {
    // The group runs from the secret's label to the end: labels are passed over, and a bar or an
    // edit keeps the arrows for itself.
    struct Case {
        const char* label;
        int16_t start;
        std::vector<WORD> keys;
        std::vector<int> trail;
    };
    // From Apply, Left, Up and Left step through Cancel and OK to the bar, and the last Left stays
    // there because the bar takes arrows itself. From OK, Right and Down reach Cancel and Apply,
    // Right wraps past the label to the secret field, and Up stays in that edit.
    const Case cases[] = {
        {"backwards to a bar", kApply, {VK_LEFT, VK_UP, VK_LEFT, VK_LEFT}, {IDCANCEL, IDOK, kBar, kBar}},
        {"forwards round the group", IDOK, {VK_RIGHT, VK_DOWN, VK_RIGHT, VK_UP}, {IDCANCEL, kApply, kSecret, kSecret}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        focusTrail.clear();
        ProbeFocus();
        recorder.onInit = [&](HWND dialog) {
            FocusAtStart(dialog, c.start);
            for (WORD key : c.keys) Key(key);
            Escape();
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        EXPECT_EQ(focusTrail, c.trail);
    }
}

TEST_F(DialogManagerTest, EnterEscapeAndTheDefaultButton) {
    struct Case {
        const char* label;
        // Queues its input ahead of the Enter that the loop adds to every case. Where it queues
        // Escape, the dialog is over before that last Enter counts.
        std::function<void(HWND)> setUp;
        int16_t expected;
        std::vector<std::pair<int, int>> commands;
    };
    const std::vector<Case> cases = {
        {"Enter presses the default button", [](HWND) {}, IDOK, {{IDOK, BN_CLICKED}}},
        {"Escape is Cancel", [this](HWND) { Escape(); }, IDCANCEL, {{IDCANCEL, BN_CLICKED}}},
        {"DM_SETDEFID moves the default",
         [this](HWND d) {
             // Pressing Apply does not close the form, so Enter shows up as a command and Escape
             // is needed to end the dialog.
             SendMessage(d, DM_SETDEFID, kApply, 0);
             Enter();
             Escape();
         },
         IDCANCEL,
         {{kApply, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}},
        {"a focused push button answers Enter", [&](HWND d) { FocusAtStart(d, IDCANCEL); }, IDCANCEL,
         {{IDCANCEL, BN_CLICKED}}},
        {"a focused check box leaves Enter to the default", [&](HWND d) { FocusAtStart(d, kCheck); }, IDOK,
         {{IDOK, BN_CLICKED}}},
        {"a disabled default does nothing",
         [this](HWND d) {
             // Enter must not produce a command here. The result comes from the Escape after it,
             // and the command list holds Cancel alone.
             EnableWindow(GetDlgItem(d, IDOK), FALSE);
             Enter();
             Escape();
         },
         IDCANCEL,
         {{IDCANCEL, BN_CLICKED}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        recorder.onInit = [&](HWND dialog) {
            c.setUp(dialog);
            Enter();
        };
        EXPECT_EQ(Open(kForm), c.expected);
        std::vector<std::pair<int, int>> buttons;
        for (auto command : Commands()) {
            // The two edit fields send notifications of their own as the focus moves, so they are
            // left out and the list holds button commands.
            if (command.first != kName && command.first != kSecret) buttons.push_back(command);
        }
        EXPECT_EQ(buttons, c.commands);
    }
}

TEST_F(DialogManagerTest, SetDefIdMovesTheDefaultStyleAndGetDefIdReportsIt) {
    recorder.onInit = [&](HWND dialog) {
        // The reply packs the button's id into the low word and DC_HASDEFID into the high word, so
        // a found default can be told from none.
        EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, platform::DC_HASDEFID));
        SendMessage(dialog, DM_SETDEFID, kApply, 0);
        EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELONG(kApply, platform::DC_HASDEFID));
        // The low four bits of a button's style hold its type. Moving the default has to turn OK
        // into a plain push button as well as promote Apply, or two buttons would look like the
        // default.
        EXPECT_EQ(GetWindowLong(GetDlgItem(dialog, IDOK), GWL_STYLE) & 0xF, static_cast<LONG>(BS_PUSHBUTTON));
        EXPECT_EQ(GetWindowLong(GetDlgItem(dialog, kApply), GWL_STYLE) & 0xF, static_cast<LONG>(BS_DEFPUSHBUTTON));
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(Open(kForm), 0);
}

TEST_F(DialogManagerTest, MnemonicsFocusTheControlAfterALabelAndClickButtons) {
    struct Case {
        const char* label;
        std::function<void(HWND)> script;
        int focus;  // at the release of the last key
        std::vector<std::pair<int, int>> commands;
    };
    // The cases separate three outcomes of a mnemonic: a label passes the focus to the control
    // after it, the check box takes the focus and is clicked, and a push button is clicked while
    // the focus stays. Without Alt a letter works the same way, except in an edit, where it is
    // typed and yields EN_CHANGE.
    const std::vector<Case> cases = {
        {"Alt+N to the field after its label", [&](HWND d) { FocusAtStart(d, kCheck); Alt('n'); }, kName, {}},
        {"Alt+S to the secret field", [&](HWND) { Alt('s'); }, kSecret, {}},
        {"Alt with a capital letter", [&](HWND d) { FocusAtStart(d, kCheck); Key('N', 'N', {true, false, true}); }, kName, {}},
        {"Alt+C focuses and clicks the check box", [&](HWND) { Alt('c'); }, kCheck, {{kCheck, BN_CLICKED}}},
        {"Alt+A clicks a push button where the focus is", [&](HWND) { Alt('a'); }, kName, {{kApply, BN_CLICKED}}},
        {"a plain letter outside an edit", [&](HWND d) { FocusAtStart(d, kCheck); Type("a"); }, kCheck, {{kApply, BN_CLICKED}}},
        {"a plain letter in an edit is typed", [&](HWND) { Type("a"); }, kName, {{kName, EN_CHANGE}}},
        {"a disabled label has no mnemonic",
         [&](HWND d) {
             // With its label disabled, Alt+N finds no target, so the focus has to stay on the
             // check box and no command is sent.
             EnableWindow(GetDlgItem(d, kNameLabel), FALSE);
             FocusAtStart(d, kCheck);
             Alt('n');
         },
         kCheck,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        focusTrail.clear();
        ProbeFocus();
        recorder.onInit = [&](HWND dialog) {
            c.script(dialog);
            Escape();
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        ASSERT_FALSE(focusTrail.empty());
        // The Escape press ends the dialog before its release reaches the hook, so the last entry
        // belongs to the script's own last key.
        EXPECT_EQ(focusTrail.back(), c.focus);
        std::vector<std::pair<int, int>> commands;
        for (auto command : Commands()) {
            // Moving the focus makes the edits send these two codes, and the closing Escape sends
            // Cancel. Both are dropped so that the table lists only what the script's keys caused.
            bool focusNoise = command.second == EN_SETFOCUS || command.second == EN_KILLFOCUS;
            if (command.first != IDCANCEL && !focusNoise) commands.push_back(command);
        }
        EXPECT_EQ(commands, c.commands);
    }
}

// ---- the filter hook and the loop's traffic --------------------------------------------------

std::vector<std::string> traffic;  // who saw what, in order

LRESULT EscapeEatingHook(int16_t code, WPARAM, MSG* message) {
    if (message->message == WM_KEYDOWN) {
        traffic.push_back("hook " + std::to_string(code) + " key " + std::to_string(message->wParam));
        // A nonzero return consumes the message, so the dialog never sees Escape. Other messages
        // fall through to 0 and continue.
        if (message->wParam == VK_ESCAPE) return 1;
    }
    return 0;
}

TEST_F(DialogManagerTest, TheFilterHookSeesDialogMessagesFirstAndCanConsumeThem) {
    traffic.clear();
    SetWindowsHook(WH_MSGFILTER, EscapeEatingHook);
    recorder.onInit = [&](HWND) {
        // Escape comes first, so if the hook failed to consume it the dialog would end with
        // IDCANCEL instead of IDOK.
        Escape();
        Enter();
    };
    recorder.answer = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<BOOL> {
        // In this message the control's id is in wParam and the notification code in the high word
        // of lParam. Testing for BN_CLICKED keeps the edits' focus notifications out of the list.
        if (message == WM_COMMAND && HIWORD(static_cast<DWORD>(lParam)) == BN_CLICKED)
            traffic.push_back("dialog command " + std::to_string(wParam));
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDOK);
    // 27 and 13 are the key codes of Escape and Enter, and 1 is IDOK. Escape has a hook entry but
    // no command after it, which shows that it was consumed.
    EXPECT_THAT(traffic, ElementsAre("hook 0 key 27", "hook 0 key 13", "dialog command 1"));
}

int ticks = 0;
HWND endOnFifthTick = 0;

LRESULT TickerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The count goes up only for timer messages, because the left side is tested first. Comparing
    // with equality ends the dialog once, on the fifth tick, with 7 as its result.
    if (message == WM_TIMER && ++ticks == 5) EndDialog(endOnFifthTick, 7);
    if (message == WM_USER) traffic.push_back("posted " + std::to_string(wParam));
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(DialogManagerTest, TimersAndPostedMessagesOfOtherWindowsArriveDuringTheLoop) {
    ticks = 0;
    traffic.clear();
    WNDCLASS ticker{};
    ticker.lpfnWndProc = TickerProc;
    ticker.lpszClassName = "Ticker";
    ASSERT_NE(RegisterClass(&ticker), 0);
    HWND window = CreateWindowEx(0, "Ticker", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, instance, nullptr);
    SetTimer(window, 1, 100, nullptr);
    DWORD started = GetCurrentTime();
    recorder.onInit = [&](HWND dialog) {
        // The timer belongs to another window, whose procedure needs the dialog's handle to end
        // it. It is known from WM_INITDIALOG onwards.
        endOnFifthTick = dialog;
        PostMessage(window, WM_USER, 9, 0);
    };
    // The ticking window is also the dialog's owner and so is disabled while the dialog is up.
    // Timers and posted messages still have to reach it, since disabling blocks only mouse and
    // keyboard input.
    EXPECT_EQ(Open(kForm, window), 7);
    EXPECT_EQ(ticks, 5);
    // Five periods of 100 ms make 500. The exact match also shows that the dialog's loop adds no
    // time to the clock.
    EXPECT_EQ(GetCurrentTime() - started, 500u);
    EXPECT_THAT(traffic, ElementsAre("posted 9"));
}

TEST_F(DialogManagerTest, QuitEndsTheDialogAndReachesTheOuterLoop) {
    recorder.onInit = [](HWND) { PostQuitMessage(3); };
    EXPECT_EQ(Open(kForm), 0);
    EXPECT_EQ(TopLevelWindows(), 0u);
    MSG message;
    // GetMessage returns FALSE for WM_QUIT. The dialog's loop has already met that message once,
    // so finding it here with exit code 3 shows that it was passed on to the caller's loop.
    EXPECT_FALSE(GetMessage(&message, 0, 0, 0));
    EXPECT_EQ(message.wParam, 3);
}

// ---- nested dialogs -------------------------------------------------------------------------

TEST_F(DialogManagerTest, ANestedDialogDisablesItsOwnerAndGivesTheFocusBack) {
    HWND outer = 0;
    bool outerEnabledDuringInner = true;
    int16_t innerResult = 0;
    int focusAfterInner = 0;
    recorder.onInit = [&](HWND dialog) {
        // The same callbacks serve both dialogs. The name field exists in the form but not in the
        // inner dialog, so its presence tells them apart.
        if (GetDlgItem(dialog, kName) != 0) {
            outer = dialog;
            // Starting from the name field, six steps pass the other five tab stops and reach
            // Apply, which Space then presses.
            for (int i = 0; i < 6; ++i) Tab();  // to Apply
            Space();
            PostMessage(dialog, WM_USER, 0, 0);
        } else {
            outerEnabledDuringInner = IsWindowEnabled(outer);
            EXPECT_EQ(GetParent(dialog), outer);
            Enter();
        }
    };
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
        if (message == WM_COMMAND && wParam == kApply) {
            // Runs a second modal loop inside the handling of the outer dialog's WM_COMMAND. The
            // lines after it execute once the inner dialog has ended, when the focus, the
            // activation and the enabled state should be back with the outer one.
            innerResult = DialogBox(instance, MAKEINTRESOURCE(kHidden), dialog, RecordingProc);
            focusAfterInner = GetDlgCtrlID(GetFocus());
            EXPECT_TRUE(IsWindowEnabled(dialog));
            EXPECT_EQ(GetActiveWindow(), dialog);
            // Queued only after the inner dialog has gone, since its loop would otherwise take the
            // key and end with Cancel.
            Escape();
            return TRUE;
        }
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_FALSE(outerEnabledDuringInner);
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_EQ(focusAfterInner, kApply);
}

// ---- system menu and system commands --------------------------------------------------------

TEST_F(DialogManagerTest, SystemCommandsFromTheKeyboard) {
    struct Case {
        const char* label;
        std::function<void(HWND)> script;
        int16_t expected;
        std::vector<UINT> systemCommands;
    };
    auto greyClose = [](HWND d) { EnableMenuItem(GetSystemMenu(d, FALSE), SC_CLOSE, MF_DISABLED | MF_GRAYED); };
    const std::vector<Case> cases = {
        {"Alt+F4 closes as Cancel", [&](HWND) { Key(VK_F4, 0, {false, false, true}); }, IDCANCEL, {SC_CLOSE}},
        {"a greyed Close keeps the dialog",
         [&](HWND d) {
             // Greying the item does not stop SC_CLOSE from being sent, so the command is still
             // recorded. It just does not turn into WM_CLOSE, which is why Enter has to end the
             // dialog.
             greyClose(d);
             Key(VK_F4, 0, {false, false, true});
             Enter();
         },
         IDOK,
         {SC_CLOSE}},
        {"reverting the menu brings Close back",
         [&](HWND d) {
             greyClose(d);
             // With TRUE the call throws the modified copy away and returns 0 instead of a menu
             // handle.
             EXPECT_EQ(GetSystemMenu(d, TRUE), 0);
             Key(VK_F4, 0, {false, false, true});
         },
         IDCANCEL,
         {SC_CLOSE}},
        {"window switching and the task list do nothing",
         [&](HWND) {
             // The flags stand for Shift, Control and Alt in that order. Alt+Escape therefore asks
             // for the next window, Shift+Alt+Escape for the previous one and Control+Escape for
             // the task list.
             Key(VK_ESCAPE, 0x1B, {false, false, true});
             Key(VK_ESCAPE, 0x1B, {true, false, true});
             Key(VK_ESCAPE, 0x1B, {false, true, false});
             Enter();
         },
         IDOK,
         {SC_NEXTWINDOW, SC_PREVWINDOW, SC_TASKLIST}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        recorder.onInit = c.script;
        EXPECT_EQ(Open(kForm), c.expected);
        std::vector<UINT> commands;
        // wParam of a WM_SYSCOMMAND is the command itself, so the list shows what was requested,
        // whether or not it had an effect.
        for (auto [wParam, lParam] : recorder.Of(WM_SYSCOMMAND)) commands.push_back(wParam);
        EXPECT_EQ(commands, c.systemCommands);
        // Close turns into Cancel through WM_CLOSE only when it was not greyed.
        EXPECT_EQ(recorder.Of(WM_CLOSE).size(), c.expected == IDCANCEL ? 1u : 0u);
    }
}

TEST_F(DialogManagerTest, AProcedureThatAnswersSystemCloseKeepsTheDefaultOut) {
    recorder.answer = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
        // TRUE marks the message as handled, so the default never turns it into a close. Otherwise
        // Alt+F4 would end the dialog with IDCANCEL before the Enter was read.
        if (message == WM_SYSCOMMAND && wParam == SC_CLOSE) return TRUE;
        return std::nullopt;
    };
    recorder.onInit = [&](HWND) {
        Key(VK_F4, 0, {false, false, true});
        Enter();
    };
    EXPECT_EQ(Open(kForm), IDOK);
}

TEST_F(DialogManagerTest, EnableMenuItemReportsThePreviousState) {
    recorder.onInit = [](HWND dialog) {
        HMENU menu = GetSystemMenu(dialog, FALSE);
        EXPECT_NE(menu, 0);
        EXPECT_EQ(GetSystemMenu(dialog, FALSE), menu);  // the same copy each time
        // The return value is the state before the call: enabled at first, then the two flags that
        // this line has just set.
        EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_DISABLED | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
        EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_ENABLED), static_cast<BOOL>(MF_DISABLED | MF_GRAYED));
        // An unknown item and an unknown menu both give -1, which cannot be confused with
        // MF_ENABLED, whose value is 0.
        EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_GRAYED), -1);
        EXPECT_EQ(EnableMenuItem(0x7777, SC_CLOSE, MF_GRAYED), -1);
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(Open(kForm), 0);
}

// ---- activation -----------------------------------------------------------------------------

std::vector<std::string> activation;  // "who message wParam"

// Callers test for these three messages before asking, so the default branch is not reached from
// them.
std::string ActivationName(UINT message) {
    switch (message) {
    case WM_NCACTIVATE: return "ncactivate";
    case WM_ACTIVATE: return "activate";
    case WM_ACTIVATEAPP: return "activateapp";
    default: return "?";
    }
}

bool ownerRefuses = false;

// Logs the message before deciding on it, so a refused deactivation still appears in the list.
LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCACTIVATE || message == WM_ACTIVATE || message == WM_ACTIVATEAPP)
        activation.push_back("owner " + ActivationName(message) + " " + std::to_string(wParam));
    // Returning 0 when asked to go inactive refuses the change, and the owner stays the active
    // window. Requests to become active, with wParam 1, still go to the default.
    if (message == WM_NCACTIVATE && wParam == 0 && ownerRefuses) return 0;
    return DefWindowProc(window, message, wParam, lParam);
}

class ActivationTest : public DialogManagerTest {
protected:
    // The base SetUp comes first because the class has to be registered on the fresh desktop.
    // Clearing the log and the refusal flag undoes what an earlier test left in these namespace
    // variables.
    void SetUp() override {
        DialogManagerTest::SetUp();
        activation.clear();
        ownerRefuses = false;
        WNDCLASS owner{};
        owner.lpfnWndProc = OwnerProc;
        owner.lpszClassName = "ActivationOwner";
        ASSERT_NE(RegisterClass(&owner), 0);
        recorder.watched = {WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP};
        // Logs and never answers, so by itself it does not affect activation. Tests that replace
        // it keep a copy and call that first, which keeps the log complete.
        recorder.answer = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
            if (message == WM_NCACTIVATE || message == WM_ACTIVATE || message == WM_ACTIVATEAPP) {
                std::string who = GetDlgItem(dialog, kName) != 0 ? "form " : "inner ";
                activation.push_back(who + ActivationName(message) + " " + std::to_string(wParam));
            }
            return std::nullopt;
        };
    }
    HWND MakeOwner() {
        return CreateWindowEx(0, "ActivationOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, instance, nullptr);
    }
};

TEST_F(ActivationTest, OpeningAndClosingOverAnOwnerPassesActivationBothWays) {
    HWND owner = MakeOwner();
    ASSERT_EQ(GetActiveWindow(), owner);
    // Creating the visible owner activated it and filled the log, so those entries are dropped
    // before the dialog opens.
    activation.clear();
    recorder.onInit = [&](HWND) { Enter(); };
    EXPECT_EQ(Open(kForm, owner), IDOK);
    // The window losing activation is told first, frame before client, and only then the one
    // gaining it; closing repeats this the other way round. There is no "activateapp" entry,
    // because activation stays within the application.
    EXPECT_THAT(activation, ElementsAre("owner ncactivate 0", "owner activate 0", "form ncactivate 1", "form activate 1",
                                        "form ncactivate 0", "form activate 0", "owner ncactivate 1",
                                        "owner activate 1"));
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(ActivationTest, AFirstDialogOfAnInactiveApplicationGetsActivateApp) {
    recorder.onInit = [&](HWND) { Enter(); };
    EXPECT_EQ(Open(kForm), IDOK);
    // Guards the range taken below, which needs three elements. Closing the dialog may log more,
    // so only the opening part is compared.
    ASSERT_GE(activation.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(activation.begin(), activation.begin() + 3),
                ElementsAre("form activateapp 1", "form ncactivate 1", "form activate 1"));
}

TEST_F(ActivationTest, AWindowProcedureThatRefusesKeepsActivationAndTheDialogStillWorksByMouse) {
    HWND owner = MakeOwner();
    ownerRefuses = true;
    HWND activeAtCommand = 0;
    bool visibleAtCommand = false;
    auto logActivation = recorder.answer;
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<BOOL> {
        logActivation(dialog, message, wParam, lParam);
        if (message == WM_COMMAND) {
            activeAtCommand = GetActiveWindow();
            visibleAtCommand = IsWindowVisible(dialog);
        }
        return std::nullopt;
    };
    // The owner stays active and keeps the keyboard, so the dialog is answered with a click, which
    // goes to the window under the pointer.
    recorder.onInit = [&](HWND dialog) { Click(GetDlgItem(dialog, IDOK)); };
    EXPECT_EQ(Open(kForm, owner), IDOK);
    EXPECT_EQ(activeAtCommand, owner);
    EXPECT_TRUE(visibleAtCommand);
    ownerRefuses = false;
}

TEST_F(ActivationTest, ADialogProcedureThatRefusesKeepsActivationAndItsNestedDialogStillWorksByMouse) {
    HWND outer = 0;
    bool innerVisible = false;
    HWND activeDuringInner = 0;
    auto logActivation = recorder.answer;
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<BOOL> {
        logActivation(dialog, message, wParam, lParam);
        bool isOuter = GetDlgItem(dialog, kName) != 0;
        // Answering TRUE keeps the default out and so refuses the deactivation, the dialog
        // procedure's counterpart to OwnerProc returning 0. It is limited to the outer dialog.
        if (message == WM_NCACTIVATE && wParam == 0 && isOuter) return TRUE;
        if (message == WM_COMMAND && !isOuter && wParam == IDOK) {
            innerVisible = IsWindowVisible(dialog);
            activeDuringInner = GetActiveWindow();
        }
        if (message == WM_COMMAND && isOuter && wParam == kApply) {
            EXPECT_EQ(DialogBox(instance, MAKEINTRESOURCE(kHidden), dialog, RecordingProc), IDOK);
            Escape();
            return TRUE;
        }
        return std::nullopt;
    };
    recorder.onInit = [&](HWND dialog) {
        if (GetDlgItem(dialog, kName) != 0) {
            outer = dialog;
            // Alt+A clicks Apply, whose WM_COMMAND opens the inner dialog.
            Alt('a');
        } else {
            Click(GetDlgItem(dialog, IDOK));
        }
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_TRUE(innerVisible);
    EXPECT_EQ(activeDuringInner, outer);
    EXPECT_THAT(activation, ::testing::Contains("form ncactivate 0"));
    // The outer dialog was asked and refused, so the switch must stop there without the inner one
    // ever being told that it is active.
    EXPECT_THAT(activation, ::testing::Not(::testing::Contains("inner ncactivate 1")));
}

TEST_F(ActivationTest, ADialogThatAllowsItsNestedDialogLetsItTakeTheKeyboard) {
    bool nestedUp = false;
    HWND activeDuringInner = 0;
    HWND inner = 0;
    auto logActivation = recorder.answer;
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM l) -> std::optional<BOOL> {
        logActivation(dialog, message, wParam, l);
        bool isOuter = GetDlgItem(dialog, kName) != 0;
        // Refuses deactivation except while the nested dialog is up. nestedUp is set just before
        // DialogBox and cleared right after it, so the inner dialog can become active during that
        // call.
        if (message == WM_NCACTIVATE && wParam == 0 && isOuter && !nestedUp) return TRUE;
        if (message == WM_COMMAND && !isOuter && wParam == IDOK) {
            inner = dialog;
            activeDuringInner = GetActiveWindow();
        }
        if (message == WM_COMMAND && isOuter && wParam == kApply) {
            nestedUp = true;
            EXPECT_EQ(DialogBox(instance, MAKEINTRESOURCE(kHidden), dialog, RecordingProc), IDOK);
            nestedUp = false;
            Escape();
            return TRUE;
        }
        return std::nullopt;
    };
    recorder.onInit = [&](HWND dialog) {
        if (GetDlgItem(dialog, kName) != 0) {
            Alt('a');
        } else {
            // A key instead of a click: it reaches the inner dialog only if activation, and the
            // keyboard with it, has moved there.
            Enter();
        }
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_NE(inner, 0);
    EXPECT_EQ(activeDuringInner, inner);
}

// ---- stacking -------------------------------------------------------------------------------

TEST_F(DialogManagerTest, ADialogHidesItsAreaFromTheWindowUnderIt) {
    WNDCLASS canvasClass{};
    canvasClass.lpfnWndProc = DefWindowProc;
    canvasClass.lpszClassName = "Canvas";
    ASSERT_NE(RegisterClass(&canvasClass), 0);
    // Covers the whole screen from (0, 0) without a border, so its client coordinates equal screen
    // coordinates and the dialog's centre can be used on its DC directly.
    HWND canvas = CreateWindowEx(0, "Canvas", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0, instance, nullptr);
    constexpr ColorRef kPainted = RGB(10, 200, 30);
    POINT under{};
    // A point the dialog does not cover, as a control: drawing there has to work while the dialog
    // is up.
    POINT beside{600, 460};
    // The check is posted because the dialog is not yet visible during WM_INITDIALOG and would
    // hide nothing.
    recorder.onInit = [&](HWND dialog) { PostMessage(dialog, WM_USER, 0, 0); };
    recorder.answer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> std::optional<BOOL> {
        if (message != WM_USER) return std::nullopt;
        platform::Point centre = CentreOf(dialog);
        // The centre is held in wider integers than POINT's 16-bit fields, and a braced
        // initialiser does not allow that narrowing without a cast.
        under = {static_cast<int16_t>(centre.x), static_cast<int16_t>(centre.y)};
        HDC dc = GetDC(canvas);
        // The dialog cuts its area out of what the canvas may draw on, so reading or writing a
        // pixel there reports CLR_INVALID.
        EXPECT_EQ(GetPixel(dc, under.x, under.y), CLR_INVALID);
        EXPECT_EQ(SetPixel(dc, under.x, under.y, kPainted), CLR_INVALID);
        EXPECT_EQ(GetPixel(dc, beside.x, beside.y), kScreenColour);
        EXPECT_EQ(SetPixel(dc, beside.x, beside.y, kPainted), kPainted);
        ReleaseDC(canvas, dc);
        EndDialog(dialog, 1);
        return TRUE;
    };
    EXPECT_EQ(Open(kForm, canvas), 1);
    HDC dc = GetDC(canvas);
    // The write under the dialog left no trace once the dialog had gone, while the one beside it
    // stayed.
    EXPECT_EQ(GetPixel(dc, under.x, under.y), kScreenColour);
    EXPECT_EQ(GetPixel(dc, beside.x, beside.y), kPainted);
    ReleaseDC(canvas, dc);
}

}  // namespace
}  // namespace dialogtest
