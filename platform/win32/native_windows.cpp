// The program's native windows: one window class for all of them, a DIB
// section per window holding its picture, and the messages Windows sends them
// turned into plain events for the backend.
#include <windows.h>
#include <windowsx.h>

#include <deque>
#include <map>

#include "platform/win32/native.h"
#include "platform/win32/native_bitmap.h"

namespace win32 {
namespace {

constexpr wchar_t kClassName[] = L"QuorlsWindow";

struct Picture {
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int scale = 1;
};

struct NativeState {
    std::map<HWND, Picture> pictures;
    std::deque<Event> events;
    bool pointerShown = true;
    int buttonsHeld = 0;
};
NativeState State;

std::wstring Wide(const std::string& latin1) {
    std::wstring wide;
    for (char c : latin1) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

HWND Handle(NativeWindow window) { return reinterpret_cast<HWND>(window); }

void FreePicture(Picture& picture) {
    if (picture.bitmap) DeleteObject(picture.bitmap);
    picture = Picture{};
}

void Paint(HWND window, HDC dc, const RECT& area) {
    auto found = State.pictures.find(window);
    if (found == State.pictures.end() || found->second.bitmap == nullptr) return;
    const Picture& picture = found->second;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, picture.bitmap);
    int s = picture.scale;
    // Whole blocks only, so each picture pixel stays a square of the same size.
    int left = area.left / s;
    int top = area.top / s;
    int right = (area.right + s - 1) / s;
    int bottom = (area.bottom + s - 1) / s;
    if (right > picture.width) right = picture.width;
    if (bottom > picture.height) bottom = picture.height;
    if (right > left && bottom > top) {
        if (s == 1) {
            BitBlt(dc, left, top, right - left, bottom - top, memory, left, top, SRCCOPY);
        } else {
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, left * s, top * s, (right - left) * s, (bottom - top) * s, memory, left, top, right - left,
                       bottom - top, SRCCOPY);
        }
    }
    SelectObject(memory, old);
    DeleteDC(memory);
}

bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

void Queue(HWND window, Event::Kind kind, int x, int y) {
    Event event;
    event.kind = kind;
    event.window = reinterpret_cast<NativeWindow>(window);
    event.x = x;
    event.y = y;
    event.shift = KeyHeld(VK_SHIFT);
    event.ctrl = KeyHeld(VK_CONTROL);
    event.alt = KeyHeld(VK_MENU);
    State.events.push_back(event);
}

void QueuePointer(HWND window, Event::Kind kind, LPARAM lParam, int button) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &at);
    Queue(window, kind, at.x, at.y);
    State.events.back().button = button;
    // Held buttons keep the pointer's messages coming to the window where they went down.
    if (kind == Event::Kind::ButtonDown && State.buttonsHeld++ == 0) SetCapture(window);
    if (kind == Event::Kind::ButtonUp && State.buttonsHeld > 0 && --State.buttonsHeld == 0) ReleaseCapture();
}

// The character the key types comes as the WM_CHAR that TranslateMessage has just queued behind it.
void QueueKey(HWND window, Event::Kind kind, WPARAM vk) {
    POINT at{};
    GetCursorPos(&at);
    Queue(window, kind, at.x, at.y);
    State.events.back().vk = static_cast<uint16_t>(vk);
    MSG typed;
    if (kind == Event::Kind::KeyDown &&
        (PeekMessageW(&typed, window, WM_CHAR, WM_CHAR, PM_REMOVE) ||
         PeekMessageW(&typed, window, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE))) {
        State.events.back().character = static_cast<uint16_t>(typed.wParam);
    }
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        Paint(window, dc, paint.rcPaint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(State.pointerShown ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)) : nullptr);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE: QueuePointer(window, Event::Kind::Move, lParam, 0); return 0;
    case WM_LBUTTONDOWN: QueuePointer(window, Event::Kind::ButtonDown, lParam, 0); return 0;
    case WM_RBUTTONDOWN: QueuePointer(window, Event::Kind::ButtonDown, lParam, 1); return 0;
    case WM_MBUTTONDOWN: QueuePointer(window, Event::Kind::ButtonDown, lParam, 2); return 0;
    case WM_LBUTTONUP: QueuePointer(window, Event::Kind::ButtonUp, lParam, 0); return 0;
    case WM_RBUTTONUP: QueuePointer(window, Event::Kind::ButtonUp, lParam, 1); return 0;
    case WM_MBUTTONUP: QueuePointer(window, Event::Kind::ButtonUp, lParam, 2); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: QueueKey(window, Event::Kind::KeyDown, wParam); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: QueueKey(window, Event::Kind::KeyUp, wParam); return 0;
    case WM_CHAR:
    case WM_SYSCHAR: return 0;  // taken with its key
    case WM_CLOSE: Queue(window, Event::Kind::Close, 0, 0); return 0;
    case WM_ACTIVATE:
        Queue(window, LOWORD(wParam) == WA_INACTIVE ? Event::Kind::Deactivated : Event::Kind::Activated, 0, 0);
        return 0;
    case WM_CAPTURECHANGED: State.buttonsHeld = 0; return 0;
    // Our own windows are all popups and children: Windows draws no frame, so nothing to size or move.
    case WM_NCDESTROY: {
        auto found = State.pictures.find(window);
        if (found != State.pictures.end()) {
            FreePicture(found->second);
            State.pictures.erase(found);
        }
        break;
    }
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ClassRegistered() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(100));
        windowClass.hCursor = nullptr;  // WM_SETCURSOR chooses
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

