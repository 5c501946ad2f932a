// The About box.
#include "settings/configure_dialog.h"

// Closes the About box on OK, or on Cancel, which Esc sends without a button, and leaves other
// commands unhandled.
BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(dialog, TRUE);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
