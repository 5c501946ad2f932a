// The portal writes the screenshot where it keeps them and names it; the file
// stays where it is, the user's.
#include "host/portal_picture.h"

#include <sys/stat.h>

#include "host/png_file.h"
#include "host/secret_safety.h"
#include "platform/dbus/portal_screenshot.h"

namespace platform {

bool PortalPicture(Surface& picture, std::string& error) {
    std::string path;
    {
        // Before the cover: no key has reached the guardian yet.
        OpenToThePortal open;
        if (!dbus::PortalScreenshot(kPortalPatienceMs, path, error)) return false;
    }
    // A pipe or a device under the name would hold the reader up or read forever.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the desktop portal's screenshot " + path + " is not a file";
        return false;
    }
    return ReadPng(path, picture, error);
}

}  // namespace platform
