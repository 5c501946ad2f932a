// Reading the command line Windows gives a screen saver.
#include "host/windows/windows_command.h"

#include <cctype>
#include <string_view>

namespace platform {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool ParseWindowHandle(const std::string& text, uint64_t& window) {
    std::string_view digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty() || digits.size() > 20) return false;
    uint64_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'                   ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0) return false;
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (value == 0) return false;
    window = value;
    return true;
}

std::optional<WindowsCommand> ParseWindowsCommand(const std::string& commandLine, std::string& error) {
    WindowsCommand command;
    std::string_view text = Trimmed(commandLine);
    // As on every display, a bare "s" starts the saver too.
    if (text == "s" || text == "S") command.mode = WindowsCommand::Mode::Saver;
    if (text.size() < 2 || (text[0] != '/' && text[0] != '-')) return command;
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
    std::string_view rest = text.substr(2);
    // The window follows after a colon or blanks; a letter run on ("/save") is not one of ours.
    if (!rest.empty() && rest.front() != ':' && rest.front() != ' ' && rest.front() != '\t') return command;
    if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
    rest = Trimmed(rest);
    uint64_t window = 0;
    bool named = ParseWindowHandle(std::string(rest), window);
    switch (letter) {
    case 's': command.mode = WindowsCommand::Mode::Saver; break;
    case 'c':
        if (named) command.window = window;
        break;
    case 'p':
        if (!named) {
            error = "the preview (/p) needs the window to draw into, as /p HWND";
            return std::nullopt;
        }
        command.mode = WindowsCommand::Mode::Preview;
        command.window = window;
        break;
    case 'a':
        command.mode = WindowsCommand::Mode::ChangePassword;
        if (named) command.window = window;
        break;
    default: break;
    }
    return command;
}

}  // namespace platform