NativeWindow CreateNativeWindow(const WindowRequest& request) {
    if (!ClassRegistered()) return 0;
    DWORD style = request.parent ? WS_CHILD : WS_POPUP;
    DWORD extended = request.topmost ? WS_EX_TOPMOST : 0;
    // A window of its own (the settings) has a taskbar button; owned ones (prompts, boxes) go with their owner.
    if (!request.parent && !request.topmost && !request.owner) extended |= WS_EX_APPWINDOW;
    HWND window = CreateWindowExW(extended, kClassName, Wide(request.title).c_str(), style, request.rect.left, request.rect.top,
                                  request.rect.Width(), request.rect.Height(), Handle(request.parent ? request.parent : request.owner),
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    return reinterpret_cast<NativeWindow>(window);
}

void ShowNativeWindow(NativeWindow window, bool activate) {
    ShowWindow(Handle(window), activate ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (activate) SetForegroundWindow(Handle(window));
    UpdateWindow(Handle(window));
}

void HideNativeWindow(NativeWindow window) { ShowWindow(Handle(window), SW_HIDE); }

void MoveNativeWindow(NativeWindow window, const ScreenRect& rect) {
    SetWindowPos(Handle(window), nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void RetitleNativeWindow(NativeWindow window, const std::string& title) {
    SetWindowTextW(Handle(window), Wide(title).c_str());
}

void DestroyNativeWindow(NativeWindow window) { DestroyWindow(Handle(window)); }

void ActivateNativeWindow(NativeWindow window) {
    SetForegroundWindow(Handle(window));
    SetActiveWindow(Handle(window));
    SetFocus(Handle(window));
}

bool NativeWindowExists(NativeWindow window) { return window != 0 && IsWindow(Handle(window)); }

ScreenRect ClientArea(NativeWindow window) {
    RECT area{};
    GetClientRect(Handle(window), &area);
    return {area.left, area.top, area.right, area.bottom};
}

void SetPicture(NativeWindow window, int width, int height, int scale) {
    Picture& picture = State.pictures[Handle(window)];
    if (picture.bitmap && picture.width == width && picture.height == height && picture.scale == scale) return;
    FreePicture(picture);
    void* bits = nullptr;
    picture.bitmap = TopDownBitmap(nullptr, width, height, &bits);
    if (picture.bitmap == nullptr) return;
    picture.bits = static_cast<uint32_t*>(bits);
    picture.width = width;
    picture.height = height;
    picture.scale = scale < 1 ? 1 : scale;
}

uint32_t* PictureRow(NativeWindow window, int y) {
    auto found = State.pictures.find(Handle(window));
    if (found == State.pictures.end() || found->second.bits == nullptr) return nullptr;
    return found->second.bits + static_cast<std::size_t>(y) * found->second.width;
}

void ShowPicture(NativeWindow window, const ScreenRect& area) {
    auto found = State.pictures.find(Handle(window));
    if (found == State.pictures.end()) return;
    int s = found->second.scale;
    HDC dc = GetDC(Handle(window));
    if (dc == nullptr) return;
    GdiFlush();  // the rows were written behind GDI's back
    Paint(Handle(window), dc, RECT{area.left * s, area.top * s, area.right * s, area.bottom * s});
    ReleaseDC(Handle(window), dc);
}

bool WaitEvent(int timeoutMs, Event& event) {
    uint64_t start = ClockMs();
    for (;;) {
        MSG message;
        while (State.events.empty() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!State.events.empty()) {
            event = State.events.front();
            State.events.pop_front();
            return true;
        }
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            uint64_t spent = ClockMs() - start;
            if (spent >= static_cast<uint64_t>(timeoutMs)) return false;
            wait = static_cast<DWORD>(static_cast<uint64_t>(timeoutMs) - spent);
        }
        if (MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT) return false;
    }
}

void CursorPosition(int& x, int& y) {
    POINT at{};
    GetCursorPos(&at);
    x = at.x;
    y = at.y;
}

void MoveCursor(int x, int y) { SetCursorPos(x, y); }

void ShowPointer(bool shown) {
    State.pointerShown = shown;
    POINT at{};
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (State.pictures.count(under) != 0) SetCursor(shown ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)) : nullptr);
}

}  // namespace win32
