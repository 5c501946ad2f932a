// The controls inside dialogs, driven by scripted keys and mouse: editing,
// limits and masking of edits, clicks of buttons and check boxes, every
// scroll code of a scroll bar, and icons of statics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/graphics/painter.h"
#include "tests/platform/dialogs/dialog_test_fixture.h"

namespace dialogtest {
namespace {

using ::testing::ElementsAre;

// Opens real dialogs, feeds them scripted keys and mouse actions, and checks what their controls
// report and keep. A test queues its input in recorder.onInit, because the controls exist only
// from then on; Open runs the dialog and returns its result, and the input therefore has to end
// with Enter, Escape or an EndDialog call. The recorder collects the messages sent to the dialog,
// and its answer callback can look at controls while they still exist. Tests with a table call
// Restart at the head of each case, before they install callbacks or hooks, so that no case sees
// the messages of another.
class ControlsTest : public DialogTest {
protected:
    void Restart() {
        DialogTest::TearDown();
        SetUp();
    }
    // Remembers the texts of controls when OK ends the dialog.
    void ReadTextsOnOk(std::vector<int16_t> ids) {
        // The list of ids is copied into the callback, which runs long after this method has
        // returned. This replaces an earlier answer callback, so a test that needs both has to
        // save one and call it from the other.
        recorder.answer = [this, ids](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
            if (message == WM_COMMAND && wParam == IDOK) {
                texts.clear();
                for (int16_t id : ids) {
                    char buffer[128];
                    GetDlgItemText(dialog, id, buffer, sizeof buffer);
                    texts.emplace_back(buffer);
                }
            }
            // No answer is given here, only a look at the controls, so OK still ends the dialog in
            // its usual way.
            return std::nullopt;
        };
    }
    std::vector<std::string> texts;
};

void FocusAtStart(HWND dialog, int16_t id) {
    SetFocus(GetDlgItem(dialog, id));
    // FALSE from WM_INITDIALOG tells the dialog manager to leave the focus where it was set;
    // otherwise it would move it to the first control. Call this from onInit only.
    recorder.initResult = FALSE;
}

// Notifications one control sent, in order.
std::vector<int> NotificationsOf(int16_t id) {
    std::vector<int> codes;
    for (auto [command, code] : Commands()) {
        if (command == id) codes.push_back(code);
    }
    return codes;
}

// ---- edits ----------------------------------------------------------------------------------

TEST_F(ControlsTest, EditingKeysChangeTheText) {
    struct Case {
        const char* label;
        std::function<void()> keys;
        std::string text;
    };
    // Each entry queues keys and names the text that is left. In "Left inserts before" two steps
    // back from the end of abc put the caret after a, so x gives axbc. BackSpace is sent with its
    // character 0x08, while Home, Delete and the arrows carry none. The literals are split before
    // the last a because a hex escape would take it in as another digit.
    const std::vector<Case> cases = {
        {"typing", [&] { Type("abc"); }, "abc"},
        {"BackSpace", [&] { Type("abc"); Key(VK_BACK, 0x08); }, "ab"},
        {"Home and Delete", [&] { Type("abc"); Key(VK_HOME); Key(VK_DELETE); }, "bc"},
        {"Left inserts before", [&] { Type("abc"); Key(VK_LEFT); Key(VK_LEFT); Type("x"); }, "axbc"},
        {"Right and End", [&] { Type("abc"); Key(VK_HOME); Key(VK_RIGHT); Type("y"); Key(VK_END); Type("z"); }, "aybcz"},
        {"BackSpace at the start and Delete at the end do nothing",
         [&] { Type("ab"); Key(VK_DELETE); Key(VK_HOME); Key(VK_BACK, 0x08); }, "ab"},
        {"high bytes are typed, control bytes are not", [&] { Type("\xe9\x7f\x85\xa0" "a"); }, "\xe9\xa0" "a"},
        {"Shift+Home selects and typing replaces", [&] { Type("abc"); Key(VK_HOME, 0, {true, false, false}); Type("q"); }, "q"},
        {"Tab into a field selects its text",
         [&] { Type("abc"); Tab(); Tab(true); Type("z"); }, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        ReadTextsOnOk({kName});
        // The callback may refer to the current case by reference, since Open returns before the
        // loop goes on to the next one.
        recorder.onInit = [&](HWND) {
            c.keys();
            Enter();
        };
        EXPECT_EQ(Open(kForm), IDOK);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.text);
    }
}

TEST_F(ControlsTest, EveryChangeAndSetWindowTextSendEnChange) {
    ReadTextsOnOk({kName});
    recorder.onInit = [&](HWND dialog) {
        SetDlgItemText(dialog, kName, "zz");
        Key(VK_END);
        Type("ab");
        Key(VK_LEFT);
        Key(VK_BACK, 0x08);
        Key(VK_DELETE);
        Key(VK_DELETE);
        Enter();
    };
    EXPECT_EQ(Open(kForm), IDOK);
    EXPECT_EQ(texts[0], "zz");
    std::vector<int> changes;
    for (int code : NotificationsOf(kName)) {
        if (code == EN_CHANGE) changes.push_back(code);
    }
    // SetDlgItemText counts once, a and b once each, BackSpace removes a from zzab, and the first
    // Delete removes b: five in all. The second Delete finds nothing behind the caret and must
    // stay silent, as do End and Left.
    EXPECT_EQ(changes.size(), 5u);
}

TEST_F(ControlsTest, ALimitStopsTypingAndTextsAreCutToTheBuffer) {
    char cut[4] = {};
    int16_t cutLength = 0;
    recorder.onInit = [&](HWND dialog) {
        // The limit is posted from onInit and has to be in force before the first typed key; the
        // counts below would differ otherwise.
        PostMessage(GetDlgItem(dialog, kName), EM_LIMITTEXT, 5, 0);
        Type("abcdefgh");
        Enter();
    };
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
        // The buffer holds four bytes, so three characters and the closing zero fit, and the
        // length returned does not count the zero.
        if (message == WM_COMMAND && wParam == IDOK) cutLength = GetDlgItemText(dialog, kName, cut, sizeof cut);
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDOK);
    EXPECT_STREQ(cut, "abc");
    EXPECT_EQ(cutLength, 3);
    std::vector<int> codes = NotificationsOf(kName);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
    // Of eight typed characters the first five change the text; each of the other three is refused
    // with a notification of its own.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 3);
}

TEST_F(ControlsTest, AFieldThatDoesNotScrollStopsTakingTextWhenFull) {
    ReadTextsOnOk({kFixed, kScrolling});
    int room = 0;
    recorder.onInit = [&](HWND dialog) {
        platform::Window* fixed = platform::FindWindow(GetDlgItem(dialog, kFixed));
        // The width is measured while the dialog is open, because the window record goes away with
        // it.
        room = platform::EditTextArea(fixed->ClientRect()).Width();
        Type(std::string(40, 'w'));
        Tab();
        Type(std::string(40, 'w'));
        Enter();
    };
    EXPECT_EQ(Open(kNarrow), IDOK);
    const platform::Font& font = platform::Font::Get("MS Sans Serif", 8);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_GT(texts[0].size(), 0u);
    EXPECT_LT(texts[0].size(), 40u);
    EXPECT_LE(font.TextWidth(texts[0]), room);
    // Together with the check above this pins the exact stopping point: the text fits, and one
    // more w would not. The number of characters is left open, since it depends on the font.
    EXPECT_GT(font.TextWidth(texts[0] + "w"), room);
    EXPECT_EQ(texts[1], std::string(40, 'w'));
}

constexpr WORD kProbeKey = 0x71;  // F2
std::vector<std::vector<ColorRef>> captures;  // a control's pixels at each F2 release
// A hook is a plain function and cannot capture variables, so the control to copy is passed to it
// through this global.
HWND captured = 0;

LRESULT CaptureOnF2(int16_t code, WPARAM, MSG* message) {
    // By the rule for hooks a negative code is not to be processed. Waiting for the key's release
    // gives the typing queued before it time to show in the control.
    if (code >= 0 && message->message == WM_KEYUP && message->wParam == kProbeKey)
        captures.push_back(PixelsOf(captured));
    // Zero lets the message go on to the dialog; the hook only watches.
    return 0;
}

TEST_F(ControlsTest, APasswordFieldShowsOnlyMasksAndKeepsTheTextOutOfTheWindowRecord) {
    struct Case {
        int16_t field;
        bool samePixels;
    };
    // The ordinary field is the counter-check: its pixels must differ between abc and xyz, which
    // shows that the comparison would notice text that became visible.
    for (Case c : {Case{kSecret, true}, Case{kName, false}}) {
        SCOPED_TRACE(c.field);
        Restart();
        captures.clear();
        SetWindowsHook(WH_MSGFILTER, CaptureOnF2);
        ReadTextsOnOk({c.field});
        bool recordEmpty = false;
        recorder.onInit = [&](HWND dialog) {
            captured = GetDlgItem(dialog, c.field);
            FocusAtStart(dialog, c.field);
            Type("abc");
            Key(kProbeKey);
            // The three characters are removed and three others typed, so the number of masks is
            // the same at both captures and only the hidden text differs.
            for (int i = 0; i < 3; ++i) Key(VK_BACK, 0x08);
            Type("xyz");
            Key(kProbeKey);
            Enter();
        };
        // The callback set by ReadTextsOnOk is kept and called from the new one, because assigning
        // recorder.answer would otherwise drop it.
        auto readTexts = recorder.answer;
        recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<BOOL> {
            if (message == WM_COMMAND && wParam == IDOK)
                recordEmpty = platform::FindWindow(GetDlgItem(dialog, c.field))->text.empty();
            return readTexts(dialog, message, wParam, lParam);
        };
        EXPECT_EQ(Open(kForm), IDOK);
        ASSERT_EQ(captures.size(), 2u);
        EXPECT_EQ(captures[0] == captures[1], c.samePixels);
        EXPECT_EQ(texts[0], "xyz");
        // Only the password field must keep its text out of the window record; nothing is asked of
        // the ordinary one.
        if (c.field == kSecret) {
            EXPECT_TRUE(recordEmpty);
        }
    }
}

TEST_F(ControlsTest, SettingAPasswordFieldsTextLeavesNoCopyInTheWindowRecord) {
    recorder.onInit = [](HWND dialog) {
        SetDlgItemText(dialog, kSecret, "hello");
        HWND secret = GetDlgItem(dialog, kSecret);
        // The record is empty although the field has a text; the calls below get it from the
        // control itself, with its true length of 5.
        EXPECT_TRUE(platform::FindWindow(secret)->text.empty());
        char buffer[16];
        EXPECT_EQ(GetWindowText(secret, buffer, sizeof buffer), 5);
        EXPECT_STREQ(buffer, "hello");
        EXPECT_EQ(SendMessage(secret, WM_GETTEXTLENGTH, 0, 0), 5);
        // Ending the dialog during its initialisation means that no input has to be scripted; Open
        // returns the 0 given here.
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(Open(kForm), 0);
}

// ---- buttons and check boxes ----------------------------------------------------------------

TEST_F(ControlsTest, ACheckBoxThatIsNotAutomaticOnlyReportsItsClick) {
    // The start value 9 is no check state, so a callback that never ran cannot pass for an
    // unchecked box.
    WORD checkAtOk = 9;
    recorder.onInit = [&](HWND dialog) {
        Click(GetDlgItem(dialog, kCheck));
        Enter();
    };
    recorder.answer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
        if (message == WM_COMMAND && wParam == IDOK)
            checkAtOk = static_cast<WORD>(SendDlgItemMessage(dialog, kCheck, BM_GETCHECK, 0, 0));
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDOK);
    EXPECT_THAT(NotificationsOf(kCheck), ElementsAre(BN_CLICKED));
    // The click was reported but left the mark alone; setting it is up to the dialog, which does
    // not do so here.
    EXPECT_EQ(checkAtOk, 0);
}

TEST_F(ControlsTest, CheckMarksHoldWhatTheDialogSets) {
    recorder.onInit = [](HWND dialog) {
        struct Case {
            WPARAM set;
            LRESULT got;
        };
        // The last case shows that the state is not stored as given: 5 is read back as 1.
        for (Case c : {Case{1, 1}, Case{0, 0}, Case{5, 1}}) {
            SendDlgItemMessage(dialog, kCheck, BM_SETCHECK, c.set, 0);
            EXPECT_EQ(SendDlgItemMessage(dialog, kCheck, BM_GETCHECK, 0, 0), c.got) << c.set;
        }
        // A push button has no mark, so asking it gives 0 instead of an error.
        EXPECT_EQ(SendDlgItemMessage(dialog, IDOK, BM_GETCHECK, 0, 0), 0);
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(Open(kForm), 0);
}

std::vector<std::string> spaceLog;

// Logs the space bar as the message filter sees it, which is before the control acts on it. With
// the dialog's own entry in the same list, the order shows which half of the key press caused the
// click.
LRESULT LogSpace(int16_t code, WPARAM, MSG* message) {
    if (code >= 0 && message->wParam == VK_SPACE && message->message == WM_KEYDOWN) spaceLog.push_back("press");
    if (code >= 0 && message->wParam == VK_SPACE && message->message == WM_KEYUP) spaceLog.push_back("release");
    return 0;
}

TEST_F(ControlsTest, SpaceClicksAFocusedButtonOrCheckBoxWhenLetGo) {
    for (int16_t id : {kCheck, kApply}) {
        SCOPED_TRACE(id);
        Restart();
        spaceLog.clear();
        SetWindowsHook(WH_MSGFILTER, LogSpace);
        recorder.onInit = [&](HWND dialog) {
            FocusAtStart(dialog, id);
            Space();
            // Escape ends the dialog without a further button command, so the log holds only what
            // the space bar did.
            Escape();
        };
        recorder.answer = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<BOOL> {
            if (message == WM_COMMAND && wParam == static_cast<WPARAM>(id)) spaceLog.push_back("clicked");
            return std::nullopt;
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        // A control that clicked on the press would put "clicked" before "release".
        EXPECT_THAT(spaceLog, ElementsAre("press", "release", "clicked"));
    }
}

TEST_F(ControlsTest, AMouseClickCountsOnlyWhenReleasedOnAnEnabledButton) {
    struct Case {
        const char* label;
        int16_t id;
        bool disabled;
        bool releaseOutside;
        bool clicked;
    };
    // A click needs both the press and the release on the control. The disabled button gets both
    // and must still stay silent.
    const Case cases[] = {
        {"push button", kApply, false, false, true},
        {"push button, let go outside", kApply, false, true, false},
        {"check box", kCheck, false, false, true},
        {"check box, let go outside", kCheck, false, true, false},
        {"disabled push button", kApply, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        recorder.onInit = [&](HWND dialog) {
            HWND control = GetDlgItem(dialog, c.id);
            if (c.disabled) EnableWindow(control, FALSE);
            MoveTo(CentreOf(control));
            Press();
            // The pointer leaves straight down, to 30 pixels below the control, while the button
            // is held.
            if (c.releaseOutside) MoveTo({CentreOf(control).x, ScreenRect(control).bottom + 30});
            Release();
            Escape();
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        // The notifications are compared with exactly one BN_CLICKED, so a click reported twice
        // would fail the cases that expect one.
        EXPECT_EQ(NotificationsOf(c.id) == std::vector<int>{BN_CLICKED}, c.clicked);
    }
}

// ---- scroll bars ----------------------------------------------------------------------------

struct Scroll {
    int code;
    int thumb;
    bool operator==(const Scroll&) const = default;
};

// Lets a failed comparison print the code and position of each entry instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Scroll& s) { return out << "{" << s.code << ", " << s.thumb << "}"; }

class ScrollBarTest : public ControlsTest {
protected:
    // The scroll messages of the bar, all of which must name it.
    std::vector<Scroll> Scrolls() {
        std::vector<Scroll> scrolls;
        for (auto [wParam, lParam] : recorder.Of(WM_HSCROLL)) {
            // The high word of lParam names the bar and the low word carries the thumb position.
            // The dialog needs the handle to tell its bars apart, so every message is checked for
            // it.
            EXPECT_EQ(HIWORD(static_cast<DWORD>(lParam)), bar);
            // The cast to int16_t restores the sign of a position below zero.
            scrolls.push_back({wParam, static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)))});
        }
        return scrolls;
    }
    // The bar at 5 in 0..10; its pieces on the screen.
    void SetUpBar(HWND dialog) {
        bar = GetDlgItem(dialog, kBar);
        SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
        // The range has to be set first, because a position is held inside the range in force when
        // it is set.
        SetScrollPos(bar, SB_CTL, 5, TRUE);
        RECT r = ScreenRect(bar);
        origin = {r.left, r.top};
        // The pieces are computed from the same range and position as the control was given, in
        // coordinates that start at its own corner; origin brings them to the screen. A test that
        // moves the thumb makes this layout out of date.
        geometry = platform::HorzScrollBarLayout({0, 0, r.right - r.left, r.bottom - r.top}, 0, 10, 5);
    }
    platform::Point At(const platform::Rect& piece) const {
        // Gives the middle of a piece as a screen point, which is what the scripted pointer takes.
        return {origin.x + (piece.left + piece.right) / 2, origin.y + (piece.top + piece.bottom) / 2};
    }

    HWND bar = 0;
    platform::Point origin;
    platform::ScrollBarGeometry geometry{};
};

TEST_F(ScrollBarTest, KeysScrollAFocusedBarAndTheirReleaseEndsTheScroll) {
    struct Case {
        WORD key;
        int code;
    };
    // Up and Down act on this horizontal bar like Left and Right.
    const Case cases[] = {{VK_LEFT, SB_LINEUP},   {VK_RIGHT, SB_LINEDOWN}, {VK_UP, SB_LINEUP},  {VK_DOWN, SB_LINEDOWN},
                          {VK_PRIOR, SB_PAGEUP},  {VK_NEXT, SB_PAGEDOWN},  {VK_HOME, SB_TOP},    {VK_END, SB_BOTTOM}};
    for (Case c : cases) {
        SCOPED_TRACE(c.key);
        Restart();
        recorder.onInit = [&](HWND dialog) {
            SetUpBar(dialog);
            FocusAtStart(dialog, kBar);
            Key(c.key);
            Escape();
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        // Only the two thumb messages carry a position; line, page, end and release codes come
        // with 0.
        EXPECT_THAT(Scrolls(), ElementsAre(Scroll{c.code, 0}, Scroll{SB_ENDSCROLL, 0}));
    }
}

TEST_F(ScrollBarTest, AKeyHeldDownScrollsOnEachRepeatAndEndsOnce) {
    recorder.onInit = [&](HWND dialog) {
        SetUpBar(dialog);
        FocusAtStart(dialog, kBar);
        // Presses without a release between them are what a held key produces. Each must scroll
        // one line, and the single release must end the scroll once.
        for (int i = 0; i < 3; ++i) KeyDown(VK_RIGHT);
        KeyUp(VK_RIGHT);
        Escape();
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_THAT(Scrolls(), ElementsAre(Scroll{SB_LINEDOWN, 0}, Scroll{SB_LINEDOWN, 0}, Scroll{SB_LINEDOWN, 0},
                                       Scroll{SB_ENDSCROLL, 0}));
}

TEST_F(ScrollBarTest, ClicksOnArrowsAndPageAreasStepAndTheReleaseEndsTheScroll) {
    struct Case {
        const char* label;
        // A pointer to member, because the rectangles are not known until SetUpBar has run inside
        // the open dialog.
        platform::Rect platform::ScrollBarGeometry::*piece;
        int side;  // for the track: -1 left of the thumb, 1 right of it
        int code;
    };
    const Case cases[] = {
        {"left arrow", &platform::ScrollBarGeometry::leftArrow, 0, SB_LINEUP},
        {"right arrow", &platform::ScrollBarGeometry::rightArrow, 0, SB_LINEDOWN},
        {"page left", &platform::ScrollBarGeometry::track, -1, SB_PAGEUP},
        {"page right", &platform::ScrollBarGeometry::track, 1, SB_PAGEDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        recorder.onInit = [&](HWND dialog) {
            SetUpBar(dialog);
            platform::Rect piece = geometry.*c.piece;
            // The track reaches from arrow to arrow and includes the thumb, so a page area is the
            // part cut off at the thumb's near edge; the middle of the whole track would hit the
            // thumb.
            if (c.side < 0) piece.right = geometry.thumb.left;
            if (c.side > 0) piece.left = geometry.thumb.right;
            ClickAt(At(piece));
            Escape();
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        EXPECT_THAT(Scrolls(), ElementsAre(Scroll{c.code, 0}, Scroll{SB_ENDSCROLL, 0}));
    }
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsAfter400MsThenEvery50MsWhileThePointerStaysOnIt) {
    struct Case {
        const char* label;
        bool leave;
        std::size_t steps;
    };
    for (Case c : {Case{"held on the arrow", false, 4}, Case{"pointer moved off", true, 1}}) {
        SCOPED_TRACE(c.label);
        Restart();
        recorder.onInit = [&](HWND dialog) {
            SetUpBar(dialog);
            MoveTo(At(geometry.rightArrow));
            Press();
            if (c.leave) MoveTo({origin.x + geometry.rightArrow.left - 30, origin.y - 20});
            // Held for 500 ms, the arrow steps at 0, 400, 450 and 500: four times. With the
            // pointer away only the press itself counts, and 490 lies between two repeat times.
            Wait(c.leave ? 490 : 500);
            Release();
            Escape();
        };
        EXPECT_EQ(Open(kForm), IDCANCEL);
        std::vector<Scroll> expected(c.steps, Scroll{SB_LINEDOWN, 0});
        expected.push_back({SB_ENDSCROLL, 0});
        EXPECT_EQ(Scrolls(), expected);
    }
}

TEST_F(ScrollBarTest, AHeldPageAreaStopsWhenTheThumbReachesThePointer) {
    platform::Point pointer;
    recorder.onInit = [&](HWND dialog) {
        SetUpBar(dialog);
        // The pointer rests just inside the right end of the track, so the thumb has to travel
        // nearly the whole way to reach it.
        pointer = {origin.x + geometry.track.right - 2, origin.y + geometry.track.top + 2};
        MoveTo(pointer);
        Press();
        Wait(2000);
        Release();
        Escape();
    };
    recorder.answer = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<BOOL> {
        if (message == WM_HSCROLL && wParam == SB_PAGEDOWN) {
            HWND from = HIWORD(static_cast<DWORD>(lParam));
            // A bar does not move its own thumb; the dialog has to set the position. One step for
            // each page message brings the thumb towards the pointer, and without it the repeats
            // would have no reason to stop.
            SetScrollPos(from, SB_CTL, static_cast<int16_t>(GetScrollPos(from, SB_CTL) + 1), TRUE);
        }
        return std::nullopt;
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    std::vector<Scroll> scrolls = Scrolls();
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(scrolls.back(), (Scroll{SB_ENDSCROLL, 0}));
    auto pages = std::count(scrolls.begin(), scrolls.end(), Scroll{SB_PAGEDOWN, 0});
    // At 400 ms and then every 50 ms, a hold of 2000 ms would give 34 messages if nothing stopped
    // it, so the upper limit of five is a real test.
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 5);  // five steps take the thumb from 5 to the end; holding on gave no more
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndDropsItsPosition) {
    recorder.onInit = [&](HWND dialog) {
        SetUpBar(dialog);
        // The same bar is laid out again with its thumb at 7. The distance between the two thumbs
        // is how far the pointer has to move for that position, whatever the bar's size in pixels.
        platform::ScrollBarGeometry atSeven = platform::HorzScrollBarLayout(
            {0, 0, geometry.rightArrow.right, geometry.leftArrow.bottom}, 0, 10, 7);
        platform::Point grab = At(geometry.thumb);
        MoveTo(grab);
        Press();
        MoveTo({grab.x + atSeven.thumb.left - geometry.thumb.left, grab.y});
        MoveTo({grab.x + atSeven.thumb.left - geometry.thumb.left, grab.y + 3});  // no new position, no message
        // Far beyond the right arrow the position is held at the end of the range, 10.
        MoveTo({origin.x + geometry.rightArrow.right + 50, grab.y});
        Release();
        Escape();
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    // Each new position is tracked once; letting go then reports the final one and ends the
    // scroll.
    EXPECT_THAT(Scrolls(), ElementsAre(Scroll{SB_THUMBTRACK, 7}, Scroll{SB_THUMBTRACK, 10}, Scroll{SB_THUMBPOSITION, 10},
                                       Scroll{SB_ENDSCROLL, 0}));
}

TEST_F(ScrollBarTest, ADisabledBarIgnoresTheMouse) {
    recorder.onInit = [&](HWND dialog) {
        SetUpBar(dialog);
        // The bar is disabled only after SetUpBar, so the click lands on an arrow that would
        // otherwise scroll.
        EnableWindow(bar, FALSE);
        ClickAt(At(geometry.rightArrow));
        Escape();
    };
    EXPECT_EQ(Open(kForm), IDCANCEL);
    EXPECT_TRUE(Scrolls().empty());
}

TEST_F(ScrollBarTest, APositionStaysInsideTheRange) {
    recorder.onInit = [](HWND dialog) {
        HWND bar = GetDlgItem(dialog, kBar);
        SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
        struct Case {
            int16_t set;
            int16_t previous;
            int16_t kept;
        };
        // The cases depend on their order, since each call returns the position that the one
        // before it kept: 15 is held at 10, and 10 is then the previous value for -3.
        for (Case c : {Case{4, 0, 4}, Case{15, 4, 10}, Case{-3, 10, 0}}) {
            EXPECT_EQ(SetScrollPos(bar, SB_CTL, c.set, TRUE), c.previous) << c.set;
            EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.kept) << c.set;
        }
        SetScrollRange(bar, SB_CTL, 2, 4, FALSE);
        // The position was 0, below the new range of 2 to 4, so narrowing the range alone moves it
        // up to 2.
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 2);
        int16_t low = 0;
        int16_t high = 0;
        GetScrollRange(bar, SB_CTL, &low, &high);
        EXPECT_EQ(low, 2);
        EXPECT_EQ(high, 4);
        EXPECT_EQ(GetScrollPos(bar, SB_HORZ), 0);  // only bar controls have positions
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(Open(kForm), 0);
}

// ---- statics --------------------------------------------------------------------------------

TEST_F(ControlsTest, IconStaticsShowTheModulesIconOrOneSetLaterAtIconSize) {
    recorder.onInit = [&](HWND dialog) {
        HWND named = GetDlgItem(dialog, kModuleIcon);
        HWND later = GetDlgItem(dialog, kLaterIcon);
        // Comparing handles works only because loading the same icon twice gives the same handle.
        EXPECT_EQ(SendMessage(named, STM_GETICON, 0, 0), LoadIcon(instance, MAKEINTRESOURCE(kIconId)));
        HICON stop = LoadIcon(0, MAKEINTRESOURCE(IDI_HAND));
        // STM_SETICON returns the icon it replaces; 0 shows that this static had none before.
        EXPECT_EQ(SendMessage(later, STM_SETICON, stop, 0), 0);
        EXPECT_EQ(SendMessage(later, STM_GETICON, 0, 0), stop);
        for (HWND icon : {named, later}) {
            RECT r = ScreenRect(icon);
            EXPECT_EQ(r.right - r.left, 32);
            EXPECT_EQ(r.bottom - r.top, 32);
        }
        EndDialog(dialog, 0);
    };
    EXPECT_EQ(Open(kIcons), 0);
}

}  // namespace
}  // namespace dialogtest
