// Input watch and close attempt of the saver window.
#include "shell/input_watch.h"

#include "password/prompt.h"
#include "settings/resource_texts.h"
#include "shell/module_values.h"

// Handles the saver window's messages and decides when input ends the saver. Keys and clicks go
// straight to CloseAttempt, while pointer moves and lost activation pass through WatchMouse, which
// first needs enough movement. CloseAttempt asks for the password if protection is on and then
// posts WM_CLOSE. InputWatch carries the reference point and the closing flag from one message to
// the next.
InputWatchState InputWatch = {};

namespace {

constexpr WORD PasswordPromptTemplate = 2001;

LRESULT CloseAttempt(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The prompt runs its own message loop, so this window can get input while it is open. Without
    // this test, that input would open a second prompt.
    if (InputWatch.CloseCheckActive) return 0;
    InputWatch.CloseCheckActive = TRUE;
    if (VerifyPasswordBeforeClose(Shared.MainWindow)) {
        PostMessage(window, WM_CLOSE, 0, 0);  // CloseCheckActive stays set: the saver is closing
    } else {
        InputWatch.CloseCheckActive = FALSE;
        SetFocus(window);
        // The pointer is still far from the old reference, so keeping it would bring the prompt
        // back on the next move. The next pointer message captures a new one.
        if (message == WM_MOUSEMOVE) InputWatch.MouseReferenceSet = FALSE;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// The first pointer message only captures the reference.
LRESULT WatchMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!InputWatch.MouseReferenceSet) {
        GetCursorPos(&InputWatch.MouseReference);
        InputWatch.MouseReferenceSet = TRUE;
        return DefWindowProc(window, message, wParam, lParam);
    }
    POINT now;
    GetCursorPos(&now);
    int dx = now.x - InputWatch.MouseReference.x;
    int dy = now.y - InputWatch.MouseReference.y;
    // Adds the distances along both axes: 3 right and 2 up count as 5. Movement equal to the
    // tolerance does not close yet.
    if ((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) > MouseMoveTolerance) {
        return CloseAttempt(window, message, wParam, lParam);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Moves the cursor one pixel diagonally so the click leaves a trace of movement.
void NudgeCursor() {
    POINT before, after;
    GetCursorPos(&before);
    SetCursorPos(static_cast<int16_t>(before.x + 1), static_cast<int16_t>(before.y + 1));
    GetCursorPos(&after);
    // True only if neither axis moved as asked, as in the bottom right corner; then the cursor
    // goes up and left instead. Otherwise it ends right and up of the start: from (100, 100)
    // through (101, 101) to (101, 99).
    if (after.x != before.x + 1 && after.y != before.y + 1) {
        SetCursorPos(static_cast<int16_t>(before.x - 1), static_cast<int16_t>(before.y - 1));
    } else {
        SetCursorPos(static_cast<int16_t>(before.x + 1), static_cast<int16_t>(before.y - 1));
    }
}

}  // namespace

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
        // Losing activation alone does not close the saver; the pointer must also have moved
        // beyond the tolerance.
        if (wParam == 0) return WatchMouse(window, message, wParam, lParam);  // losing activation
        break;
    case WM_SETCURSOR:
        SetCursor(0);
        break;
    case WM_NCACTIVATE:
        // While the prompt is open the change goes through, so the dialog can take over
        // activation.
        if (wParam == 0 && !InputWatch.CloseCheckActive) return 0;  // stay active while watching
        break;
    case WM_SYSCOMMAND:
        // Stops a second saver start and a close from the system menu. The WM_CLOSE posted by
        // CloseAttempt is a different message and is not held up here.
        if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
        break;
    case WM_MOUSEMOVE:
        return WatchMouse(window, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return CloseAttempt(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        NudgeCursor();
        return CloseAttempt(window, message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

BOOL VerifyPasswordBeforeClose(HWND window) {
    HINSTANCE instance = GetWindowWord(window, GWW_HINSTANCE);
    // Reads the flag from the profile at each attempt and does not use Settings. A missing key
    // counts as unprotected, and the saver may close at once.
    if (GetPrivateProfileInt(Texts.SectionName, Texts.ProtectedKey, 0, Texts.PasswordFile) == 0) return 1;
    DLGPROC prompt = MakeProcInstance(DLGGETPASSWORD, instance);
    // If the prompt cannot be set up, the answer is no, and the saver stays up.
    if (prompt == nullptr) return 0;
    int16_t result = DialogBox(instance, MAKEINTRESOURCE(PasswordPromptTemplate), window, prompt);
    FreeProcInstance(prompt);
    return result == 1 ? 1 : 0;  // 0 for cancelled, wrong, or a prompt that could not appear (-1)
}
