// The module's dialog templates, in dialog units.
#include "resources/resources.h"

namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;

// Lays out the module's five dialogs as constant tables. Style constants feed one item table per
// dialog, and ModuleDialogs ties each table to its number or name, frame, caption and font, with
// the length taken from the table itself. An item reads as id, window class, text, style, then x,
// y, width and height. Dialog procedures address controls by these ids, so changing one here needs
// the same change there.
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;
constexpr DWORD Label = Child | SS_LEFT | WS_GROUP;  // left-aligned labels start a group
constexpr DWORD Centred = Child | SS_CENTER;
constexpr DWORD Icon = Child | SS_ICON;
constexpr DWORD PasswordEdit = Child | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_PASSWORD;
constexpr DWORD DefaultButton = Child | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD Button = Child | WS_TABSTOP | BS_PUSHBUTTON;
// BS_CHECKBOX does not change its own mark on a click. ToggleBox in the configuration dialog does
// it, so an automatic style here would toggle twice.
constexpr DWORD CheckBox = Child | WS_TABSTOP | BS_CHECKBOX;
constexpr DWORD GroupBox = Child | BS_GROUPBOX;
constexpr DWORD Bar = Child | WS_TABSTOP | SBS_HORZ;
constexpr DWORD Rule = Child | SS_BLACKRECT;

constexpr DWORD ModalFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Each label stands right before its edit field because the dialog manager passes a label's Alt
// letter on to the next control: Alt+O lands in field 104. Ids 1 and 2 are IDOK and IDCANCEL.
const DialogItemTemplate ChangePasswordItems[] = {
    {100, "static", "&Old Password:", Label, 5, 5, 80, 12},
    {104, "edit", "", PasswordEdit, 85, 5, 80, 12},
    {101, "static", "&New Password:", Label, 5, 22, 80, 12},
    {105, "edit", "", PasswordEdit, 85, 22, 80, 12},
    {102, "static", "&Retype New Password:", Label, 5, 39, 80, 12},
    {106, "edit", "", PasswordEdit, 85, 39, 80, 12},
    {1, "button", "OK", DefaultButton, 5, 60, 40, 15},
    {109, "button", "&Help", Button, 65, 60, 40, 15},
    {2, "button", "Cancel", Button, 125, 60, 40, 15},
};

// The two message lines share id -1, so code cannot tell them apart by id. The icon is 0 by 0
// because an SS_ICON control takes its size from the icon.
const DialogItemTemplate PasswordPromptItems[] = {
    {108, "static", "", Icon, 5, 5, 0, 0},
    {-1, "static", "The screen saver you are using is password protected.", Label, 30, 5, 195, 12},
    {-1, "static", "Please enter the password to disable the screen saver.", Label, 30, 17, 195, 12},
    {103, "static", "Password:", Label, 30, 35, 40, 12},
    {107, "edit", "", PasswordEdit, 85, 35, 120, 12},
    {1, "button", "OK", DefaultButton, 50, 55, 40, 15},
    {2, "button", "Cancel", Button, 140, 55, 40, 15},
};

const DialogItemTemplate InvalidPasswordItems[] = {
    {108, "static", "", Icon, 5, 5, 0, 0},
    {-1, "static", "Incorrect password;\n\nCheck your screen saver password and try again.", Label, 30, 5, 195, 40},
    {1, "button", "OK", DefaultButton, 95, 40, 40, 15},
};

// Each label id is one below its bar's id, and the Bars table repeats the pairs: label 106 goes
// with bar 107. StartConfigure replaces the six label texts with prefix and value, such as "Red:
// 1". Ids need to be unique within one dialog only; 106 is an edit field in the change-password
// dialog.
const DialogItemTemplate ConfigureItems[] = {
    {106, "static", "Max Number of Quorls", Label, 5, 10, 115, 10},
    {107, "scrollbar", "", Bar, 5, 20, 110, 12},
    {108, "static", "Sustanance Level", Label, 5, 35, 115, 10},
    {109, "scrollbar", "", Bar, 5, 45, 110, 12},
    {110, "static", "Birth Level", Label, 5, 60, 115, 10},
    {111, "scrollbar", "", Bar, 5, 70, 110, 12},
    {112, "button", "Show new quorls as green pixels", CheckBox, 5, 83, 115, 12},
    {113, "button", "Show dead quorls as red pixels", CheckBox, 5, 95, 115, 12},
    {-1, "button", "Nutrition Levels", GroupBox, 125, 5, 60, 100},
    {100, "static", "Red", Label, 130, 20, 50, 10},
    {101, "scrollbar", "", Bar, 130, 30, 50, 12},
    {102, "static", "Green", Label, 130, 45, 50, 10},
    {103, "scrollbar", "", Bar, 130, 55, 50, 12},
    {104, "static", "Blue", Label, 130, 70, 50, 10},
    {105, "scrollbar", "", Bar, 130, 80, 50, 12},
    {114, "button", "Enable Password", CheckBox, 5, 110, 90, 15},
    {115, "button", "Set Password...", Button, 100, 110, 85, 15},
    {1, "button", "OK", DefaultButton, 5, 130, 50, 15},
    {2, "button", "Cancel", Button, 70, 130, 50, 15},
    {116, "button", "Help...", Button, 135, 130, 50, 15},
};

