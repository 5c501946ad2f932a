// Frames the platform draws for its own top-level windows: which look a
// window's styles ask for, the insets that leave its client area, and the
// painting of the frame and caption bar on the window's surface.
#include "platform/dialogs/dialog_manager.h"

namespace platform {

FrameLook FrameLookFor(DWORD style, DWORD exStyle, bool active) {
    FrameLook look;
    look.caption = (style & WS_CAPTION) == WS_CAPTION;
    look.sysMenu = look.caption && (style & WS_SYSMENU) != 0;
    // A dialog frame without a border is the thick modal frame too.
    look.modalFrame = (exStyle & WS_EX_DLGMODALFRAME) != 0 || (style & WS_CAPTION) == WS_DLGFRAME;
    look.border = (style & WS_BORDER) != 0;
    look.active = active;
    return look;
}

void ApplyFrameInsets(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->IsChild()) return;
    FrameInsets insets = WindowFrameInsets(FrameLookFor(window->style, window->exStyle, true));
    window->frame = {insets.left, insets.top, insets.right, insets.bottom};
}

void PaintWindowFrame(HWND handle, bool active) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->IsChild() || !window->surface) return;
    Painter painter(*window->surface);
    painter.WindowFrame({0, 0, window->rect.Width(), window->rect.Height()}, window->text,
                        FrameLookFor(window->style, window->exStyle, active));
}

}  // namespace platform
