// The virtual screen, its monitors and their DPI, and its pixels read before
// anything of ours covers them.
#include <windows.h>

#include "platform/win32/native.h"
#include "platform/win32/native_bitmap.h"

namespace win32 {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* found = reinterpret_cast<std::pair<std::vector<ScreenRect>*, std::size_t*>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    if (info.dwFlags & MONITORINFOF_PRIMARY) *found->second = found->first->size();
    found->first->push_back({info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom});
    return TRUE;
}

}  // namespace

void BecomeDpiAware() {
    // Windows 10 1703 and later; older ones take the manifest's word or draw us scaled.
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto set = user ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                    : nullptr;
    if (set == nullptr || !set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) SetProcessDPIAware();
}

ScreenRect VirtualScreen() {
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::vector<ScreenRect> Monitors(std::size_t& primary) {
    std::vector<ScreenRect> monitors;
    primary = 0;
    std::pair<std::vector<ScreenRect>*, std::size_t*> found{&monitors, &primary};
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&found));
    return monitors;
}

int PrimaryDpi() {
    // The monitor's own DPI (Windows 8.1 and later); the system's where shcore.dll lacks it.
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        bool found = get != nullptr && get(primary, 0, &x, &y) == S_OK && x > 0;
        FreeLibrary(shcore);
        if (found) return static_cast<int>(x);
    }
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

bool CaptureVirtualScreen(std::vector<uint32_t>& pixels, int& width, int& height) {
    ScreenRect screen = VirtualScreen();
    width = screen.Width();
    height = screen.Height();
    if (width <= 0 || height <= 0) return false;
    HDC desktop = GetDC(nullptr);
    if (desktop == nullptr) return false;
    HDC memory = CreateCompatibleDC(desktop);
    void* bits = nullptr;
    HBITMAP bitmap = memory ? TopDownBitmap(desktop, width, height, &bits) : nullptr;
    bool copied = false;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, desktop, screen.left, screen.top, SRCCOPY | CAPTUREBLT) != 0;
        GdiFlush();
        if (copied) {
            const auto* from = static_cast<const uint32_t*>(bits);
            pixels.assign(from, from + static_cast<std::size_t>(width) * height);
            for (uint32_t& pixel : pixels) pixel &= 0x00FFFFFFu;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, desktop);
    return copied;
}

}  // namespace win32
