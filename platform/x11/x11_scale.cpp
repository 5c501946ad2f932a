// The desktop's scale factor: GDK_SCALE, else the Xft.dpi resource.
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>

#include "platform/graphics/block_scale.h"
#include "platform/x11/x11_backend_impl.h"

namespace platform {

namespace {

// A whole number of at least 1 written alone; 0 for anything else.
long WholeNumber(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 1 ? value : 0;
}

}  // namespace

int DesktopScale(const char* xftDpi, const char* gdkScale) {
    long scale = WholeNumber(gdkScale);
    if (scale == 0 && xftDpi != nullptr) {
        char* end = nullptr;
        double dpi = std::strtod(xftDpi, &end);
        // Anything from half a step above 96 dpi counts as the next whole multiple.
        if (end != xftDpi && *end == '\0' && dpi > 0) scale = static_cast<long>(dpi / 96.0 + 0.5);
    }
    if (scale < 1) return 1;
    return scale > kLargestScale ? kLargestScale : static_cast<int>(scale);
}

int X11DesktopScale(Display* display) {
    std::string dpi;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
                dpi.assign(value.addr, strnlen(value.addr, value.size));
            }
            XrmDestroyDatabase(database);
        }
    }
    return DesktopScale(dpi.empty() ? nullptr : dpi.c_str(), std::getenv("GDK_SCALE"));
}

}  // namespace platform
