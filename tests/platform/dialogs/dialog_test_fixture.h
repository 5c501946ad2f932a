// Dialog tests on a headless desktop: a small module of test templates,
// scripted input scheduled once a dialog exists (from its WM_INITDIALOG), and
// a dialog procedure that records the messages it is sent.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/core/desktop.h"
#include "platform/headless/headless_backend.h"
#include "platform/core/message_queue.h"
#include "platform/module.h"
#include "platform/core/window_manager.h"
#include "tests/support/headless_desktop.h"

namespace dialogtest {

using platform::DialogItemTemplate;
using platform::DialogTemplate;
using platform::InputEvent;

// Supplies a module of dialog templates, a dialog procedure that logs to the shared recorder, and
// a fixture that turns keys and clicks into timed input events. A test fills in recorder, then
// calls Open, which stays inside DialogBox until the dialog ends or the script runs dry. The
// onInit callback runs in between, when the controls exist and can be located for clicks.
// Afterwards the test reads Open's result together with recorder.seen or Commands. SetUp and
// TearDown both replace the recorder, so nothing in it carries over to another test.
constexpr ColorRef kScreenColour = 0x00336699;
// What Open gives when the script ran out while the dialog still waited for input.
constexpr int16_t kStuck = -1000;

// ---- templates ------------------------------------------------------------------------------

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFT | WS_GROUP;
// WS_VISIBLE is left out here, so a template has to add it; kHidden is the one that does not.
constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

enum : WORD { kForm = 100, kHidden = 101, kBroken = 102, kNarrow = 103, kPlain = 104, kIcons = 105 };

// Ids in the form.
enum : int16_t { kNameLabel = 10, kName = 11, kSecretLabel = 12, kSecret = 13, kCheck = 14, kBar = 15, kApply = 16 };
// Ids in the narrow template.
enum : int16_t { kFixed = 20, kScrolling = 21 };
// Ids in the icon template: the module's icon 7 named in the template, and one set later.
enum : int16_t { kModuleIcon = 40, kLaterIcon = 41 };
// The text "#7" in kIconItems refers to this number, so the two must change together.
constexpr WORD kIconId = 7;

// Four quarters of 16 by 16, each filled with a different character, so a mirrored, flipped or
// shifted icon gives different pixels.
inline const char* const kIconRows[32] = {
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "9999999999999999cccccccccccccccc",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
    "eeeeeeeeeeeeeeee................",
};
// The width and height must match the 32 rows of 32 characters above.
inline const platform::IconEntry kIconEntries[] = {{kIconId, kIconRows, 32, 32}};

// Item order is tab order, and a label's mnemonic moves the focus to the next control that can
// take it. Each label therefore stands directly before its edit: Alt+N goes to kName, Alt+S to
// kSecret.
inline const DialogItemTemplate kFormItems[] = {
    {kNameLabel, "static", "&Name:", kLabel, 5, 5, 40, 10},
    {kName, "edit", "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 5, 100, 12},
    {kSecretLabel, "static", "&Secret:", kLabel, 5, 20, 40, 10},
    {kSecret, "edit", "", kChild | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 50, 20, 100, 12},
    {kCheck, "button", "&Check", kChild | WS_TABSTOP | BS_CHECKBOX, 5, 35, 60, 12},
    {kBar, "scrollbar", "", kChild | WS_TABSTOP | SBS_HORZ, 5, 50, 100, 10},
    {IDOK, "button", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 65, 40, 14},
    {IDCANCEL, "button", "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 50, 65, 40, 14},
    {kApply, "button", "&Apply", kChild | WS_TABSTOP | BS_PUSHBUTTON, 95, 65, 40, 14},
};

inline const DialogItemTemplate kOkItems[] = {
    {IDOK, "button", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 40, 14},
};

// A valid button comes before the item with the unknown class, so the failure is not at the first
// control.
inline const DialogItemTemplate kBrokenItems[] = {
    {IDOK, "button", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 40, 14},
    {30, "nosuchclass", "", kChild, 10, 30, 40, 14},
};

// The two edits have the same width and differ in ES_AUTOHSCROLL: without it a single-line edit
// takes no more text than fits, with it the text scrolls.
inline const DialogItemTemplate kNarrowItems[] = {
    {kFixed, "edit", "", kChild | WS_BORDER | WS_TABSTOP, 5, 5, 30, 12},
    {kScrolling, "edit", "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 5, 20, 30, 12},
    {IDOK, "button", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 40, 40, 14},
};

// Width and height are 0 because an SS_ICON control takes its size from its icon. The second one
// starts without a name and so without an icon.
inline const DialogItemTemplate kIconItems[] = {
    {kModuleIcon, "static", "#7", kChild | SS_ICON, 5, 5, 0, 0},
    {kLaterIcon, "static", "", kChild | SS_ICON, 40, 5, 0, 0},
    {IDOK, "button", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 40, 40, 14},
};

// A template is found by number or by name: "NAMED" has a name and id 0, the others a null name
// and an id. kPlain has no font, unlike the rest.
inline const DialogTemplate kTemplates[] = {
    {nullptr, kForm, kFramed | WS_VISIBLE, 20, 20, 160, 85, "Form", "MS Sans Serif", 8, kFormItems, std::size(kFormItems)},
    {nullptr, kHidden, kFramed, 10, 10, 60, 30, "Hidden", "MS Sans Serif", 8, kOkItems, std::size(kOkItems)},
    {nullptr, kBroken, kFramed | WS_VISIBLE, 10, 10, 60, 50, "Broken", "MS Sans Serif", 8, kBrokenItems,
     std::size(kBrokenItems)},
    {nullptr, kNarrow, kFramed | WS_VISIBLE, 10, 10, 60, 60, "Narrow", "MS Sans Serif", 8, kNarrowItems,
     std::size(kNarrowItems)},
    {nullptr, kPlain, WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 60, 30, "Plain", nullptr, 0, kOkItems,
     std::size(kOkItems)},
    {"NAMED", 0, kFramed | WS_VISIBLE, 10, 10, 60, 30, "Named", "Helv", 8, kOkItems, std::size(kOkItems)},
    {nullptr, kIcons, kFramed | WS_VISIBLE, 10, 10, 80, 60, "Icons", "MS Sans Serif", 8, kIconItems,
     std::size(kIconItems)},
};

// Holds pointers into the arrays above, which are all static data and so outlive any desktop the
// module is registered on.
inline const platform::ModuleDefinition kTestModule = {
    "DLGTEST", "dialog tests", nullptr, nullptr, 0, nullptr, 0, kIconEntries, std::size(kIconEntries), kTemplates,
    std::size(kTemplates),
};

// ---- the recording dialog procedure ---------------------------------------------------------

struct Sent {
    HWND dialog;
    UINT message;
    WPARAM wParam;
    // For WM_COMMAND the high word is the notification code, while wParam is the control id alone.
    LPARAM lParam;
};

struct Recorder {
    std::vector<Sent> seen;  // the watched messages, in order
    // A message not listed here leaves no trace in seen, so a test interested in another one has
    // to add it before Open.
    std::vector<UINT> watched{WM_COMMAND, WM_HSCROLL, WM_SYSCOMMAND, WM_CLOSE};
    std::function<void(HWND)> onInit;  // schedules input and sets controls up
    // TRUE lets the dialog manager set the initial focus; a test whose onInit sets the focus
    // itself needs FALSE.
    BOOL initResult = TRUE;
    // Answers a message ahead of the recorder's own handling; nullopt lets it through.
    std::function<std::optional<BOOL>(HWND, UINT, WPARAM, LPARAM)> answer;

    bool Watched(UINT message) const {
        for (UINT w : watched) {
            if (w == message) return true;
        }
        return false;
    }
    // The watched messages of one kind, as (wParam, lParam) pairs.
    std::vector<std::pair<WPARAM, LPARAM>> Of(UINT message) const {
        // An empty result can mean that the message never came or that it was not being watched.
        std::vector<std::pair<WPARAM, LPARAM>> found;
        for (const Sent& s : seen) {
            if (s.message == message) found.emplace_back(s.wParam, s.lParam);
        }
        return found;
    }
};

inline Recorder recorder;

// Ends the dialog on OK and Cancel with their ids; everything else is left to the defaults.
inline BOOL RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before answer is asked, so messages that answer takes over still show up in seen.
    if (recorder.Watched(message)) recorder.seen.push_back({dialog, message, wParam, lParam});
    if (recorder.answer) {
        // A contained FALSE is an answer too and ends the handling here. If answer replies to
        // WM_INITDIALOG, onInit does not run.
        if (std::optional<BOOL> answer = recorder.answer(dialog, message, wParam, lParam)) return *answer;
    }
    switch (message) {
    case WM_INITDIALOG:
        if (recorder.onInit) recorder.onInit(dialog);
        return recorder.initResult;
    case WM_COMMAND:
        // BN_CLICKED is 0, so a command with an lParam of 0, as a dialog sends for Escape, passes
        // as well as a real click. Other notifications from these buttons do not end the dialog.
        if ((wParam == IDOK || wParam == IDCANCEL) && HIWORD(static_cast<DWORD>(lParam)) == BN_CLICKED) {
            // EndDialog only marks the dialog as finished; DialogBox returns this id after the
            // procedure has returned, and Open passes it on.
            EndDialog(dialog, static_cast<int16_t>(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        // FALSE hands the message to the dialog manager's default handling.
        return FALSE;
    }
}

// The commands (id, notification) the recorder saw.
inline std::vector<std::pair<int, int>> Commands() {
    std::vector<std::pair<int, int>> commands;
    for (auto [wParam, lParam] : recorder.Of(WM_COMMAND))
        commands.emplace_back(wParam, HIWORD(static_cast<DWORD>(lParam)));
    return commands;
}

// The pixels a control shows now, painted first if it waits for paint.
inline std::vector<ColorRef> PixelsOf(HWND control) {
    // Without this a control with a pending paint would give its old pixels.
    UpdateWindow(control);
    std::vector<ColorRef> pixels;
    platform::Surface* surface = platform::SurfaceOf(control);
    platform::Point origin = platform::ClientOriginInSurface(control);
    // The surface has its own coordinates, so the client area is moved to where the control lies
    // in it. With origin (10, 20) and a 40 by 14 client area, x runs from 10 to 49 and y from 20
    // to 33. The result has 560 entries, row by row, with client pixel (x, y) at index y * 40 + x.
    // The control must be a live window.
    platform::Rect area = platform::FindWindow(control)->ClientRect().Offset(origin.x, origin.y);
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) pixels.push_back(surface->Get(x, y));
    }
    return pixels;
}

// ---- the fixture ----------------------------------------------------------------------------

struct Mods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

class DialogTest : public testsupport::HeadlessDesktop {
protected:
    void SetUp() override {
        StartScreen(640, 480, kScreenColour);
        instance = platform::RegisterModule(kTestModule);
        recorder = Recorder{};
        lastTime_ = 0;
    }
    void TearDown() override {
        // Drops the callbacks before the desktop goes, so messages sent during the teardown cannot
        // reach a test's finished locals.
        recorder = Recorder{};
        HeadlessDesktop::TearDown();
    }

    int16_t Open(LPCSTR name, HWND owner = 0, DLGPROC procedure = RecordingProc) {
        try {
            return DialogBox(instance, name, owner, procedure);
        } catch (const platform::RunEnded&) {
            // RunEnded comes out of DialogBox when no input is left; turned into a value, it fails
            // one expectation and the test goes on.
            return kStuck;
        }
    }
    int16_t Open(WORD id, HWND owner = 0, DLGPROC procedure = RecordingProc) {
        // Packs the number into a name pointer, so both overloads share one path and one handling
        // of RunEnded.
        return Open(MAKEINTRESOURCE(id), owner, procedure);
    }

    // Each scheduled event comes 10 ms after the one before, and never before the present.
    void Schedule(InputEvent event) {
        // With lastTime_ at 0 and the clock at 500, two events get 510 and 520. If the script
        // already reaches 530, the next one gets 540 even though the clock is still at 500.
        lastTime_ = std::max<DWORD>(lastTime_, GetCurrentTime()) + 10;
        event.time = lastTime_;
        // Overwrites any position in the event: keys and buttons alike carry the place of the last
        // MoveTo.
        event.x = static_cast<int16_t>(pointer_.x);
        event.y = static_cast<int16_t>(pointer_.y);
        Backend().Schedule(event);
    }
    // Schedules nothing itself, it only moves the base for the next event: after an event at 510,
    // Wait(500) gives 1010 and the next event comes at 1020.
    void Wait(DWORD ms) { lastTime_ = std::max<DWORD>(lastTime_, GetCurrentTime()) + ms; }

    void KeyDown(WORD vk, BYTE character = 0, Mods mods = {}) { Schedule(KeyEvent(InputEvent::Kind::KeyDown, vk, character, mods)); }
    void KeyUp(WORD vk, BYTE character = 0, Mods mods = {}) { Schedule(KeyEvent(InputEvent::Kind::KeyUp, vk, character, mods)); }
    // Two events, so a full key stroke takes 20 ms of script time.
    void Key(WORD vk, BYTE character = 0, Mods mods = {}) {
        KeyDown(vk, character, mods);
        KeyUp(vk, character, mods);
    }
    // Shift travels as a flag on the Tab events; no Shift key is pressed or released. Alt works
    // the same way.
    void Tab(bool shift = false) { Key(VK_TAB, '\t', {shift, false, false}); }
    void Enter() { Key(VK_RETURN, '\r'); }
    void Escape() { Key(VK_ESCAPE, 0x1B); }
    void Space() { Key(VK_SPACE, ' '); }
    // A small letter is turned into its key code while the character keeps its case: 'n' (0x6E)
    // gives key 0x4E and character 'n'.
    void Alt(char letter) { Key(static_cast<WORD>(letter >= 'a' ? letter - 0x20 : letter), static_cast<BYTE>(letter), {false, false, true}); }
    // Types bytes as keys: letters and digits on their keys, the rest on one key that types any byte.
    void Type(std::string_view text) {
        for (char c : text) {
            BYTE byte = static_cast<BYTE>(c);
            WORD vk = 0xDF;
            // 'a' and 'A' both give key 0x41 and differ in the character and in the shift flag set
            // below.
            if (byte >= 'a' && byte <= 'z') vk = static_cast<WORD>(byte - 0x20);
            if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) vk = byte;
            if (byte == ' ') vk = VK_SPACE;
            // Only capitals set shift. A character such as '!' goes out on key 0xDF without it, as
            // the byte already says what is typed.
            Key(vk, byte, {byte >= 'A' && byte <= 'Z', false, false});
        }
    }

    void MoveTo(platform::Point at) {
        // Set before Schedule, which copies pointer_ into the event; the other way round the move
        // would carry the old position.
        pointer_ = at;
        InputEvent event;
        event.kind = InputEvent::Kind::PointerMove;
        Schedule(event);
    }
    void Press() { Schedule(ButtonEvent(InputEvent::Kind::ButtonDown)); }
    void Release() { Schedule(ButtonEvent(InputEvent::Kind::ButtonUp)); }
    // Takes 30 ms of script time, so two calls in a row press 30 ms apart, within the usual
    // double-click time. Put a Wait between them for separate clicks.
    void ClickAt(platform::Point at) {
        MoveTo(at);
        Press();
        Release();
    }
    // The position is read now, not when the event is played, so the control must already exist
    // and must not move before then.
    void Click(HWND control) { ClickAt(CentreOf(control)); }

    static RECT ScreenRect(HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }
    static platform::Point CentreOf(HWND window) {
        RECT r = ScreenRect(window);
        // In screen coordinates, as the pointer events are. Halves are cut off: edges 10 and 51
        // give 30.
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    HINSTANCE instance = 0;

private:
    static InputEvent KeyEvent(InputEvent::Kind kind, WORD vk, BYTE character, Mods mods) {
        // Time and position are left unset here, since Schedule fills them in.
        InputEvent event;
        event.kind = kind;
        event.vk = vk;
        event.character = character;
        event.shift = mods.shift;
        event.ctrl = mods.ctrl;
        event.alt = mods.alt;
        return event;
    }
    static InputEvent ButtonEvent(InputEvent::Kind kind) {
        InputEvent event;
        event.kind = kind;
        event.button = platform::Button::Left;
        return event;
    }

    // Time of the latest scheduled event or the end of the latest Wait, whichever was called last.
    DWORD lastTime_ = 0;
    // Starts at the centre of the 640 by 480 screen, so a Press without a MoveTo lands there.
    platform::Point pointer_{320, 240};
};

}  // namespace dialogtest
