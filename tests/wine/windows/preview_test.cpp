// quorls_preview_test.exe: a settings page's stand-in that lends the saver a window
// for its preview, in one process (Wine 8 draws nothing of a preview in another).
// It reads what the child window shows, compares it with the screen shrunk to that
// size, closes its window, and prints "child WxH, N of M pixels as the screen" and
// the saver's status, which is its own.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "tests/wine/windows/preview_run.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr UINT kLookAfterMs = 3000;

std::vector<uint32_t> screenAtStart;
int screenWidth = 0;
int screenHeight = 0;

// The pixels of a device context's area, 0x00RRGGBB.
std::vector<uint32_t> Read(HDC from, int x, int y, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(from);
    HBITMAP bitmap = CreateDIBSection(from, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, from, x, y, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    std::vector<uint32_t> read(pixels, pixels + static_cast<std::size_t>(width) * height);
    for (uint32_t& pixel : read) pixel &= 0x00FFFFFFu;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return read;
}

void CALLBACK LookAtThePreview(HWND parent, UINT, UINT_PTR timer, DWORD) {
    KillTimer(parent, timer);
    HWND child = GetWindow(parent, GW_CHILD);
    RECT area{};
    if (child != nullptr) GetClientRect(child, &area);
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    int same = 0;
    if (width > 0 && height > 0) {
        HDC dc = GetDC(child);
        std::vector<uint32_t> shown = Read(dc, 0, 0, width, height);
        ReleaseDC(child, dc);
        for (int y = 0; y < height; ++y) {
            int sy = (2 * y + 1) * screenHeight / (2 * height);
            for (int x = 0; x < width; ++x) {
                int sx = (2 * x + 1) * screenWidth / (2 * width);
                same += shown[static_cast<std::size_t>(y) * width + x] == screenAtStart[static_cast<std::size_t>(sy) * screenWidth + sx];
            }
        }
    }
    std::printf("child %dx%d, %d of %d pixels as the screen\n", width, height, same, width * height);
    std::fflush(stdout);
    DestroyWindow(parent);
}

}  // namespace

int main() {
    WNDCLASSW page{};
    page.lpfnWndProc = DefWindowProcW;
    page.hInstance = GetModuleHandleW(nullptr);
    page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    page.lpszClassName = L"PreviewPage";
    RegisterClassW(&page);
    HWND parent = CreateWindowExW(0, L"PreviewPage", L"Preview", WS_POPUP | WS_VISIBLE, 100, 100, kWidth, kHeight,
                                  nullptr, nullptr, page.hInstance, nullptr);
    UpdateWindow(parent);
    // The screen as the saver will capture it, this window on it.
    HDC desktop = GetDC(nullptr);
    screenWidth = GetSystemMetrics(SM_CXSCREEN);
    screenHeight = GetSystemMetrics(SM_CYSCREEN);
    screenAtStart = Read(desktop, 0, 0, screenWidth, screenHeight);
    ReleaseDC(nullptr, desktop);
    SetTimer(parent, 1, kLookAfterMs, LookAtThePreview);
    int status = RunSaverPreview(reinterpret_cast<std::uintptr_t>(parent));
    std::printf("status %d\n", status);
    return status;
}
