// What the platform's own controls share: their class names, the codes they
// answer WM_GETDLGCODE with, drawing a control from its state, notifying the
// parent, and the few operations the dialog manager reaches them by.
#pragma once

#include "platform/api.h"
#include "platform/graphics/font.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/painter.h"
#include "platform/core/window_manager.h"

namespace platform {

constexpr const char* kStaticClass = "Static";
constexpr const char* kEditClass = "Edit";
constexpr const char* kButtonClass = "Button";
constexpr const char* kScrollBarClass = "ScrollBar";

// What a control asks of the dialog keyboard (WM_GETDLGCODE).
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

constexpr DWORD kButtonKindMask = 0x0F;
constexpr DWORD kStaticKindMask = 0x0F;

void RegisterStaticClass();
void RegisterEditClass();
void RegisterButtonClass();
void RegisterScrollBarClass();

bool IsClass(HWND window, const char* className);
// A push button or default push button of the platform's button class.
bool IsPushButton(HWND window);
// Whether a push button wears the default frame now: the focused push button does while it has
// the focus, otherwise the dialog's default button.
bool ShowsAsDefault(HWND button);
// The default frame follows the focus, so the push buttons beside a control repaint when it changes.
void InvalidatePushButtons(HWND parent);
// Clicks a button as the mouse would: an automatic check box toggles, the parent gets BN_CLICKED.
void ClickButton(HWND button);

// The font a control draws with: its dialog's, or the system font.
const Font& ControlFont(HWND control);
// WM_COMMAND (control id, MAKELONG(control, code)) to the control's parent.
void NotifyParent(HWND control, WORD code);

// Draws a control from its state over what of it is visible, then marks it painted. draw gets a
// painter whose (0, 0) is the control's corner, the control's rectangle there, and the window.
template <typename Draw>
void PaintControl(HWND control, Draw draw) {
    Window* window = FindWindow(control);
    Surface* surface = SurfaceOf(control);
    if (window != nullptr && surface != nullptr) {
        Point origin = ClientOriginInSurface(control);
        Rect clip = VisibleClientInSurface(control);
        if (!clip.Empty()) {
            Painter painter(*surface, origin.x, origin.y, clip);
            draw(painter, window->ClientRect(), *window);
        }
    }
    Validate(control);
}

}  // namespace platform
