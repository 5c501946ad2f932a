// Host option parsing, driven by one table of options so that a display
// backend adds its own by adding rows.
#include "host/host_options.h"

#include "platform/graphics/block_scale.h"
#include "platform/x11/x11_backend.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

// Turns the arguments into a HostOptions and prints the help from the same tables.
// ParseHostOptions walks the arguments from the front, looks each name up in kOptions and then
// among the module's setting options, and has the value checked and stored. The small parsers
// refuse bad text by throwing OptionError, which ParseHostOptions catches, completes with the
// option's name and returns as the error string. Checks that follow the loop see the final values,
// so the order of the options does not matter to them.
struct OptionError {
    std::string what;
};

// Takes digits only, so a sign or a blank is refused. The bound is tested after each digit, which
// keeps value below about ten times largest: with UINT32_MAX as the bound, the int64_t cannot
// overflow however long the text is.
int64_t ParseCount(std::string_view text, int64_t largest) {
    if (text.empty()) throw OptionError{"is empty"};
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw OptionError{"\"" + std::string(text) + "\" is not a number of milliseconds"};
        value = value * 10 + (c - '0');
        if (value > largest) throw OptionError{"\"" + std::string(text) + "\" is larger than " + std::to_string(largest)};
    }
    return value;
}

void ParseSize(std::string_view text, HostOptions& options) {
    std::size_t cross = text.find_first_of("xX");
    // Any run of digits is a side; one past the largest stands for every larger one.
    auto side = [&](std::string_view digits) {
        if (digits.empty()) return -1;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
            // Clamping at each digit keeps a very long number from overflowing int. It also picks
            // the better message: 99999999999x480 is reported as outside the range, not as
            // something that is no size.
            value = std::min(value * 10 + (c - '0'), kLargestScreenSide + 1);
        }
        return value;
    };
    // Without a cross both sides are -1. "640x" fails on its empty height, and "640x480x2" on the
    // second cross, which is no digit.
    int width = cross == std::string_view::npos ? -1 : side(text.substr(0, cross));
    int height = cross == std::string_view::npos ? -1 : side(text.substr(cross + 1));
    if (width < 0 || height < 0) throw OptionError{"\"" + std::string(text) + "\" is not a size like 640x480"};
    if (width < kSmallestScreenSide || height < kSmallestScreenSide || width > kLargestScreenSide ||
        height > kLargestScreenSide) {
        throw OptionError{"\"" + std::string(text) + "\" is outside " + std::to_string(kSmallestScreenSide) + "x" +
                          std::to_string(kSmallestScreenSide) + " to " + std::to_string(kLargestScreenSide) + "x" +
                          std::to_string(kLargestScreenSide)};
    }
    // Nothing is stored until both sides have passed. The flag is needed because the size has a
    // default, so the numbers alone cannot tell whether --screen-size was given.
    options.screenWidth = width;
    options.screenHeight = height;
    options.screenSizeGiven = true;
}

// 0 stands for auto, which is why the digit 0 is refused. Only one character is read, so
// kLargestScale must stay below 10.
int ParseScale(std::string_view text) {
    if (text == "auto") return 0;
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + kLargestScale) return text[0] - '0';
    throw OptionError{"\"" + std::string(text) + "\" is not a scale from 1 to " + std::to_string(kLargestScale) +
                      " or auto"};
}

CaptureChoice ParseCapture(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, CaptureChoice>, 5> kChoices{{
        {"auto", CaptureChoice::Auto}, {"ext", CaptureChoice::Ext}, {"wlr", CaptureChoice::Wlr},
        {"portal", CaptureChoice::Portal}, {"none", CaptureChoice::None}}};
    for (const auto& [name, choice] : kChoices) {
        if (text == name) return choice;
    }
    throw OptionError{"\"" + std::string(text) + "\" is not auto, ext, wlr, portal or none"};
}

// An empty name is refused because an empty string in HostOptions means the option was not given:
// "--snapshot=" would otherwise be silently ignored.
std::string Path(std::string_view text) {
    if (text.empty()) throw OptionError{"needs a file name"};
    return std::string(text);
}

