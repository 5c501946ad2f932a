// The configuration dialog: six bars with value labels, three check boxes,
// the password and About buttons; OK writes all nine settings.
#include "settings/configure_dialog.h"

#include <cstdio>

#include "password/change_password.h"
#include "settings/resource_texts.h"
#include "settings/settings.h"
#include "shell/module_values.h"

namespace {

// Runs the configuration dialog. On start it loads texts and settings and fills labels, bars and
// boxes; from then on the controls themselves hold the choices, and the profile file is written
// only when OK reads them back. The Bars table links each bar to its label, range and prefix. The
// bars for population and energy levels use a scale that turns coarse above 100, so their values
// pass through ValueToPosition on the way in and PositionToValue on the way out.
constexpr WORD ChangePasswordTemplate = 2000;
constexpr const char* AboutTemplate = "About";  // stored as "ABOUT"; template names match without case
constexpr int16_t BirthBox = 112;
constexpr int16_t DeathBox = 113;
constexpr int16_t ProtectBox = 114;
constexpr int16_t SetPasswordButton = 115;
constexpr int16_t AboutButton = 116;

// Positions run from 0 to maximum, and page is the distance of one page click. For a stepped bar,
// maximum is a position and not a setting.
struct BarInfo {
    int16_t bar;
    int16_t label;
    int16_t maximum;
    const char* prefix;
    bool stepped;   // positions above 100 stand for steps of 10
    int16_t page;
};

// With the stepped scale, maximum 390 means a setting of (390 - 90) * 10 = 3000, and 500 means
// 4100. These match the ranges in ModuleSettingOptions, so change both together.
const BarInfo Bars[] = {
    {101, 100, 10, "Red: ", false, 2},
    {103, 102, 10, "Green: ", false, 2},
    {105, 104, 10, "Blue: ", false, 2},
    {107, 106, 390, "Max Number of Quorls: ", true, 10},
    {109, 108, 500, "Sustenance Level: ", true, 10},
    {111, 110, 500, "Reproduction Level: ", true, 10},
};

// Returns null for an id that is not in the table; Scroll relies on that.
const BarInfo* BarWithId(int16_t id) {
    for (const BarInfo& info : Bars) {
        if (info.bar == id) return &info;
    }
    return nullptr;
}

// Only for ids known to be in Bars, since the result of the search is used without a null test.
const BarInfo& Bar(int16_t id) {
    return *BarWithId(id);
}

// The range must be set before the position, because a scroll bar limits the position to its
// current range. Only the second call redraws.
void SetupBar(HWND dialog, int16_t id, int16_t position) {
    HWND bar = GetDlgItem(dialog, id);
    SetScrollRange(bar, SB_CTL, 0, Bar(id).maximum, FALSE);
    SetScrollPos(bar, SB_CTL, position, TRUE);
}

int16_t BarPosition(HWND dialog, int16_t id) {
    return GetScrollPos(GetDlgItem(dialog, id), SB_CTL);
}

// The texts come first: LoadSettings takes its section name and the protection key's name from
// them.
BOOL StartConfigure(HWND dialog) {
    LoadResourceTexts();
    LoadSettings();
    // Labels show the loaded value, while a stepped bar can only stand on a step. A MaxQuorls of
    // 512 is labelled 512, but its bar stands at 141, which OK saves as 510 even if the bar was
    // not touched.
    SetValueLabel(dialog, 100, Settings.Red, Bar(101).prefix);
    SetValueLabel(dialog, 102, Settings.Green, Bar(103).prefix);
    SetValueLabel(dialog, 104, Settings.Blue, Bar(105).prefix);
    SetValueLabel(dialog, 106, Settings.MaxQuorls, Bar(107).prefix);
    SetValueLabel(dialog, 110, Settings.BabyLevel, Bar(111).prefix);
    SetValueLabel(dialog, 108, Settings.Sustenance, Bar(109).prefix);
    SetupBar(dialog, 101, Settings.Red);
    SetupBar(dialog, 103, Settings.Green);
    SetupBar(dialog, 105, Settings.Blue);
    SetupBar(dialog, 107, ValueToPosition(Settings.MaxQuorls));
    SetupBar(dialog, 111, ValueToPosition(Settings.BabyLevel));
    SetupBar(dialog, 109, ValueToPosition(Settings.Sustenance));
    SendDlgItemMessage(dialog, BirthBox, BM_SETCHECK, static_cast<WPARAM>(Settings.BirthColor), 0);
    SendDlgItemMessage(dialog, DeathBox, BM_SETCHECK, static_cast<WPARAM>(Settings.DeathColor), 0);
    SendDlgItemMessage(dialog, ProtectBox, BM_SETCHECK, static_cast<WPARAM>(Settings.PWProtected), 0);
    return TRUE;
}

// The label shows the unlimited position, so a step past an end shows until SB_ENDSCROLL rewrites it.
BOOL Scroll(HWND dialog, WPARAM code, LPARAM lParam) {
    // The 16-bit message layout puts the bar's handle in the high word of lParam and the thumb
    // position in the low word; wParam holds the scroll code.
    HWND bar = HIWORD(static_cast<DWORD>(lParam));
    int position = GetScrollPos(bar, SB_CTL);
    const BarInfo* info = BarWithId(GetDlgCtrlID(bar));
    int page = info != nullptr ? info->page : 10;
    switch (code) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))); break;
    // SB_ENDSCROLL lands here and keeps the position read back from the bar, which is already
    // limited to the range.
    default: break;
    }
    int16_t pos = static_cast<int16_t>(position);
    SetScrollPos(bar, SB_CTL, pos, TRUE);
    // With Red at 10, a line down gives pos 11: the bar stays at 10, the label shows 11, and the
    // end of the scroll brings back 10.
    if (info != nullptr) SetValueLabel(dialog, info->label, info->stepped ? PositionToValue(pos) : pos, info->prefix);
    return FALSE;
}

