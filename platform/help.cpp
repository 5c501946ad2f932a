// The help engine, until the help window exists: no help file can be shown.
#include "platform/api.h"

BOOL WinHelp(HWND, LPCSTR, UINT, DWORD) { return FALSE; }
