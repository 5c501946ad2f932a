// Files for the profile: whole reads, folders made, the writers' lock, and the
// replacement that puts a fully written new file in the old one's place.
#include <windows.h>
#include <shlobj.h>

#include "platform/win32/native.h"

namespace win32 {
namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string utf8(static_cast<std::size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (!Valid()) return true;
        bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Temporary copies are named ".NAME.XXXXXX.new" beside the file they replace.
std::wstring CopyPrefix(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"/\\");
    std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    return folder + L"." + path.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".";
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::string& out, std::size_t limit) {
    out.clear();
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Failed;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return FileRead::Failed;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || static_cast<uint64_t>(size.QuadPart) > limit) return FileRead::Failed;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < out.size()) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), out.data() + got, static_cast<DWORD>(out.size() - got), &n, nullptr)) return FileRead::Failed;
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    return FileRead::Loaded;
}

bool FileExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FileReadOnly(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool MakeDirectories(const std::string& dir) {
    std::wstring wide = Wide(dir);
    for (std::size_t at = wide.find_first_of(L"/\\", 3);; at = wide.find_first_of(L"/\\", at + 1)) {
        std::wstring prefix = wide.substr(0, at);
        if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        if (at == std::wstring::npos) break;
    }
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uintptr_t LockPath(const std::string& path) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(file);
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(file);
}

void Unlock(std::uintptr_t lock) {
    if (lock == 0) return;
    HANDLE file = reinterpret_cast<HANDLE>(lock);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}

bool ReplaceContents(const std::string& path, std::string_view text) {
    std::wstring target = Wide(path);
    std::wstring temporary;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && made == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[32];
        wsprintfW(suffix, L"%06x.new", (GetTickCount() * 2654435761u + GetCurrentProcessId() + attempt) & 0xFFFFFFu);
        temporary = CopyPrefix(target) + suffix;
        made = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    Handle file(made);
    if (!file.Valid()) return false;
    bool written = true;
    while (written && !text.empty()) {
        DWORD n = 0;
        written = WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n > 0;
        text.remove_prefix(n);
    }
    written = written && FlushFileBuffers(file.Get());
    written = file.Close() && written;
    if (written) {
        // ReplaceFileW keeps the old file's attributes and security; with no old file there is nothing to keep.
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            written = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                   nullptr) != 0;
        } else {
            written = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }
    }
    if (!written) DeleteFileW(temporary.c_str());
    return written;
}

void RemoveLeftCopies(const std::string& path) {
    std::wstring prefix = CopyPrefix(Wide(path));
    std::size_t slash = prefix.find_last_of(L"/\\");
    std::wstring folder = slash == std::wstring::npos ? L"" : prefix.substr(0, slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((prefix + L"??????.new").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string LastErrorText() {
    DWORD error = GetLastError();
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said = length > 0 ? Utf8(text) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    return said;
}

std::string RoamingAppData() {
    PWSTR folder = nullptr;
    std::string found;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK) found = Utf8(folder);
    CoTaskMemFree(folder);
    if (found.empty()) {
        wchar_t value[MAX_PATH];
        DWORD length = GetEnvironmentVariableW(L"APPDATA", value, MAX_PATH);
        if (length > 0 && length < MAX_PATH) found = Utf8(value);
    }
    return found;
}

std::string ProgramDirectory() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::string() : Utf8(path.substr(0, slash).c_str());
}

}  // namespace win32
