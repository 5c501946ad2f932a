// Opening a display and the invisible cursor.
#include "platform/x11/guardian/x11_display.h"

#include <cstdlib>

namespace platform {

Display* OpenDisplay(const std::string& name, std::string& error) {
    // XOpenDisplay reads $DISPLAY itself when given null.
    const char* given = name.empty() ? nullptr : name.c_str();
    Display* display = XOpenDisplay(given);
    if (display == nullptr) {
        // With $DISPLAY unset too, the message shows empty quotes, as a std::string can't be built
        // from null.
        const char* shown = given != nullptr ? given : std::getenv("DISPLAY");
        error = std::string("cannot open the display \"") + (shown != nullptr ? shown : "") + "\"";
    }
    return display;
}

Cursor MakeInvisibleCursor(Display* display, Window root) {
    char empty[1] = {0};
    // The same zero bitmap is both shape and mask; a mask without set bits draws nothing, whatever
    // the colours.
    Pixmap blank = XCreateBitmapFromData(display, root, empty, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    // The cursor outlives its pixmap; the caller frees the cursor.
    XFreePixmap(display, blank);
    return cursor;
}

}  // namespace platform
