// The thin layer over windows.h, in plain types. windows.h declares HWND, GetDC,
// SetTimer and the rest differently from platform/api.h, so only the native_*.cpp
// files include it, and they never include api.h; everything else of the Windows
// build talks to Windows through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/geometry.h"

namespace win32 {

using NativeWindow = std::uintptr_t;  // a window handle's value; 0 for none

// In the virtual screen's physical pixels.
using ScreenRect = platform::Rect;

// ---- time ---------------------------------------------------------------------------------------
// Milliseconds of the performance counter, which never goes back.
uint64_t ClockMs();

// ---- the screen ---------------------------------------------------------------------------------
// Tells Windows the program draws each monitor at its own DPI (the manifest says so too).
void BecomeDpiAware();
// The virtual screen (every monitor) in physical pixels.
ScreenRect VirtualScreen();
// The monitors in physical pixels; primary is the index of the primary monitor.
std::vector<ScreenRect> Monitors(std::size_t& primary);
// The primary monitor's DPI (96 is 100%).
int PrimaryDpi();
// The virtual screen's pixels as 0x00RRGGBB, row by row; false when the desktop cannot be read.
bool CaptureVirtualScreen(std::vector<uint32_t>& pixels, int& width, int& height);

// ---- windows ------------------------------------------------------------------------------------
struct WindowRequest {
    ScreenRect rect;          // physical pixels: on the screen, or in the parent's client area
    std::string title;        // Latin-1
    bool topmost = false;
    NativeWindow owner = 0;   // a top-level window's owner
    NativeWindow parent = 0;  // set: a child window of it (the preview)
};
NativeWindow CreateNativeWindow(const WindowRequest& request);
void ShowNativeWindow(NativeWindow window, bool activate);
void HideNativeWindow(NativeWindow window);
void MoveNativeWindow(NativeWindow window, const ScreenRect& rect);
void RetitleNativeWindow(NativeWindow window, const std::string& title);
void DestroyNativeWindow(NativeWindow window);
void ActivateNativeWindow(NativeWindow window);
bool NativeWindowExists(NativeWindow window);
// The size of a window's client area.
ScreenRect ClientArea(NativeWindow window);

// A window's picture: width x height pixels of 0x00RRGGBB, each shown as a scale x scale block.
// Changing rows shows nothing until ShowPicture; a repaint Windows asks for draws from it.
void SetPicture(NativeWindow window, int width, int height, int scale);
uint32_t* PictureRow(NativeWindow window, int y);
void ShowPicture(NativeWindow window, const ScreenRect& area);  // area in picture pixels

// ---- input --------------------------------------------------------------------------------------
struct Event {
    enum class Kind : uint8_t { Move, ButtonDown, ButtonUp, KeyDown, KeyUp, Close, Activated, Deactivated };
    Kind kind = Kind::Move;
    NativeWindow window = 0;
    int x = 0;  // the pointer on the screen, physical pixels
    int y = 0;
    int button = 0;  // 0 left, 1 right, 2 middle
    uint16_t vk = 0;
    uint16_t character = 0;  // what the key types (UTF-16), 0 for none
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};
// Waits for an event of the program's windows for at most timeoutMs (negative: without end).
bool WaitEvent(int timeoutMs, Event& event);

void CursorPosition(int& x, int& y);
void MoveCursor(int x, int y);
// Hidden: no pointer over the program's windows.
void ShowPointer(bool shown);

// ---- files --------------------------------------------------------------------------------------
// Paths are UTF-8, with '/' or '\' between folders.
enum class FileRead : uint8_t { Loaded, Missing, Failed };
FileRead ReadWholeFile(const std::string& path, std::string& out, std::size_t limit);
bool FileExists(const std::string& path);
bool FileReadOnly(const std::string& path);
bool MakeDirectories(const std::string& dir);
// An exclusive lock (LockFileEx) on a lock file made if missing; 0 when it cannot be had.
std::uintptr_t LockPath(const std::string& path);
void Unlock(std::uintptr_t lock);
// Writes text to a new file beside path, to the disk, then puts it in path's place in one step
// (ReplaceFileW over an old file, MoveFileExW where none is); path stays whole on any failure.
bool ReplaceContents(const std::string& path, std::string_view text);
// Copies left by replacements cut short, beside path.
void RemoveLeftCopies(const std::string& path);
// Windows' words for why the last call failed, in one line.
std::string LastErrorText();
// %APPDATA%, the user's roaming application data; empty when Windows has none.
std::string RoamingAppData();
// The folder the program's file is in.
std::string ProgramDirectory();

// ---- the process --------------------------------------------------------------------------------
// A program of the GUI subsystem has no standard streams in a console: the console it was started
// from, if any, takes those it lacks, so --help and the errors show there.
void UseParentConsole();
// The command line's arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments();
// Memory kept out of the page file while it holds a secret, where Windows lets it.
void LockPages(void* at, std::size_t bytes);
void UnlockPages(void* at, std::size_t bytes);
// Words for the user when the program cannot start: on the standard error, and in a message box
// when nobody reads that.
void ReportStartFailure(const std::string& text);

}  // namespace win32
