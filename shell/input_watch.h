// The saver window's default handling: hides the cursor, refuses system
// commands that would switch the saver away, and turns user input into a
// close attempt (asking for the password when protection is on).
#pragma once

#include "platform/api.h"

// Manhattan distance the pointer may wander from its reference before the saver closes.
constexpr int MouseMoveTolerance = 3;

struct InputWatchState {
    BOOL MouseReferenceSet;  // the reference point has been captured
    POINT MouseReference;    // cursor position the movement is measured from
    BOOL CloseCheckActive;   // a close attempt is in progress or has succeeded
};

extern InputWatchState InputWatch;

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when the saver may close: unprotected, or the password prompt ended with 1.
BOOL VerifyPasswordBeforeClose(HWND window);