// The recording is written as WebP whatever the name says, so the name must say so.
std::string WebpPath(std::string_view text) {
    std::string path = Path(text);
    constexpr std::string_view kEnding = ".webp";
    bool named = path.size() >= kEnding.size() &&
                 std::equal(kEnding.begin(), kEnding.end(), path.end() - kEnding.size(),
                            [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    if (!named) throw OptionError{"\"" + path + "\" does not end in .webp: the recording is an animated WebP"};
    return path;
}

struct OptionRow {
    const char* name;
    const char* valueName;  // null for a flag
    const char* help;
    void (*apply)(HostOptions& options, std::string_view value);
    bool numberMayFollow = false;  // the value is the next argument only when that is a number; empty else
};

unsigned long WindowId(std::string_view text) {
    unsigned long id = 0;
    if (!ParseWindowId(std::string(text), id)) throw OptionError{"\"" + std::string(text) + "\" is not a window id"};
    return id;
}

// Zero is refused here, unlike for --clock and --run-for, because this is a distance between
// frames.
DWORD ParseInterval(std::string_view text) {
    auto value = static_cast<DWORD>(ParseCount(text, kLongestRun));
    if (value == 0) throw OptionError{"\"" + std::string(text) + "\" is not a positive number of milliseconds"};
    return value;
}

void ParseIdle(std::string_view text, HostOptions& options) {
    options.idle = true;
    if (text.empty()) return;
    int64_t seconds = 0;
    for (char c : text) {
        seconds = c >= '0' && c <= '9' ? std::min<int64_t>(seconds * 10 + (c - '0'), kLongestIdle + 1) : -1;
        if (seconds < 0) break;
    }
    if (seconds < 1 || seconds > kLongestIdle) {
        throw OptionError{"\"" + std::string(text) + "\" is not a number of seconds from 1 to " +
                          std::to_string(kLongestIdle)};
    }
    options.idleSeconds = static_cast<int>(seconds);
}

bool IsNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr std::array<OptionRow, 23> kOptions{{
    {"--headless", nullptr, "no display: the screen is a picture in memory, time is simulated",
     [](HostOptions& o, std::string_view) { o.headless = true; }},
    {"--screen", "FILE.png", "the picture on the screen when the module starts (headless)",
     [](HostOptions& o, std::string_view v) { o.screenFile = Path(v); }},
    {"--screen-size", "WxH", "size of the built-in picture (default 640x480)",
     [](HostOptions& o, std::string_view v) { ParseSize(v, o); }},
    {"--scale", "N|auto",
     "each pixel shown as an N x N block, 1 to 4; auto (default): GDK_SCALE, else Xft.dpi / 96; on Wayland "
     "each output's own scale, rounded; headless 1",
     [](HostOptions& o, std::string_view v) { o.scale = ParseScale(v); }},
    {"--clock", "MS", "platform clock when the module starts (default 0)",
     [](HostOptions& o, std::string_view v) { o.clock = static_cast<DWORD>(ParseCount(v, UINT32_MAX)); }},
    {"--run-for", "MS",
     "end the run after MS ms with status 124: simulated time headless (a headless /s: 60000), real time on a "
     "display, where it ends a password-protected saver too",
     [](HostOptions& o, std::string_view v) { o.runFor = static_cast<DWORD>(ParseCount(v, kLongestRun)); }},
    {"--input", "FILE", "scripted input: lines of \"MS VERB ARGS\" (move, press, release, click, key, type)",
     [](HostOptions& o, std::string_view v) { o.inputFile = Path(v); }},
    {"--snapshot", "FILE.png", "write the whole screen as a PNG when the run ends",
     [](HostOptions& o, std::string_view v) { o.snapshotFile = Path(v); }},
    {"--record", "FILE.webp", "write the run as an animated WebP at 10 frames a second, a frame every --record-every ms",
     [](HostOptions& o, std::string_view v) { o.recordFile = WebpPath(v); }},
    {"--record-every", "MS", "ms of the run's (simulated) time between frames of --record (default 1000)",
     [](HostOptions& o, std::string_view v) {
         o.recordEvery = ParseInterval(v);
         o.recordEveryGiven = true;
     }},
    {"--profile-dir", "DIR", "directory of the profile file",
     [](HostOptions& o, std::string_view v) { o.profileDir = Path(v); }},
    {"--wayland", nullptr, "on the Wayland display $WAYLAND_DISPLAY (the default where it is set)",
     [](HostOptions& o, std::string_view) { o.displayWanted = DisplayWanted::Wayland; }},
    {"--x11", nullptr, "on the X display $DISPLAY even where $WAYLAND_DISPLAY is set",
     [](HostOptions& o, std::string_view) { o.displayWanted = DisplayWanted::X11; }},
    {"--display", "NAME", "on the X display NAME (default $DISPLAY; also -display)",
     [](HostOptions& o, std::string_view v) {
         if (v.empty()) throw OptionError{"needs a display name"};
         o.display = std::string(v);
     }},
    {"--root", nullptr, "saver mode drawn into $XSCREENSAVER_WINDOW, else the root window (also -root)",
     [](HostOptions& o, std::string_view) { o.root = true; }},
    {"--window-id", "ID", "saver mode drawn into window ID, decimal or 0x hex (also -window-id)",
     [](HostOptions& o, std::string_view v) { o.windowId = WindowId(v); }},
    {"--getimage", "PROGRAM",
     "the picture helper of embedded runs (default: xscreensaver-getimage), or none",
     [](HostOptions& o, std::string_view v) {
         if (v.empty()) throw OptionError{"needs a program or none"};
         if (v != "none" && v.front() != '/') throw OptionError{"\"" + std::string(v) + "\" is not an absolute path"};
         o.getImage = std::string(v);
     }},
    {"--capture", "auto|ext|wlr|portal|none",
     "the saver's starting picture: auto (default) the first that works of ext-image-copy-capture, "
     "wlr-screencopy and the desktop portal on Wayland, the screen itself on X11; ext, wlr or portal only that "
     "one (Wayland); none no copy of the screen, so the picture of --picture shows",
     [](HostOptions& o, std::string_view v) { o.capture = ParseCapture(v); }},
    {"--picture", "FILE|FOLDER",
     "the PNG (or a random PNG of the folder) the saver starts on where the screen is not copied; else the "
     "profile's Picture, else the built-in picture; headless, the screen without --screen",
     [](HostOptions& o, std::string_view v) { o.picture = Path(v); }},
    {"--idle", "[SECONDS]",
     "stay running: whenever nobody has used the keyboard or the pointer for SECONDS (default: the "
     "profile's IdleTime, else 600), run the saver (/s) with the other host options",
     [](HostOptions& o, std::string_view v) { ParseIdle(v, o); }, true},
    {"--help", nullptr, "show this text (also -help, -h)", [](HostOptions& o, std::string_view) { o.help = true; }},
    {"--version", nullptr, "show the version", [](HostOptions& o, std::string_view) { o.version = true; }},
    {"--", nullptr, "end of host options: the rest is the module's command line", nullptr},
}};

// XScreenSaver and its kin spell these with one dash, and every X program takes -help and -h.
std::string_view TwoDashSpelling(std::string_view argument) {
    // Only a whole argument is matched: "-display" followed by a name is an option, but
    // "-display=:1" stays as written and so begins the module's command line.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kOneDash{{
        {"-root", "--root"}, {"-window-id", "--window-id"}, {"-display", "--display"}, {"-help", "--help"},
        {"-h", "--help"}}};
    for (const auto& [one, two] : kOneDash) {
        if (argument == one) return two;
    }
    return argument;
}

