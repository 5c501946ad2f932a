// The command lines Windows gives a screen saver: "/s" to save the screen, "/c",
// "/c:HWND" or "/c HWND" for the settings (owned by that window), "/p HWND" or
// "/p:HWND" for the preview inside that window, "/a HWND" to change the password (older Windows).
// Any case, '-' for '/', a bare "s" too; anything else opens the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct WindowsCommand {
    enum class Mode : uint8_t { Saver, Settings, Preview, ChangePassword };
    Mode mode = Mode::Settings;
    uint64_t window = 0;  // the window Windows named; 0 for none
};

// nullopt with a one-line reason for a preview without a window to draw into.
std::optional<WindowsCommand> ParseWindowsCommand(const std::string& commandLine, std::string& error);

// A window handle as Windows writes it: decimal, or hexadecimal after "0x"; not 0.
bool ParseWindowHandle(const std::string& text, uint64_t& window);

}  // namespace platform
