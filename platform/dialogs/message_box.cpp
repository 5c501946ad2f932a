// Message boxes: a modal box centred on the screen with an optional icon,
// the text broken at line feeds and wrapped, and an OK (and Cancel) button,
// run through the dialog manager's modal loop with its own filter code.
#include <algorithm>

#include "platform/dialogs/controls.h"
#include "platform/core/desktop.h"
#include "platform/core/monitors.h"
#include "platform/dialogs/dialog_manager.h"

namespace platform {

namespace {

WORD IconIdFor(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return 0;
    }
}

// Escape and Close answer Cancel when there is a Cancel button, and OK when there is none.
BOOL MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (wParam != IDOK && wParam != IDCANCEL) return FALSE;
        EndDialog(box, wParam == IDCANCEL && GetDlgItem(box, IDCANCEL) != 0 ? IDCANCEL : IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

struct BoxLayout {
    Rect client;  // on the screen
    Rect icon;    // in the client area; empty without an icon
    Rect text;
    Rect ok;
    Rect cancel;  // empty without a Cancel button
};

BoxLayout LayOut(const Font& font, std::string_view text, bool withIcon, bool withCancel, DWORD style) {
    DialogUnits units = DialogUnits::Of(font);
    int margin = units.X(6);
    int iconSide = withIcon ? 32 : 0;
    int iconGap = withIcon ? units.X(6) : 0;
    // Centred on the primary monitor, and no wider than its share of it.
    Rect monitor = PrimaryMonitor();
    int screenWidth = monitor.Width();
    int screenHeight = monitor.Height();
    int widest = std::max(units.X(32), screenWidth * 5 / 8 - 2 * margin - iconSide - iconGap);
    TextExtent extent = MeasureText(font, text, widest);
    int buttonWidth = units.X(40);
    int buttonHeight = units.Y(14);
    int buttonGap = units.X(8);
    int buttons = withCancel ? 2 * buttonWidth + buttonGap : buttonWidth;
    int contentWidth = iconSide + iconGap + extent.width;
    int contentHeight = std::max(iconSide, extent.height);
    int width = std::max(contentWidth, buttons) + 2 * margin;
    int height = 3 * margin + contentHeight + buttonHeight;

    BoxLayout layout;
    FrameInsets insets = WindowFrameInsets(FrameLookFor(style, WS_EX_DLGMODALFRAME, true));
    // From the monitor's corner, where the dialog manager counts positions of the screen from.
    int x = (screenWidth - width - insets.left - insets.right) / 2 + insets.left;
    int y = (screenHeight - height - insets.top - insets.bottom) / 2 + insets.top;
    layout.client = {x, y, x + width, y + height};
    int left = margin + (width - 2 * margin - contentWidth) / 2;
    if (withIcon) layout.icon = {left, margin + (contentHeight - iconSide) / 2, left + iconSide, margin + (contentHeight + iconSide) / 2};
    int textLeft = left + iconSide + iconGap;
    int textTop = margin + (contentHeight - extent.height) / 2;
    layout.text = {textLeft, textTop, textLeft + extent.width, textTop + extent.height};
    int buttonTop = 2 * margin + contentHeight;
    int buttonLeft = (width - buttons) / 2;
    layout.ok = {buttonLeft, buttonTop, buttonLeft + buttonWidth, buttonTop + buttonHeight};
    if (withCancel) {
        int cancelLeft = buttonLeft + buttonWidth + buttonGap;
        layout.cancel = {cancelLeft, buttonTop, cancelLeft + buttonWidth, buttonTop + buttonHeight};
    }
    return layout;
}

}  // namespace

}  // namespace platform

using namespace platform;

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!DesktopStarted()) return 0;
    const Font& font = Font::System();
    std::string_view body = text == nullptr ? "" : text;
    WORD iconId = IconIdFor(type);
    bool withCancel = (type & 0x000F) == MB_OKCANCEL;
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN;
    BoxLayout layout = LayOut(font, body, iconId != 0, withCancel, kStyle);
    HINSTANCE instance = owner == 0 ? 0 : GetWindowWord(owner, GWW_HINSTANCE);
    HWND box = CreateDialogWindow(instance, kStyle, layout.client, caption == nullptr ? "Error" : caption, font, owner,
                                  MessageBoxProc);
    if (box == 0) return 0;
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    bool made = true;
    if (iconId != 0) {
        HWND icon = CreateDialogControl(box, kStaticClass, "", kChild | SS_ICON, -1, layout.icon);
        made = icon != 0;
        if (made) SendMessage(icon, STM_SETICON, iconId, 0);
    }
    made = made && CreateDialogControl(box, kStaticClass, body.data(), kChild | SS_LEFT | SS_NOPREFIX, -1, layout.text) != 0;
    made = made && CreateDialogControl(box, kButtonClass, "OK", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK,
                                       layout.ok) != 0;
    if (withCancel) {
        made = made && CreateDialogControl(box, kButtonClass, "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
                                           layout.cancel) != 0;
    }
    if (!made) {
        DestroyWindow(box);
        return 0;
    }
    return RunModalDialog(box, owner, true, MSGF_MESSAGEBOX);
}
