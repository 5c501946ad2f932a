// The desktop portal's screenshot of the whole desktop, taken without a
// dialog: where a compositor lets no client copy its outputs (GNOME's,
// Plasma's), the portal is how a program of the user gets the picture.
#pragma once

#include <string>

namespace platform::dbus {

// Asks the session bus's portal for a non-interactive screenshot and waits at most timeoutMs in all.
// True with the local path of the PNG the portal wrote (which stays the user's: nothing is deleted);
// false with a one-line reason: no bus, no portal, refused, no answer in time, or not a local file.
bool PortalScreenshot(int timeoutMs, std::string& pngPath, std::string& error);

// The local path of a file:// URI, percent-escapes decoded; empty for any other URI, another host's
// file, a relative path, or an escape of a NUL or a malformed one.
std::string LocalFilePath(const std::string& uri);

}  // namespace platform::dbus
