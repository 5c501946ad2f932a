// The dialog help key hook.
#include "shell/help_hook.h"

#include "shell/module_values.h"

namespace {

HWND TopLevelOf(HWND window) {
    while ((static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)) & WS_CHILD) != 0) {
        HWND parent = GetWindowWord(window, GWW_HWNDPARENT);
        if (parent == 0) break;
        window = parent;
    }
    return window;
}

LRESULT FilterDialogMessage(int16_t code, WPARAM wParam, MSG* message) {
    if (message == nullptr || message->message != WM_KEYDOWN || message->wParam != VK_F1) {
        return DefHookProc(code, wParam, message, &Shared.PreviousHook);
    }
    if (message->hwnd != 0) {  // an F1 without a window has no dialog to help: consumed, nothing posted
        PostMessage(TopLevelOf(message->hwnd), Shared.HelpMessage, 0, 0);
    }
    return 1;
}

}  // namespace

LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t code, WPARAM wParam, MSG* message) {
    if (code < 0) return DefHookProc(code, wParam, message, &Shared.PreviousHook);
    if (code != MSGF_DIALOGBOX) return 0;  // other filters: later hooks do not see it
    return FilterDialogMessage(code, wParam, message);
}
