// The desktop API a module of the 16-bit era expects: types, message numbers,
// styles and the operations on windows, messages, timers, pixels, dialogs,
// the profile file and resources. Modules include this header and nothing
// else of the platform.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- scalar types -----------------------------------------------------------
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint16_t;   // message numbers and ids are 16-bit
using BOOL = int16_t;
using WPARAM = WORD;
using LPARAM = LONG;
using LRESULT = LONG;
using ATOM = WORD;
using LPSTR = char*;
using LPCSTR = const char*;

// Handles are 16-bit, so a window handle fits the low or high word of an lParam.
using HANDLE = WORD;
using HWND = WORD;
using HINSTANCE = WORD;
using HMODULE = WORD;
using HDC = WORD;
using HICON = WORD;
using HCURSOR = WORD;
using HBRUSH = WORD;
using HGDIOBJ = WORD;
using HMENU = WORD;
using HHOOK = DWORD;     // the 32-bit value a hook installation hands back

using ColorRef = DWORD;  // 0x00BBGGRR
using COLORREF = ColorRef;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;

struct POINT {
    int16_t x;
    int16_t y;
};

struct RECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int16_t code, WPARAM wParam, MSG* message);
using FARPROC = void (*)();
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int16_t cbClsExtra;
    int16_t cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// ---- word and resource helpers ---------------------------------------------
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD low, WORD high) {
    return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr ColorRef RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) | (static_cast<ColorRef>(b) << 16);
}
// A resource named by number travels in a name pointer whose value is below 0x10000.
inline LPCSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// ---- window messages --------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_USER = 0x0400;

// Control messages (numbered per control class from WM_USER).
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT STM_SETICON = WM_USER + 0;
constexpr UINT STM_GETICON = WM_USER + 1;
constexpr UINT EM_GETSEL = WM_USER + 0;
constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
constexpr UINT BM_GETCHECK = WM_USER + 0;
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT BM_GETSTATE = WM_USER + 2;
constexpr UINT BM_SETSTATE = WM_USER + 3;
constexpr UINT BM_SETSTYLE = WM_USER + 4;

// Notification codes (high word of a WM_COMMAND lParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;

// Scroll codes and bar kinds.
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr int16_t SB_HORZ = 0;
constexpr int16_t SB_VERT = 1;
constexpr int16_t SB_CTL = 2;

// System commands (wParam of WM_SYSCOMMAND).
constexpr WORD SC_SIZE = 0xF000;
constexpr WORD SC_MOVE = 0xF010;
constexpr WORD SC_MINIMIZE = 0xF020;
constexpr WORD SC_MAXIMIZE = 0xF030;
constexpr WORD SC_NEXTWINDOW = 0xF040;
constexpr WORD SC_PREVWINDOW = 0xF050;
constexpr WORD SC_CLOSE = 0xF060;
constexpr WORD SC_KEYMENU = 0xF100;
constexpr WORD SC_RESTORE = 0xF120;
constexpr WORD SC_TASKLIST = 0xF130;
constexpr WORD SC_SCREENSAVE = 0xF140;
constexpr WORD SC_HOTKEY = 0xF150;

// Menu item flags.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;

// Message box types and answers.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;

// Virtual-key codes.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
// Punctuation keys, named by the US layout's unshifted and shifted symbols.
constexpr WORD VK_OEM_1 = 0xBA;       // ; :
constexpr WORD VK_OEM_PLUS = 0xBB;    // = +
constexpr WORD VK_OEM_COMMA = 0xBC;   // , <
constexpr WORD VK_OEM_MINUS = 0xBD;   // - _
constexpr WORD VK_OEM_PERIOD = 0xBE;  // . >
constexpr WORD VK_OEM_2 = 0xBF;       // / ?
constexpr WORD VK_OEM_3 = 0xC0;       // ` ~
constexpr WORD VK_OEM_4 = 0xDB;       // [ {
constexpr WORD VK_OEM_5 = 0xDC;       // \ |
constexpr WORD VK_OEM_6 = 0xDD;       // ] }
constexpr WORD VK_OEM_7 = 0xDE;       // ' "
constexpr WORD VK_OEM_8 = 0xDF;       // bytes the US keyboard has no key for
constexpr WORD VK_OEM_102 = 0xE2;     // < > beside the left Shift
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F12 = 0x7B;

// Hooks.
constexpr int16_t WH_MSGFILTER = -1;
constexpr int16_t MSGF_DIALOGBOX = 0;
constexpr int16_t MSGF_MESSAGEBOX = 1;

// Help engine commands.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;

// Window words and longs.
constexpr int16_t GWW_HINSTANCE = -6;
constexpr int16_t GWW_HWNDPARENT = -8;
constexpr int16_t GWW_ID = -12;
constexpr int16_t GWL_STYLE = -16;
constexpr int16_t GWL_EXSTYLE = -20;

// ShowWindow commands.
constexpr int16_t SW_HIDE = 0;
constexpr int16_t SW_SHOWNORMAL = 1;
constexpr int16_t SW_SHOW = 5;

