// The saver run as Windows starts a preview, "/p HWND", inside this process.
#include "tests/wine/windows/preview_run.h"

#include <string>

#include "host/windows/windows_host.h"

int RunSaverPreview(std::uintptr_t parent) {
    return platform::RunWindowsHost({"/p", std::to_string(parent)}, platform::HostedModule());
}