// A null result is not yet an error: the caller then tries the module's settings.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

// The setting option a name stands for; negated tells a flag's "--no-" form.
const SettingOption* FindSetting(std::string_view name, std::span<const SettingOption> settings, bool& negated) {
    for (const SettingOption& setting : settings) {
        std::string_view option = setting.option;
        // Set anew for each setting, so it is meaningful only when a setting is returned.
        negated = false;
        if (name == option) return &setting;
        negated = true;
        // Only flags have the negated form, built by putting "no-" after the two dashes: a flag
        // --abc also answers to --no-abc.
        if (setting.kind == SettingOption::Kind::Flag && option.substr(0, 2) == "--" &&
            name == "--no-" + std::string(option.substr(2))) {
            return &setting;
        }
    }
    return nullptr;
}

// A value that is one of our own options is a value left out: "--profile-dir --run-for 10" would
// otherwise make a folder named --run-for and hand "10" to the module.
bool IsOurOption(std::string_view text, std::span<const SettingOption> settings) {
    std::string_view name = TwoDashSpelling(text.substr(0, text.find('=')));
    bool negated = false;
    return name.substr(0, 2) == "--" && (FindOption(name) != nullptr || FindSetting(name, settings, negated) != nullptr);
}

std::string SettingValue(const SettingOption& setting, std::string_view text) {
    std::string range = std::to_string(setting.minimum) + " to " + std::to_string(setting.maximum);
    if (text.empty()) throw OptionError{"needs a whole number from " + range};
    // One leading sign is allowed. "+5" reads as 5, while "-" alone leaves no digits and is
    // refused below.
    bool negative = text[0] == '-';
    std::string_view digits = negative || text[0] == '+' ? text.substr(1) : text;
    long value = 0;
    if (digits.empty()) throw OptionError{"\"" + std::string(text) + "\" is not a whole number"};
    for (char c : digits) {
        if (c < '0' || c > '9') throw OptionError{"\"" + std::string(text) + "\" is not a whole number"};
        // Clamping avoids overflow on long input, and the range test below then refuses the
        // result. This relies on a setting's limits lying within a million either way; beyond
        // that, a larger number would pass as 1000000.
        value = std::min(value * 10 + (c - '0'), 1000000L);
    }
    if (negative) value = -value;
    if (value < setting.minimum || value > setting.maximum) {
        throw OptionError{"\"" + std::string(text) + "\" is outside " + range};
    }
    // The number is written afresh, so "+007" is stored as "7".
    return std::to_string(value);
}

