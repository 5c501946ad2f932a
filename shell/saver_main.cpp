// Entry routine, run modes and the saver window.
#include "shell/saver_main.h"

#include "colony/lifecycle.h"
#include "settings/configure_dialog.h"
#include "settings/resource_texts.h"
#include "shell/help_hook.h"
#include "shell/module_values.h"

// Runs the module from entry to exit: SaverMain records the instance, announces itself to the pen
// extension, loads the section name and installs the help hook, then runs exactly one mode and
// undoes the registrations. The order matters, because the hook's message is registered under the
// loaded section name and its procedure instance is made from Shared.InstanceHandle. SaverShell
// keeps what the undoing steps need, with null meaning there is nothing to undo. In saver mode the
// result is the quit message's code; in configuration mode it is 1, or 0 when no dialog procedure
// instance could be made.
SaverMainState SaverShell = {};

namespace {

constexpr const char* SaverClassName = "WindowsScreenSaverClass";
constexpr WORD ModuleIconId = 100;
constexpr WORD ConfigureTemplate = 2003;

void RegisterWithPen(BOOL on) {
    if (SaverShell.PenEntry != nullptr) SaverShell.PenEntry(RPA_DEFAULT, on);
}

void FindPenEntry() {
    // Cleared first, so that both the early return and a missing export leave null, which
    // RegisterWithPen treats as nothing to call.
    SaverShell.PenEntry = nullptr;
    HMODULE pen = static_cast<HMODULE>(GetSystemMetrics(SM_PENWINDOWS));
    if (pen == 0) return;
    SaverShell.PenEntry = reinterpret_cast<PENAPPPROC>(GetProcAddress(pen, "RegisterPenApp"));
}

void InstallHelpHook() {
    Shared.HelpMessage = RegisterWindowMessage(Texts.SectionName);
    if (Shared.HelpMessage == 0) return;
    SaverShell.HookInstance = MakeProcInstance(HELPMESSAGEFILTERHOOKFUNCTION, Shared.InstanceHandle);
    if (SaverShell.HookInstance != nullptr) {
        Shared.PreviousHook = SetWindowsHook(WH_MSGFILTER, SaverShell.HookInstance);
    }
}

void RemoveHelpHook() {
    if (Shared.HelpMessage == 0 || SaverShell.HookInstance == nullptr) return;
    UnhookWindowsHook(WH_MSGFILTER, SaverShell.HookInstance);
    // Freed only after the unhooking, since until then the hook chain could still call through
    // this instance.
    FreeProcInstance(SaverShell.HookInstance);
    SaverShell.HookInstance = nullptr;
}

int16_t RunSaver(HINSTANCE instance, HINSTANCE previousInstance) {
    if (!CreateSaverWindow(instance, previousInstance)) return 0;
    MSG message = {};
    // GetMessage returns 0 for WM_QUIT, which ends the loop with the exit code in wParam.
    while (GetMessage(&message, 0, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    return static_cast<int16_t>(message.wParam);
}

}  // namespace

RunMode SelectRunMode(LPCSTR commandLine) {
    // A null command line counts as empty and so selects ConfigureAlone. The comparisons ignore
    // case but cover the whole text, so "/S" saves.
    LPCSTR line = commandLine != nullptr ? commandLine : "";
    if (lstrcmpi(line, "/s") == 0 || lstrcmpi(line, "-s") == 0 || lstrcmpi(line, "s") == 0) return RunMode::Saver;
    if (lstrcmpi(line, "/c") == 0 || lstrcmpi(line, "-c") == 0 || lstrcmpi(line, "c") == 0) {
        return RunMode::ConfigureOwned;
    }
    return RunMode::ConfigureAlone;
}

int16_t SaverMain(HINSTANCE instance, HINSTANCE previousInstance, LPCSTR commandLine, int16_t showState) {
    (void)showState;
    Shared.InstanceHandle = instance;
    FindPenEntry();
    RegisterWithPen(TRUE);
    LoadString(instance, IDS_SECTION_NAME, Texts.SectionName, sizeof Texts.SectionName);
    InstallHelpHook();
    int16_t exitCode = 0;
    switch (SelectRunMode(commandLine)) {
    case RunMode::Saver:
        exitCode = RunSaver(instance, previousInstance);
        break;
    case RunMode::ConfigureOwned:
        exitCode = RunConfigureDialog(instance, TRUE);
        break;
    case RunMode::ConfigureAlone:
        exitCode = RunConfigureDialog(instance, FALSE);
        break;
    }
    RegisterWithPen(FALSE);
    RemoveHelpHook();
    return exitCode;
}

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE previousInstance) {
    if (previousInstance != 0) return FALSE;  // only the first copy shows a saver
    WNDCLASS saverClass = {};
    saverClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    saverClass.lpfnWndProc = SCREENSAVERPROC;
    saverClass.cbClsExtra = 0;
    saverClass.cbWndExtra = 0;
    saverClass.hInstance = instance;
    saverClass.hIcon = LoadIcon(Shared.InstanceHandle, MAKEINTRESOURCE(ModuleIconId));
    saverClass.hCursor = 0;
    saverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    saverClass.lpszMenuName = nullptr;
    saverClass.lpszClassName = SaverClassName;
    if (RegisterClass(&saverClass) == 0) return FALSE;
    // WM_CREATE reaches SCREENSAVERPROC inside this call, so while it is handled Shared.MainWindow
    // does not hold the new handle yet.
    Shared.MainWindow = CreateWindowEx(WS_EX_TOPMOST, SaverClassName, "", WS_POPUP | WS_VISIBLE, 0, 0,
                                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0, 0,
                                       instance, nullptr);
    return Shared.MainWindow != 0 ? TRUE : FALSE;
}

int16_t RunConfigureDialog(HINSTANCE instance, BOOL withOwner) {
    DLGPROC procedure = MakeProcInstance(SCREENSAVERCONFIGUREDIALOG, instance);
    if (procedure == nullptr) return 0;
    HWND owner = withOwner ? GetActiveWindow() : 0;
    if (PrepareConfigureDialog(instance)) {
        Shared.MainWindow = 0;
        DialogBox(instance, MAKEINTRESOURCE(ConfigureTemplate), owner, procedure);
    }
    FreeProcInstance(procedure);
    // Reached even if the dialog was suppressed or DialogBox failed; its result is not looked at.
    return 1;
}

BOOL PrepareConfigureDialog(HINSTANCE instance) {
    (void)instance;
    return TRUE;
}
