// The mouse cursor: position on the screen and whether it shows.
#include "platform/core/desktop.h"
#include "platform/core/desktop_state.h"
#include "platform/core/window_manager.h"

using namespace platform;

// The pointer's position is asked of and set on the backend, while the window table keeps the
// current cursor handle, where 0 hides the cursor. Until a desktop starts, the position reads as
// (0, 0).
void GetCursorPos(POINT* point) {
    if (point == nullptr) return;
    Point where = DesktopStarted() ? TheBackend().CursorPos() : Point{};
    *point = {static_cast<int16_t>(where.x), static_cast<int16_t>(where.y)};
}

void SetCursorPos(int16_t x, int16_t y) {
    if (DesktopStarted()) TheBackend().SetCursorPos({x, y});
}

HCURSOR SetCursor(HCURSOR cursor) {
    WindowTable& windows = Windows();
    HCURSOR old = windows.cursor;
    windows.cursor = cursor;
    if (DesktopStarted()) TheBackend().SetCursorVisible(cursor != 0);
    return old;
}