// System metrics and device capabilities.
constexpr int16_t SM_CXSCREEN = 0;
constexpr int16_t SM_CYSCREEN = 1;
constexpr int16_t SM_PENWINDOWS = 41;
constexpr int16_t HORZRES = 8;
constexpr int16_t VERTRES = 10;

// Stock objects.
constexpr int16_t WHITE_BRUSH = 0;
constexpr int16_t LTGRAY_BRUSH = 1;
constexpr int16_t GRAY_BRUSH = 2;
constexpr int16_t DKGRAY_BRUSH = 3;
constexpr int16_t BLACK_BRUSH = 4;
constexpr int16_t NULL_BRUSH = 5;

// Pen extension.
constexpr WORD RPA_DEFAULT = 1;
using PENAPPPROC = void (*)(WORD, BOOL);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_SAVEBITS = 0x0800;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// Dialog template styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;

// Control styles.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_BLACKRECT = 0x4;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD SBS_HORZ = 0x0;

// Stock icons.
constexpr WORD IDI_APPLICATION = 32512;
constexpr WORD IDI_HAND = 32513;
constexpr WORD IDI_QUESTION = 32514;
constexpr WORD IDI_EXCLAMATION = 32515;
constexpr WORD IDI_ASTERISK = 32516;

// ---- windows and classes -----------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wndClass);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int16_t x, int16_t y,
                    int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
HWND GetDesktopWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetParent(HWND window);
WORD GetWindowWord(HWND window, int16_t index);
LONG GetWindowLong(HWND window, int16_t index);
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL ShowWindow(HWND window, int16_t command);
BOOL EnableWindow(HWND window, BOOL enable);
void SetWindowText(HWND window, LPCSTR text);
int16_t GetWindowText(HWND window, LPSTR buffer, int16_t size);
void GetWindowRect(HWND window, RECT* rect);
void GetClientRect(HWND window, RECT* rect);
void MoveWindow(HWND window, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void UpdateWindow(HWND window);

// ---- messages -------------------------------------------------------------------
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);
BOOL TranslateMessage(const MSG* message);
LONG DispatchMessage(const MSG* message);
void PostQuitMessage(int16_t exitCode);
UINT RegisterWindowMessage(LPCSTR name);

// ---- timers and time ----------------------------------------------------------------
UINT SetTimer(HWND window, UINT id, UINT period, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT id);
DWORD GetCurrentTime();

// ---- device contexts and pixels --------------------------------------------------------
HDC GetDC(HWND window);
int16_t ReleaseDC(HWND window, HDC dc);
inline ColorRef GetPixel(HDC dc, int16_t x, int16_t y);
inline ColorRef SetPixel(HDC dc, int16_t x, int16_t y, ColorRef color);
int16_t GetDeviceCaps(HDC dc, int16_t index);
HGDIOBJ GetStockObject(int16_t object);
int16_t GetSystemMetrics(int16_t index);

// ---- cursor -----------------------------------------------------------------------------
void GetCursorPos(POINT* point);
void SetCursorPos(int16_t x, int16_t y);
HCURSOR SetCursor(HCURSOR cursor);

// ---- profile file --------------------------------------------------------------------------
// Values outside the signed 16-bit range saturate to its ends.
int16_t GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file);
int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int16_t size,
                                LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// ---- module, resources and procedure instances -------------------------------------------------
int16_t LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int16_t size);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE instance);
HOOKPROC MakeProcInstance(HOOKPROC procedure, HINSTANCE instance);
void FreeProcInstance(DLGPROC procedure);
void FreeProcInstance(HOOKPROC procedure);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// ---- text ------------------------------------------------------------------------------------
LPSTR AnsiUpper(LPSTR text);
int16_t lstrcmpi(LPCSTR a, LPCSTR b);
int16_t lstrlen(LPCSTR text);

// ---- dialogs and controls ------------------------------------------------------------------
int16_t DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure);
void EndDialog(HWND dialog, int16_t result);
HWND GetDlgItem(HWND dialog, int16_t id);
int16_t GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);
void SetDlgItemText(HWND dialog, int16_t id, LPCSTR text);
int16_t GetDlgItemText(HWND dialog, int16_t id, LPSTR buffer, int16_t size);
int16_t GetScrollPos(HWND window, int16_t bar);
int16_t SetScrollPos(HWND window, int16_t bar, int16_t position, BOOL redraw);
void SetScrollRange(HWND window, int16_t bar, int16_t minimum, int16_t maximum, BOOL redraw);
void GetScrollRange(HWND window, int16_t bar, int16_t* minimum, int16_t* maximum);
int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL EnableMenuItem(HMENU menu, UINT id, UINT flags);

// ---- hooks and help ---------------------------------------------------------------------------
HHOOK SetWindowsHook(int16_t kind, HOOKPROC procedure);
BOOL UnhookWindowsHook(int16_t kind, HOOKPROC procedure);
LRESULT DefHookProc(int16_t code, WPARAM wParam, MSG* message, HHOOK* next);
BOOL WinHelp(HWND window, LPCSTR file, UINT command, DWORD data);

