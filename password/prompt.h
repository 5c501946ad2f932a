// The password prompt shown before a protected saver closes, and the
// invalid-password notice it shows on a wrong entry.
#pragma once

#include "platform/api.h"

struct PromptState {
    BOOL NoticeUp;         // the notice is shown from the prompt
    BOOL NoticeDismissed;  // the notice has been answered
};

extern PromptState Prompt;

BOOL DLGGETPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
