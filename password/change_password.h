// The change-password dialog: checks the old password, compares the new one
// with its retyped copy and stores the encoded new password at once.
#pragma once

#include "platform/api.h"

struct ChangePasswordState {
    HWND OldEdit;             // edit 104
    HWND NewEdit;             // edit 105
    HWND RetypeEdit;          // edit 106
    HWND OkButton;            // button 1
    HWND OldLabel;            // label 100
    HWND NewLabel;            // label 101
    HWND RetypeLabel;         // label 102
    char StoredPassword[21];  // the encoded password read at start, cleared when the dialog ends
    BOOL HelpStarted;         // result of the last help request; carries over to later openings
};

extern ChangePasswordState ChangePassword;

BOOL DLGCHANGEPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
