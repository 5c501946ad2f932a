// The dialog manager: dialogs built from templates in dialog units, the
// dialog window class whose procedure gives the dialog procedure the first
// say, the modal loop with its filter hook and dialog keyboard, window
// frames drawn by the platform, and the system menus of windows.
#pragma once

#include "platform/api.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/module.h"
#include "platform/graphics/painter.h"
#include "platform/graphics/surface.h"
#include "platform/core/window_manager.h"

namespace platform {

constexpr const char* kDialogClass = "#32770";
// High word of a DM_GETDEFID answer that holds a default id.
constexpr WORD DC_HASDEFID = 0x534B;

// Dialog units to pixels: a quarter of the font's average character width, an eighth of its height.
struct DialogUnits {
    int baseX = 4;
    int baseY = 8;

    static DialogUnits Of(const Font& font) { return {font.AverageCharWidth(), font.Height()}; }
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
    Rect ToPixels(int x, int y, int cx, int cy) const { return {X(x), Y(y), X(x) + X(cx), Y(y) + Y(cy)}; }
};

struct DialogState : WindowExtra {
    DLGPROC procedure = nullptr;
    const Font* font = nullptr;
    DialogUnits units;
    int16_t defaultId = IDOK;
    bool defaultChosen = false;  // a default push button was made, or DM_SETDEFID chose one
    HWND lastFocus = 0;         // the control that had the focus when the dialog last lost it
    bool frameActive = false;   // the caption is drawn active
    bool ended = false;         // EndDialog was called; the modal loop stops
    int16_t result = 0;
    bool autoShowDone = false;  // a hidden modal dialog is shown once, when its loop first finds the queue idle
};

DialogState* DialogOf(HWND window);
// The dialog's font, or the system font for a window that is not a dialog.
const Font& DialogFont(HWND dialog);

// ---- building and running dialogs ------------------------------------------------------------

// Creates a hidden dialog window whose client area is clientArea (pixels, relative to the owner's
// client origin when owned, else to the screen), kept on the screen. 0 on failure.
HWND CreateDialogWindow(HINSTANCE instance, DWORD style, const Rect& clientArea, const char* caption, const Font& font,
                        HWND owner, DLGPROC procedure);
// Adds a control with its rectangle in the dialog's client pixels; 0 on failure.
HWND CreateDialogControl(HWND dialog, const char* className, const char* text, DWORD style, int16_t id,
                         const Rect& area);
// A dialog and its controls from a template; hidden, before WM_INITDIALOG. 0 on failure.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate& dialogTemplate, HWND owner, DLGPROC procedure);
// Sends WM_INITDIALOG, sets the first focus, disables the owner, shows the dialog when asked, runs
// the modal loop with the filter code until EndDialog, then re-enables the owner and destroys the
// dialog. Returns the EndDialog value.
int16_t RunModalDialog(HWND dialog, HWND owner, bool show, int16_t filterCode);
// The modal loop alone: until the dialog ends or is destroyed (-1) or WM_QUIT comes (re-posted).
int16_t ModalLoop(HWND dialog, int16_t filterCode);
// The dialog keyboard for a message aimed at the dialog or its controls; true when it was consumed.
bool DialogKeyboard(HWND dialog, MSG* message);

// The next (or previous) visible, enabled tab stop after from, wrapping; from 0 starts at the ends.
HWND NextTabStop(HWND dialog, HWND from, bool backwards);
// Focuses a control; selectAll selects the whole text of an edit, as Tab and mnemonics do.
void FocusDialogControl(HWND control, bool selectAll);
// Makes id the default button: the old one loses its heavier frame, the new one gains it.
void SetDefaultButton(HWND dialog, int16_t id);

// Builds a dialog from its template without a loop, shows and paints it over what is on the screen
// now, composes the screen into *into and destroys the dialog again: a picture of the template.
bool ComposeDialogSnapshot(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure, Surface* into);

// ---- frames the platform draws itself ---------------------------------------------------------

FrameLook FrameLookFor(DWORD style, DWORD exStyle, bool active);
// Sets Window::frame from the window's styles; call before the window is shown.
void ApplyFrameInsets(HWND window);
void PaintWindowFrame(HWND window, bool active);

// ---- system menus -----------------------------------------------------------------------------

// True when the window's system menu has its Close item greyed or disabled.
bool SystemCloseGreyed(HWND window);
void ForgetSystemMenu(HWND window);
// Drops every system menu (a new desktop starts without any).
void ResetSystemMenus();

void RegisterDialogClass();

}  // namespace platform
