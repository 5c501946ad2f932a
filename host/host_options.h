// The options of the quorls executable. Host options come first; the first
// argument that is not one (or everything after "--") starts the module's
// command line, and the remaining arguments are joined by single spaces.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "platform/guardian/picture_source.h"
#include "platform/module.h"

namespace platform {

constexpr int kSmallestScreenSide = 16;
constexpr int kLargestScreenSide = 8192;
// Longer runs would pass half the clock's range, past which times cannot be ordered.
constexpr DWORD kLongestRun = 0x7FFFFFFF;
// The idle time of --idle, in seconds: a profile's whole numbers are 16-bit.
constexpr int kLongestIdle = 32767;
constexpr int kDefaultIdle = 600;
// A headless saver run without --run-for lasts one simulated minute.
constexpr DWORD kHeadlessSaverRun = 60000;

// The display a run asks for: the one the session has (Wayland where both are set), or either by name.
enum class DisplayWanted : uint8_t { Session, X11, Wayland };

struct HostOptions {
    bool headless = false;         // in-memory screen, simulated clock
    std::string screenFile;        // the starting picture; empty: the built-in one
    int screenWidth = 640;         // size of the built-in picture
    int screenHeight = 480;
    bool screenSizeGiven = false;  // --screen-size was given
    int scale = 0;                 // physical pixels per desktop pixel along a side; 0: auto
    DWORD clock = 0;               // platform clock when the module starts
    std::optional<DWORD> runFor;   // ms of run before the host ends the module
    std::string inputFile;         // scripted input; empty: none
    std::string snapshotFile;      // PNG of the screen at the end; empty: none
    std::string recordFile;        // animated WebP of the run; empty: none
    DWORD recordEvery = 1000;      // ms of the platform clock between its frames
    bool recordEveryGiven = false;  // --record-every was given
    std::string profileDir;        // directory of the profile file; empty: the usual place
    std::string display;           // X display; empty: $DISPLAY
    DisplayWanted displayWanted = DisplayWanted::Session;  // --x11, --wayland; --display NAME asks for X11
    bool root = false;             // draw into $XSCREENSAVER_WINDOW, else the root window (saver mode)
    std::optional<unsigned long> windowId;  // draw into this window (saver mode); wins over root
    std::string getImage;          // helper for an embedded run's picture; empty: look for it; "none": none
    CaptureChoice capture = CaptureChoice::Auto;  // where the saver's starting picture comes from
    std::string picture;           // the picture or folder shown where the screen is not copied; empty: the profile's
    bool idle = false;             // --idle: watch for the user's idleness and run the saver each time
    std::optional<int> idleSeconds;  // --idle SECONDS; none: the profile's idle time
    std::vector<std::string> saverArguments;  // the host arguments less --idle, for the saver the watch runs
    bool help = false;
    bool version = false;
    // Setting options given, as profile key and decimal value, one per key (the last one given wins).
    std::vector<std::pair<std::string, std::string>> settings;
    std::string commandLine;       // handed to the module's entry
};

// arguments excludes the program name; settings are the module's setting options. On bad input
// returns false with a one-line error.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options, std::string& error,
                      std::span<const SettingOption> settings = {});

// The desktop starts a saver with "/s", "-s" or "s" in any case; everything else configures it.
bool IsSaverCommandLine(const std::string& commandLine);

// The --help text.
std::string HostUsage(std::span<const SettingOption> settings = {});

}  // namespace platform