// The text "#100" names icon 100 from ModuleIcons. Each line of the description is a label with
// its own y, so new text must be broken by hand and stay within the box height of 210; the last
// label ends at 205.
const DialogItemTemplate AboutItems[] = {
    {-1, "static", "#100", Icon, 10, 10, 0, 0},
    {-1, "static", "Quorls", Centred, 50, 10, 80, 10},
    {-1, "static", "A Windows Screen Saver", Centred, 30, 20, 120, 10},
    {-1, "static", "Quorls for Linux", Centred, 20, 30, 140, 10},
    {-1, "static", "by the Quorls team", Centred, 20, 40, 140, 10},
    {-1, "static", "colony code after the 1992 saver", Centred, 20, 50, 140, 10},
    {1, "button", "OK", DefaultButton, 70, 65, 40, 12},
    {-1, "static", "", Rule, 5, 82, 170, 2},
    {-1, "static", "Quorls is a screen saver that simulates a swarm", Label, 10, 90, 160, 10},
    {-1, "static", "of quorls eating the pixels on the screen.  As a", Label, 10, 100, 160, 10},
    {-1, "static", "quorl eats a pixel, the brightness of the pixel", Label, 10, 110, 160, 10},
    {-1, "static", "determines the energy received for that turn.", Label, 10, 120, 160, 10},
    {-1, "static", "The quorl burns an amount of energy each turn", Label, 10, 130, 160, 10},
    {-1, "static", "in order to live.  If the total enery level", Label, 10, 140, 160, 10},
    {-1, "static", "for a quorl falls below 0, the quorl dies.", Label, 10, 150, 160, 10},
    {-1, "static", "The Sustenance level is the energy cost of", Label, 10, 165, 160, 10},
    {-1, "static", "living for a turn.", Label, 10, 175, 160, 10},
    {-1, "static", "The Reproduction level is how much energy", Label, 10, 185, 160, 10},
    {-1, "static", "needed before a quorl can reproduce", Label, 10, 195, 160, 10},
};

// Takes the array by reference so that N is deduced. A plain pointer does not compile, which keeps
// a wrong length out of ModuleDialogs.
template <std::size_t N>
constexpr std::size_t CountOf(const DialogItemTemplate (&)[N]) {
    return N;
}

}  // namespace

// An entry has either a number with a null name, or a name with number 0 as for ABOUT. The code
// that opens a dialog repeats its number: 2000 in ShowChangePassword, 2001 in
// VerifyPasswordBeforeClose.
const DialogTemplate ModuleDialogs[] = {
    {nullptr, 2000, ModalFrame, 10, 20, 170, 80, "Change Password", "MS Sans Serif", 8, ChangePasswordItems,
     CountOf(ChangePasswordItems)},
    {nullptr, 2001, ModalFrame, 250, 175, 230, 75, "Quorls", "MS Sans Serif", 8, PasswordPromptItems,
     CountOf(PasswordPromptItems)},
    {nullptr, 2002, ModalFrame, 10, 20, 230, 60, "Quorls", "MS Sans Serif", 8, InvalidPasswordItems,
     CountOf(InvalidPasswordItems)},
    // Whether the configuration dialog is visible in its template is not fixed; it shows as a normal dialog.
    {nullptr, 2003, ModalFrame | WS_VISIBLE, 50, 50, 190, 150, "Quorls", "Helv", 8, ConfigureItems,
     CountOf(ConfigureItems)},
    // A visible pop-up with a caption bar and no system menu, in the system font.
    {"ABOUT", 0, WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 27, 180, 210, "About Quorls", nullptr, 0, AboutItems,
     CountOf(AboutItems)},
};
// Counted here because the header declares the array without a size, so sizeof works only where
// the initializer is visible.
const std::size_t ModuleDialogCount = sizeof ModuleDialogs / sizeof ModuleDialogs[0];