// Keeps one entry for each key, with the last value given winning: a flag followed by its "--no-"
// form ends up as "0".
void SetSetting(HostOptions& options, const SettingOption& setting, std::string value) {
    for (auto& [key, given] : options.settings) {
        if (key == setting.key) {
            given = std::move(value);
            return;
        }
    }
    options.settings.emplace_back(setting.key, std::move(value));
}

}  // namespace

bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options, std::string& error,
                      std::span<const SettingOption> settings) {
    HostOptions parsed;
    std::size_t next = 0;
    try {
        while (next < arguments.size()) {
            std::string_view argument = arguments[next];
            argument = TwoDashSpelling(argument);
            if (argument == "--") {
                ++next;
                break;
            }
            if (argument.substr(0, 2) != "--") break;
            std::size_t equals = argument.find('=');
            std::string_view name = argument.substr(0, equals);
            const OptionRow* row = FindOption(name);
            if ((name == "--wayland" && parsed.displayWanted == DisplayWanted::X11) ||
                (name == "--x11" && parsed.displayWanted == DisplayWanted::Wayland)) {
                throw OptionError{"--wayland and --x11 ask for different displays"};
            }
            bool negated = false;
            const SettingOption* setting = row == nullptr ? FindSetting(name, settings, negated) : nullptr;
            if ((row == nullptr || row->apply == nullptr) && setting == nullptr) {
                throw OptionError{"unknown option \"" + std::string(name) + "\" (see --help)"};
            }
            const char* valueName = setting == nullptr ? row->valueName
                                    : setting->kind == SettingOption::Kind::Number ? "N"
                                                                                    : nullptr;
            std::size_t first = next++;
            std::string_view value;
            if (row != nullptr && row->numberMayFollow) {
                if (equals != std::string_view::npos) {
                    value = argument.substr(equals + 1);
                    if (value.empty()) throw OptionError{std::string(name) + ": is empty"};
                } else if (next < arguments.size() && IsNumber(arguments[next])) {
                    value = arguments[next++];
                }
            } else if (valueName == nullptr) {
                if (equals != std::string_view::npos) throw OptionError{std::string(name) + " takes no value"};
            } else if (equals != std::string_view::npos) {
                value = argument.substr(equals + 1);
            } else if (next < arguments.size()) {
                value = arguments[next++];
                if (IsOurOption(value, settings)) {
                    throw OptionError{std::string(name) + " needs a value " + valueName + ", not the option \"" +
                                      std::string(value) + "\""};
                }
            } else {
                throw OptionError{std::string(name) + " needs a value " + valueName};
            }
            if (name != "--idle") {
                parsed.saverArguments.insert(parsed.saverArguments.end(), arguments.begin() + static_cast<long>(first),
                                             arguments.begin() + static_cast<long>(next));
            }
            try {
                if (setting == nullptr) row->apply(parsed, value);
                else SetSetting(parsed, *setting, valueName == nullptr ? (negated ? "0" : "1") : SettingValue(*setting, value));
            } catch (const OptionError& fault) {
                throw OptionError{std::string(name) + ": " + fault.what};
            }
        }
    } catch (const OptionError& fault) {
        error = fault.what;
        return false;
    }
    for (std::size_t i = next; i < arguments.size(); ++i) {
        if (i > next) parsed.commandLine += ' ';
        parsed.commandLine += arguments[i];
    }
    if (!parsed.screenFile.empty() && parsed.screenSizeGiven) {
        error = "--screen and --screen-size cannot be used together: the picture sets the size";
        return false;
    }
    if (parsed.displayWanted == DisplayWanted::Wayland && !parsed.display.empty()) {
        error = "--display names an X display, and --wayland asks for Wayland";
        return false;
    }
    if (!parsed.display.empty()) parsed.displayWanted = DisplayWanted::X11;
    if (parsed.recordEveryGiven && parsed.recordFile.empty()) {
        error = "--record-every needs --record FILE.webp";
        return false;
    }
    if (!parsed.recordFile.empty() && parsed.recordFile == parsed.snapshotFile) {
        error = "--record and --snapshot name the same file";
        return false;
    }
    if (parsed.idle && !parsed.commandLine.empty()) {
        error = "--idle runs the saver (/s) itself and takes no command line";
        return false;
    }
    if (parsed.idle && (parsed.headless || parsed.root || parsed.windowId)) {
        error = std::string("--idle watches a display of its own; ") +
                (parsed.headless ? "--headless has none" : "a lent window is another program's to start");
        return false;
    }
    options = std::move(parsed);
    return true;
}