BOOL WriteNumber(LPCSTR key, int value) {
    // Callers pass 16-bit values, so the longest text is "-32768", which takes 7 bytes with its
    // terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileString(Texts.SectionName, key, text, SettingsFile);
}

int16_t BoxState(HWND dialog, int16_t id) {
    return static_cast<int16_t>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Every key is written even after a failure, so as much as possible is kept.
BOOL SaveSettings(HWND dialog) {
    bool saved = true;
    // The &= operator evaluates its right side even when saved is already false; && would skip the
    // remaining writes.
    saved &= WriteNumber("Red", BarPosition(dialog, 101)) != 0;
    saved &= WriteNumber("Green", BarPosition(dialog, 103)) != 0;
    saved &= WriteNumber("Blue", BarPosition(dialog, 105)) != 0;
    saved &= WriteNumber("MaxQuorls", PositionToValue(BarPosition(dialog, 107))) != 0;
    saved &= WriteNumber("BabyLevel", PositionToValue(BarPosition(dialog, 111))) != 0;
    saved &= WriteNumber("Sustenance", PositionToValue(BarPosition(dialog, 109))) != 0;
    saved &= WriteNumber("BirthColor", BoxState(dialog, BirthBox)) != 0;
    saved &= WriteNumber("DeathColor", BoxState(dialog, DeathBox)) != 0;
    // VerifyPasswordBeforeClose reads the flag under this same key text, so both sides must keep
    // using Texts.ProtectedKey.
    saved &= WriteNumber(Texts.ProtectedKey, BoxState(dialog, ProtectBox)) != 0;
    if (!saved) {
        MessageBox(dialog, SettingsNotSavedText, SettingsNotSavedCaption, MB_OK | MB_ICONHAND);
        return TRUE;  // stays open so the choices are not lost
    }
    EndDialog(dialog, 1);
    return TRUE;
}

void ToggleBox(HWND dialog, int16_t id, LPARAM lParam) {
    // The high word of lParam is the notification code; a button can send others besides a click,
    // and those must not flip the mark.
    if (HIWORD(static_cast<DWORD>(lParam)) != BN_CLICKED) return;
    WPARAM next = SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) == 0 ? 1 : 0;
    SendDlgItemMessage(dialog, id, BM_SETCHECK, next, 0);
}

// The procedure instance must outlive the dialog. DialogBox returns only after the dialog has
// closed, so it can be freed right after. If none can be made, the button does nothing.
void ShowChangePassword(HWND dialog) {
    DLGPROC procedure = MakeProcInstance(DLGCHANGEPASSWORD, Shared.InstanceHandle);
    if (procedure == nullptr) return;
    DialogBox(Shared.InstanceHandle, MAKEINTRESOURCE(ChangePasswordTemplate), dialog, procedure);
    FreeProcInstance(procedure);
}

void ShowAbout(HWND dialog) {
    DLGPROC procedure = MakeProcInstance(ABOUTDLGPROC, Shared.InstanceHandle);
    if (procedure == nullptr) return;
    DialogBox(Shared.InstanceHandle, AboutTemplate, dialog, procedure);
    FreeProcInstance(procedure);
}

BOOL ConfigureCommand(HWND dialog, WPARAM id, LPARAM lParam) {
    switch (id) {
    case IDOK:
        return SaveSettings(dialog);
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    case BirthBox:
    case DeathBox:
    case ProtectBox:
        ToggleBox(dialog, static_cast<int16_t>(id), lParam);
        return FALSE;
    case SetPasswordButton:
        ShowChangePassword(dialog);
        return FALSE;
    case AboutButton:
        ShowAbout(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

BOOL SCREENSAVERCONFIGUREDIALOG(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return StartConfigure(dialog);
    case WM_HSCROLL:
        return Scroll(dialog, wParam, lParam);
    case WM_COMMAND:
        return ConfigureCommand(dialog, wParam, lParam);
    default:
        return FALSE;
    }
}

// Both branches meet at 100, since (100 - 90) * 10 is also 100. From there 101 gives 110 and 500
// gives 4100.
int16_t PositionToValue(int16_t position) {
    return static_cast<int16_t>(position <= 100 ? position : (position - 90) * 10);
}

// The integer division drops the remainder: 105 gives position 100, 512 gives 141, and 3000 gives
// 390. Values up to 100, negative ones included, pass through unchanged.
int16_t ValueToPosition(int16_t value) {
    return static_cast<int16_t>(value <= 100 ? value : (value - 100) / 10 + 100);
}

void SetValueLabel(HWND dialog, int16_t labelId, int16_t value, LPCSTR prefix) {
    // A longer text is cut to 80 characters and still ends with a zero.
    char text[81];
    std::snprintf(text, sizeof text, "%s%d", prefix, value);
    SetDlgItemText(dialog, labelId, text);
}
