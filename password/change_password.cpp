// The change-password dialog. Old, new and retyped texts are cleared once
// used, and the stored password when the dialog ends; nothing is logged.
#include "password/change_password.h"

#include "password/encoding.h"
#include "settings/resource_texts.h"
#include "shell/module_values.h"

// Runs a modal dialog that replaces the stored password. WM_INITDIALOG must come first: it fills
// ChangePassword with the control handles and the encoded password from the profile, which the
// WM_COMMAND handlers then read. An empty StoredPassword means that no password is set, so the old
// field is disabled and its check skipped. OK checks, encodes and writes the new text, and stays
// in the dialog when a step fails; success and Cancel both close help and wipe StoredPassword.
ChangePasswordState ChangePassword = {};

namespace {

constexpr int16_t OldLabelId = 100;
constexpr int16_t NewLabelId = 101;
constexpr int16_t RetypeLabelId = 102;
constexpr int16_t OldEditId = 104;
constexpr int16_t NewEditId = 105;
constexpr int16_t RetypeEditId = 106;
constexpr int16_t HelpButtonId = 109;
constexpr DWORD HelpTopic = 9000;
constexpr int16_t PasswordBufferSize = 21;

void EnableNewFields(BOOL enable) {
    EnableWindow(ChangePassword.NewEdit, enable);
    EnableWindow(ChangePassword.NewLabel, enable);
    EnableWindow(ChangePassword.RetypeEdit, enable);
    EnableWindow(ChangePassword.RetypeLabel, enable);
}

// The answer is taken before ClearSecret wipes the local copy, since a wiped buffer would make
// every field look empty.
bool FieldIsEmpty(HWND dialog, int16_t id) {
    char text[PasswordBufferSize] = {};
    GetDlgItemText(dialog, id, text, PasswordBufferSize);
    bool empty = text[0] == '\0';
    ClearSecret(text, sizeof text);
    return empty;
}

// Leaves StoredPassword empty, which NewFieldChanged and ConfirmChange read as no password set, so
// call it only when the dialog is ending.
void ForgetStoredPassword() {
    ClearSecret(ChangePassword.StoredPassword, sizeof ChangePassword.StoredPassword);
}

void CloseHelp(HWND dialog) {
    if (ChangePassword.HelpStarted) WinHelp(dialog, Texts.HelpFile, HELP_QUIT, 0);
}

BOOL StartChangePassword(HWND dialog) {
    ChangePassword.OldEdit = GetDlgItem(dialog, OldEditId);
    ChangePassword.NewEdit = GetDlgItem(dialog, NewEditId);
    ChangePassword.RetypeEdit = GetDlgItem(dialog, RetypeEditId);
    ChangePassword.OkButton = GetDlgItem(dialog, IDOK);
    ChangePassword.OldLabel = GetDlgItem(dialog, OldLabelId);
    ChangePassword.NewLabel = GetDlgItem(dialog, NewLabelId);
    ChangePassword.RetypeLabel = GetDlgItem(dialog, RetypeLabelId);
    PostMessage(ChangePassword.OldEdit, EM_LIMITTEXT, 20, 0);
    PostMessage(ChangePassword.NewEdit, EM_LIMITTEXT, 20, 0);
    PostMessage(ChangePassword.RetypeEdit, EM_LIMITTEXT, 20, 0);
    GetPrivateProfileString(Texts.PasswordSection, Texts.PasswordKey, "", ChangePassword.StoredPassword,
                            sizeof ChangePassword.StoredPassword, Texts.PasswordFile);
    // With a password stored, the old one must be typed first; ChangeCommand enables the new
    // fields once that field holds text. Without one, typing starts in the new field, and Cancel
    // is the default button until NewFieldChanged finds text there.
    if (ChangePassword.StoredPassword[0] != '\0') {
        EnableNewFields(FALSE);
        SetFocus(ChangePassword.OldEdit);
    } else {
        EnableWindow(ChangePassword.OldEdit, FALSE);
        EnableWindow(ChangePassword.OldLabel, FALSE);
        SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
        EnableWindow(ChangePassword.OkButton, FALSE);
        SetFocus(ChangePassword.NewEdit);
    }
    return 0;  // the focus has been set
}

// With a stored password OK is enabled even for an empty new text, since confirming that writes an
// empty value and so removes the password. With none stored, OK and the default button follow
// whether the field holds text.
void NewFieldChanged(HWND dialog) {
    bool empty = FieldIsEmpty(dialog, NewEditId);
    if (ChangePassword.StoredPassword[0] != '\0') {
        EnableWindow(ChangePassword.OkButton, TRUE);
    } else if (!empty) {
        SendMessage(dialog, DM_SETDEFID, IDOK, 0);
        EnableWindow(ChangePassword.OkButton, TRUE);
    } else {
        SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
        EnableWindow(ChangePassword.OkButton, FALSE);
    }
}

void RefuseWithMessage(HWND dialog, LPCSTR text, const int16_t* emptied, int emptiedCount, HWND focus) {
    MessageBox(dialog, text, Texts.ChangeCaption, MB_OK | MB_ICONHAND);
    for (int i = 0; i < emptiedCount; ++i) SetDlgItemText(dialog, emptied[i], "");
    SetFocus(focus);
}

struct PasswordFields {
    char old[PasswordBufferSize];
    char fresh[PasswordBufferSize];
    char retyped[PasswordBufferSize];
};

void ClearFields(PasswordFields& fields) {
    ClearSecret(fields.old, sizeof fields.old);
    ClearSecret(fields.fresh, sizeof fields.fresh);
    ClearSecret(fields.retyped, sizeof fields.retyped);
}

// The new password is kept only when the profile really took it; otherwise the dialog stays open.
BOOL ConfirmChange(HWND dialog) {
    PasswordFields fields = {};
    GetDlgItemText(dialog, OldEditId, fields.old, PasswordBufferSize);
    GetDlgItemText(dialog, NewEditId, fields.fresh, PasswordBufferSize);
    GetDlgItemText(dialog, RetypeEditId, fields.retyped, PasswordBufferSize);
    EncodePassword(fields.old);
    bool oldWrong = ChangePassword.StoredPassword[0] != '\0' && lstrcmpi(fields.old, ChangePassword.StoredPassword) != 0;
    // Case is ignored, so "Secret" and "SECRET" pass as equal; EncodePassword upper-cases them to
    // the same stored text anyway.
    bool differ = lstrcmpi(fields.fresh, fields.retyped) != 0;  // compared before encoding
    if (oldWrong || differ) {
        // Wiped before the message box, which waits for the user while this function's buffers are
        // still on the stack.
        ClearFields(fields);
        if (oldWrong) {
            const int16_t emptied[] = {NewEditId, RetypeEditId, OldEditId};
            RefuseWithMessage(dialog, Texts.WrongOldMessage, emptied, 3, ChangePassword.OldEdit);
        } else {
            const int16_t emptied[] = {NewEditId, RetypeEditId};
            RefuseWithMessage(dialog, Texts.MismatchMessage, emptied, 2, ChangePassword.NewEdit);
        }
        return 0;
    }
    EncodePassword(fields.fresh);
    BOOL written = WritePrivateProfileString(Texts.PasswordSection, Texts.PasswordKey, fields.fresh, Texts.PasswordFile);
    ClearFields(fields);
    // StoredPassword still holds the old value here, so another attempt is checked against the old
    // password.
    if (!written) {
        MessageBox(dialog, PasswordNotSavedText, Texts.ChangeCaption, MB_OK | MB_ICONHAND);
        return 0;
    }
    // EndDialog only marks the dialog for closing; its window lives until the dialog procedure
    // returns, so CloseHelp can still use the handle.
    EndDialog(dialog, 1);
    CloseHelp(dialog);
    ForgetStoredPassword();
    return 1;
}

BOOL CancelChange(HWND dialog) {
    EndDialog(dialog, 0);
    CloseHelp(dialog);
    ForgetStoredPassword();
    return 0;
}

BOOL RequestHelp(HWND dialog) {
    ChangePassword.HelpStarted = WinHelp(dialog, Texts.HelpFile, HELP_CONTEXT, HelpTopic);
    if (!ChangePassword.HelpStarted) MessageBox(dialog, Texts.HelpFailedMessage, Texts.DisplayName, MB_OK);
    return 0;
}

// The notification code in lParam does not reach this function, so focus changes arrive here as
// well as text changes. The edit cases work from the field's present text, so repeating them gives
// the same result.
BOOL ChangeCommand(HWND dialog, WPARAM id) {
    switch (id) {
    case OldEditId:
        EnableNewFields(FieldIsEmpty(dialog, OldEditId) ? FALSE : TRUE);
        return 0;
    case NewEditId:
        NewFieldChanged(dialog);
        return 0;
    case IDOK:
        return ConfirmChange(dialog);
    case IDCANCEL:
        return CancelChange(dialog);
    case HelpButtonId:
        return RequestHelp(dialog);
    default:
        return 0;
    }
}

}  // namespace

BOOL DLGCHANGEPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    // HelpMessage is a run-time value and cannot be a case label. The zero test keeps WM_NULL,
    // message 0, from counting as a help request.
    if (Shared.HelpMessage != 0 && message == Shared.HelpMessage) return RequestHelp(dialog);  // F1, via the hook
    switch (message) {
    case WM_INITDIALOG:
        return StartChangePassword(dialog);
    case WM_COMMAND:
        return ChangeCommand(dialog, wParam);
    default:
        return 0;
    }
}
