// Modal dialogs, until the dialog manager replaces this: a template the
// platform cannot show fails the way a missing template does.
#include "platform/api.h"

int16_t DialogBox(HINSTANCE, LPCSTR, HWND, DLGPROC) { return -1; }
void EndDialog(HWND, int16_t) {}
HWND GetDlgItem(HWND, int16_t) { return 0; }
int16_t GetDlgCtrlID(HWND) { return 0; }
LRESULT SendDlgItemMessage(HWND, int16_t, UINT, WPARAM, LPARAM) { return 0; }
void SetDlgItemText(HWND, int16_t, LPCSTR) {}
int16_t GetDlgItemText(HWND, int16_t, LPSTR buffer, int16_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
}
int16_t GetScrollPos(HWND, int16_t) { return 0; }
int16_t SetScrollPos(HWND, int16_t, int16_t, BOOL) { return 0; }
void SetScrollRange(HWND, int16_t, int16_t, int16_t, BOOL) {}
void GetScrollRange(HWND, int16_t, int16_t* minimum, int16_t* maximum) {
    if (minimum != nullptr) *minimum = 0;
    if (maximum != nullptr) *maximum = 0;
}
int16_t MessageBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
HMENU GetSystemMenu(HWND, BOOL) { return 0; }
BOOL EnableMenuItem(HMENU, UINT, UINT) { return FALSE; }