// Compares the whole string, with ASCII capitals folded by hand so that the locale plays no part.
// "/S" is a saver run; "/s " with a trailing space is three characters long and is not.
bool IsSaverCommandLine(const std::string& commandLine) {
    if (commandLine.size() > 2) return false;
    std::string folded;
    for (char c : commandLine) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return folded == "/s" || folded == "-s" || folded == "s";
}

namespace {

constexpr std::size_t kHelpColumn = 26;
constexpr std::size_t kHelpWidth = 80;

// One option of the help: its spelling, then its text from kHelpColumn on, wrapped at word ends so
// no line reaches kHelpWidth; a spelling too long for the column has the text start on the next line.
void AppendOption(std::string& text, const std::string& spelling, const std::string& help) {
    std::string line = "  " + spelling;
    // At least two spaces must separate spelling and text. With the indent of 2, a spelling of up
    // to 22 characters fits before column 26, and one of 23 gets a line to itself.
    if (line.size() + 2 > kHelpColumn) {
        text += line + "\n";
        line.clear();
    }
    line.resize(kHelpColumn, ' ');
    bool first = true;
    for (std::size_t start = 0; start < help.size();) {
        std::size_t end = help.find(' ', start);
        if (end == std::string::npos) end = help.size();
        std::string word = help.substr(start, end - start);
        start = end + 1;
        // The test for first puts at least one word on each line, so a word too long for the width
        // overflows its line instead of leaving an empty one before it. A line therefore ends at
        // 79 characters at most unless a single word is longer.
        if (!first && line.size() + 1 + word.size() >= kHelpWidth) {
            text += line + "\n";
            line.assign(kHelpColumn, ' ');
            first = true;
        }
        if (!first) line += ' ';
        line += word;
        first = false;
    }
    text += line + "\n";
}

// Kept out of the optimiser's sight: a literal it copies piece by piece leaves fragments in the
// binary that lintian reads as misspelt words.
[[gnu::noipa]] void AppendText(std::string& text, const char* more) { text += more; }

}  // namespace

std::string HostUsage(std::span<const SettingOption> settings) {
    std::string text;
    AppendText(text, "usage: quorls [HOST OPTIONS] [--] [COMMAND LINE]\n"
                     "Runs the screen-saver module; the command line selects its mode (/s saves the\n"
                     "screen, /c or nothing configures it).\n\nhost options:\n");
    for (const OptionRow& row : kOptions) {
        AppendOption(text, std::string(row.name) + (row.valueName ? std::string(" ") + row.valueName : ""), row.help);
    }
    if (!settings.empty()) {
        AppendText(text, "\nsetting options: the stored settings for one saver run, never written:\n");
        for (const SettingOption& setting : settings) {
            char help[256];
            if (setting.kind == SettingOption::Kind::Flag) {
                std::snprintf(help, sizeof help, "%s (default %s)", setting.help, setting.defaultValue != 0 ? "on" : "off");
                AppendOption(text, std::string(setting.option) + ", --no-" + std::string(setting.option + 2), help);
            } else {
                std::snprintf(help, sizeof help, "%s, %d to %d (default %d)", setting.help, setting.minimum,
                              setting.maximum, setting.defaultValue);
                AppendOption(text, std::string(setting.option) + " N", help);
            }
        }
        AppendText(text, "A setting not given is read from the profile; the default is for one it lacks.\n");
    }
    AppendText(text, "\nexit status: the module's exit code; 124 when --run-for ends the run or the\n"
                     "module waits for input that cannot come; 2 for bad host input; 0 when SIGTERM\n"
                     "or SIGINT ends a run on a display. --idle: 0 when SIGTERM or SIGINT ends it or\n"
                     "another watch has the display, 2 when no idle source answers.\n");
    return text;
}

}  // namespace platform
