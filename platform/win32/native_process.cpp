// The process: its command line, secrets kept out of the page file, and
// start-up failures told to a user who has no terminal.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/win32/native.h"

namespace win32 {
namespace {

bool consoleAttached = false;  // the standard error went to the console the program was started from

std::string Utf8(const wchar_t* wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string utf8(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace

void UseParentConsole() {
    auto missing = [](DWORD which) {
        HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
    };
    bool out = missing(STD_OUTPUT_HANDLE);
    bool err = missing(STD_ERROR_HANDLE);
    if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (out) std::freopen("CONOUT$", "w", stdout);
    if (err) consoleAttached = std::freopen("CONOUT$", "w", stderr) != nullptr;
}

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words != nullptr && i < count; ++i) arguments.push_back(Utf8(words[i]));
    LocalFree(words);
    return arguments;
}

void LockPages(void* at, std::size_t bytes) {
    if (bytes > 0) VirtualLock(at, bytes);
}

void UnlockPages(void* at, std::size_t bytes) {
    if (bytes > 0) VirtualUnlock(at, bytes);
}

void ReportStartFailure(const std::string& text) {
    std::fprintf(stderr, "quorls: %s\n", text.c_str());
    std::fflush(stderr);
    // A program Windows started has no standard error to read; a shell or a test has one.
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (!consoleAttached && (standardError == nullptr || GetFileType(standardError) == FILE_TYPE_UNKNOWN)) {
        std::wstring wide;
        for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
        MessageBoxW(nullptr, wide.c_str(), L"Quorls", MB_OK | MB_ICONERROR);
    }
}

}  // namespace win32