// ---- the pixel calls' fast path ---------------------------------------------------------------
// GetDC resolves a device context's surface and clip once, so GetPixel and SetPixel reach a pixel
// without a call. The platform fills these in; a module calls only GetPixel and SetPixel.
namespace dc_fast_path {

// A changed pixel as the fast path names it to the display, in the surface's coordinates.
struct LoggedPoint {
    int16_t x;
    int16_t y;
};

// The room a surface keeps for the pixels changed since the display last took them: the fast path
// puts a point at next while next is short of end, and leaves the rest to RecordChange.
struct ChangeRoom {
    LoggedPoint* next = nullptr;
    LoggedPoint* end = nullptr;
};

// 64-bit fields: no 16- or 32-bit store of the caller can alias them, so a loop keeps them in registers.
struct PixelWindow {
    DWORD* pixels = nullptr;  // the client area's (0, 0) in its surface
    int64_t stride = 0;       // pixels from one row to the next
    uint64_t width = 0;       // the visible area, from the client area's (0, 0); a context the inline
    uint64_t height = 0;      // path must leave to the platform has width 0
    ChangeRoom* room = nullptr;  // the surface's, when the display wants each changed pixel named
    void* recorder = nullptr;    // that surface
    int64_t originX = 0;         // the client area's (0, 0) in the surface, for the record
    int64_t originY = 0;
};

constexpr HDC kFirstHandle = 0x40;  // device context handles count up from here
constexpr unsigned kWindows = 8;     // contexts beyond the first few always take the checked path
extern PixelWindow windows[kWindows];

ColorRef CheckedGetPixel(HDC dc, int16_t x, int16_t y);
ColorRef CheckedSetPixel(HDC dc, int16_t x, int16_t y, ColorRef color);
// Names a changed pixel to the display when its room is full.
void RecordChange(const PixelWindow& window, int16_t x, int16_t y);

// The window of a context that has the fast path, else null.
inline const PixelWindow* Reach(HDC dc) {
    unsigned slot = static_cast<unsigned>(dc) - kFirstHandle;
    if (slot >= kWindows || windows[slot].width == 0) return nullptr;
    return &windows[slot];
}

// A window's area is all its context shows, so a pixel outside it is hidden without asking the platform.
inline bool Inside(const PixelWindow& w, int16_t x, int16_t y) {
    return static_cast<uint64_t>(x) < w.width && static_cast<uint64_t>(y) < w.height;
}

inline DWORD& PixelAt(const PixelWindow& w, int16_t x, int16_t y) {
    return w.pixels[y * w.stride + x];
}

}  // namespace dc_fast_path

// Not of the 16-bit desktop: a hint that the pixel will soon be read; it changes nothing. Unchecked, as a
// prefetch of an address outside the surface costs nothing and fails nowhere.
inline void PrefetchPixel(HDC dc, int16_t x, int16_t y) {
    unsigned slot = static_cast<unsigned>(dc) - dc_fast_path::kFirstHandle;
    if (slot >= dc_fast_path::kWindows) return;
    const dc_fast_path::PixelWindow& w = dc_fast_path::windows[slot];
    uintptr_t pixel = reinterpret_cast<uintptr_t>(w.pixels) + static_cast<uintptr_t>((y * w.stride + x) * 4);
#if defined(__x86_64__) || defined(__i386__)
    // GCC takes a function whose only effect is __builtin_prefetch for one without effects, and drops its calls.
    asm volatile("prefetcht0 (%0)" : : "r"(pixel));
#else
    __builtin_prefetch(reinterpret_cast<const void*>(pixel));
#endif
}

inline ColorRef GetPixel(HDC dc, int16_t x, int16_t y) {
    const dc_fast_path::PixelWindow* w = dc_fast_path::Reach(dc);
    if (w == nullptr) return dc_fast_path::CheckedGetPixel(dc, x, y);
    return dc_fast_path::Inside(*w, x, y) ? dc_fast_path::PixelAt(*w, x, y) : CLR_INVALID;
}

inline ColorRef SetPixel(HDC dc, int16_t x, int16_t y, ColorRef color) {
    const dc_fast_path::PixelWindow* w = dc_fast_path::Reach(dc);
    if (w == nullptr) return dc_fast_path::CheckedSetPixel(dc, x, y, color);
    if (!dc_fast_path::Inside(*w, x, y)) return CLR_INVALID;
    ColorRef stored = color & 0x00FFFFFFu;
    DWORD& pixel = dc_fast_path::PixelAt(*w, x, y);
    if (w->room == nullptr) {
        pixel = stored;
    } else if (pixel != stored) {  // a pixel that keeps its colour is no change for the display
        pixel = stored;
        dc_fast_path::ChangeRoom& room = *w->room;
        if (room.next != room.end) {
            *room.next++ = {static_cast<int16_t>(x + w->originX), static_cast<int16_t>(y + w->originY)};
        } else {
            dc_fast_path::RecordChange(*w, x, y);
        }
    }
    return stored;
}
