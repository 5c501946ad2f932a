// The dialog calls of the API: modal dialogs from templates, their end, and
// reaching their controls by id.
#include "platform/core/desktop.h"
#include "platform/dialogs/dialog_manager.h"
#include "platform/core/failure_injection.h"
#include "platform/core/resources.h"

using namespace platform;

// Every failure before the loop gives -1, so a procedure that ends its dialog with -1 can't be
// told apart from one. CreateDialogWindow strips WS_VISIBLE, which is why the template's own style
// is read again here to decide on showing at once.
int16_t DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure) {
    if (!DesktopStarted() || ShouldFail(Operation::DialogBox)) return -1;
    const DialogTemplate* found = FindDialogTemplate(instance, templateName);
    if (found == nullptr) return -1;
    HWND dialog = CreateDialogFromTemplate(instance, *found, owner, procedure);
    if (dialog == 0) return -1;
    return RunModalDialog(dialog, owner, (found->style & WS_VISIBLE) != 0, MSGF_DIALOGBOX);
}

// Only leaves a mark: the window lives on until ModalLoop sees ended on its next pass and
// RunModalDialog destroys it. A second call before that replaces the result.
void EndDialog(HWND dialog, int16_t result) {
    DialogState* state = DialogOf(dialog);
    if (state == nullptr) return;
    state->ended = true;
    state->result = result;
}

// Looks at direct children only, and the first match wins when an id is used twice.
HWND GetDlgItem(HWND dialog, int16_t id) {
    Window* window = FindWindow(dialog);
    if (window == nullptr) return 0;
    for (HWND child : window->children) {
        Window* control = FindWindow(child);
        if (control != nullptr && control->id == id) return child;
    }
    return 0;
}

int16_t GetDlgCtrlID(HWND control) {
    Window* window = FindWindow(control);
    return window != nullptr && window->IsChild() ? window->id : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control == 0 ? 0 : SendMessage(control, message, wParam, lParam);
}

void SetDlgItemText(HWND dialog, int16_t id, LPCSTR text) {
    HWND control = GetDlgItem(dialog, id);
    if (control != 0) SetWindowText(control, text);
}

// When the control is missing the buffer still becomes an empty string, so callers can read it
// without checking the return value.
int16_t GetDlgItemText(HWND dialog, int16_t id, LPSTR buffer, int16_t size) {
    HWND control = GetDlgItem(dialog, id);
    if (control != 0) return GetWindowText(control, buffer, size);
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
}
