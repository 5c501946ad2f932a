// The password prompt and the invalid-password notice. The typed and the
// stored password are cleared as soon as they have been compared.
#include "password/prompt.h"

#include "password/encoding.h"
#include "settings/resource_texts.h"

// Runs two nested modal dialogs: the prompt, and the notice it opens after a wrong password. OK
// compares the typed text with the stored one; a match ends the prompt with 1, while a mismatch
// shows the notice and then ends it with 0. The two procedures share Prompt: NoticeUp lets the
// prompt give up activation to the notice, and NoticeDismissed lets the notice give it back.
PromptState Prompt = {};

namespace {

constexpr int16_t IconControl = 108;
constexpr int16_t PasswordEdit = 107;
constexpr WORD NoticeTemplate = 2002;
constexpr int16_t PasswordBufferSize = 21;

void CentreOnScreen(HWND dialog) {
    RECT r;
    GetWindowRect(dialog, &r);
    int cx = GetSystemMetrics(SM_CXSCREEN);
    int cy = GetSystemMetrics(SM_CYSCREEN);
    // Half the screen less half the dialog: on a 640-pixel screen a 300-pixel dialog gets x = 320
    // + (-300) / 2 = 170.
    int x = cx / 2 + (r.left - r.right) / 2;
    int y = cy / 2 + (r.top - r.bottom) / 2;
    MoveWindow(dialog, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(r.right - r.left),
               static_cast<int16_t>(r.bottom - r.top), FALSE);
}

BOOL StartPrompt(HWND dialog) {
    SendDlgItemMessage(dialog, IconControl, STM_SETICON, LoadIcon(0, MAKEINTRESOURCE(IDI_EXCLAMATION)), 0);
    SetWindowText(dialog, Texts.DisplayName);
    CentreOnScreen(dialog);
    PostMessage(GetDlgItem(dialog, PasswordEdit), EM_LIMITTEXT, 20, 0);
    ShowWindow(dialog, SW_SHOWNORMAL);
    // Greys Close in this window's own copy of the system menu, which CancelPrompt reverts;
    // PromptSystemCommand also swallows SC_CLOSE.
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    return 1;
}

bool TypedPasswordMatches(HWND dialog) {
    char typed[PasswordBufferSize] = {};
    char stored[PasswordBufferSize] = {};
    GetDlgItemText(dialog, PasswordEdit, typed, PasswordBufferSize);
    // With no stored value the default is empty, and then only an empty entry matches, as encoding
    // keeps the length.
    GetPrivateProfileString(Texts.PasswordSection, Texts.PasswordKey, "", stored, PasswordBufferSize,
                            Texts.PasswordFile);
    EncodePassword(typed);
    bool match = lstrcmpi(stored, typed) == 0;
    ClearSecret(typed, sizeof typed);
    ClearSecret(stored, sizeof stored);
    return match;
}

BOOL CancelPrompt(HWND dialog) {
    GetSystemMenu(dialog, TRUE);
    EndDialog(dialog, 0);
    return 0;
}

void ShowNotice(HWND dialog) {
    HINSTANCE instance = GetWindowWord(dialog, GWW_HINSTANCE);
    // Set before DialogBox, because the notice takes activation as it opens and DLGGETPASSWORD
    // would otherwise refuse to let go. DialogBox returns once the notice has ended, so the flag
    // covers its whole life.
    Prompt.NoticeUp = TRUE;
    DLGPROC notice = MakeProcInstance(DLGINVALIDPASSWORD, instance);
    if (notice != nullptr) {
        DialogBox(instance, MAKEINTRESOURCE(NoticeTemplate), dialog, notice);
        FreeProcInstance(notice);
    }
    Prompt.NoticeUp = FALSE;
}

BOOL PromptCommand(HWND dialog, WPARAM id) {
    switch (id) {
    case IDOK:
        if (TypedPasswordMatches(dialog)) {
            EndDialog(dialog, 1);
            return 1;
        }
        ShowNotice(dialog);
        return CancelPrompt(dialog);  // a wrong password ends the prompt as Cancel does
    case IDCANCEL:
        return CancelPrompt(dialog);
    default:
        return 0;
    }
}

// A nonzero return marks the command as handled, so its default action does not run; the dialog
// handle serves as such a value.
BOOL PromptSystemCommand(HWND dialog, WPARAM command) {
    switch (command) {
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
        return Prompt.NoticeUp ? 0 : static_cast<BOOL>(dialog);  // the notice handles switching while it is up
    case SC_CLOSE:
    case SC_TASKLIST:
    case SC_HOTKEY:
        return 1;
    default:
        return 0;
    }
}

BOOL StartNotice(HWND dialog) {
    // Could still be TRUE from an earlier notice, and this one would then give up activation
    // before it was answered.
    Prompt.NoticeDismissed = FALSE;
    SendDlgItemMessage(dialog, IconControl, STM_SETICON, LoadIcon(0, MAKEINTRESOURCE(IDI_HAND)), 0);
    ShowWindow(dialog, SW_SHOWNORMAL);
    SetWindowText(dialog, Texts.DisplayName);
    return 1;
}

BOOL NoticeSystemCommand(HWND dialog, WPARAM command) {
    switch (command) {
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
        return static_cast<BOOL>(dialog);
    case SC_TASKLIST:
    case SC_HOTKEY:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

BOOL DLGGETPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        return wParam == 0 && !Prompt.NoticeUp ? 1 : 0;  // keeps the activation unless the notice took it
    case WM_INITDIALOG:
        return StartPrompt(dialog);
    case WM_COMMAND:
        return PromptCommand(dialog, wParam);
    case WM_SYSCOMMAND:
        return PromptSystemCommand(dialog, wParam);
    default:
        return 0;
    }
}

BOOL DLGINVALIDPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_NCACTIVATE:
        return wParam == 0 && !Prompt.NoticeDismissed ? 1 : 0;
    case WM_INITDIALOG:
        return StartNotice(dialog);
    case WM_COMMAND:
        // Any command answers the notice. The flag is set before EndDialog, because closing
        // deactivates the window and the WM_NCACTIVATE case would otherwise refuse that.
        Prompt.NoticeDismissed = TRUE;
        EndDialog(dialog, 1);
        return 1;
    case WM_SYSCOMMAND:
        return NoticeSystemCommand(dialog, wParam);
    default:
        return 0;
    }
}
