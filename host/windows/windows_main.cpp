// quorls.scr: the platform's Windows start-up with the module it is built with.
#include "host/windows/windows_host.h"
#include "platform/win32/native.h"

int main() {
    win32::UseParentConsole();
    return platform::RunWindowsHost(win32::Arguments(), platform::HostedModule());
}
