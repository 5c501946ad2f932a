// The Windows program around the platform: the host options, Windows' own
// command line, the backend over the native windows and the module's run.
#include "host/windows/windows_host.h"

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/windows/windows_command.h"
#include "platform/core/desktop.h"
#include "platform/dialogs/system_classes.h"
#include "platform/profile/profile.h"
#include "platform/win32/win32_backend.h"

#ifndef QUORLS_VERSION
#define QUORLS_VERSION "unknown"
#endif

namespace platform {
namespace {

constexpr int kBadHostInput = 2;

// Options for runs on X11, Wayland or in memory, which mean nothing here.
const char* LinuxOnlyOption(const HostOptions& options) {
    if (options.headless) return "--headless";
    if (!options.screenFile.empty()) return "--screen";
    if (options.screenSizeGiven) return "--screen-size";
    if (options.runFor) return "--run-for";
    if (!options.inputFile.empty()) return "--input";
    if (!options.snapshotFile.empty()) return "--snapshot";
    if (!options.recordFile.empty()) return "--record";
    if (!options.display.empty() || options.displayWanted != DisplayWanted::Session) return "--display, --x11 and --wayland";
    if (options.root) return "--root";
    if (options.windowId) return "--window-id";
    if (!options.getImage.empty()) return "--getimage";
    if (options.clock != 0) return "--clock";
    if (options.idle) return "--idle";
    if (options.capture != CaptureChoice::Auto) return "--capture";
    if (!options.picture.empty()) return "--picture";
    return nullptr;
}

}  // namespace

int RunWindowsHost(const std::vector<std::string>& arguments, const ModuleDefinition& module) {
    HostOptions options;
    std::string error;
    std::span<const SettingOption> settings(module.settingOptions, module.settingOptionCount);
    if (!ParseHostOptions(arguments, options, error, settings)) {
        win32::ReportStartFailure(error);
        return kBadHostInput;
    }
    if (options.help) {
        std::fputs(HostUsage(settings).c_str(), stdout);
        std::fputs("\nOn Windows the command line is Windows' own: /s saves the screen; /c, /c:HWND or nothing\n"
                   "opens the settings; /p HWND previews inside that window; /a HWND opens the settings too,\n"
                   "whose Set Password button changes the password.\n"
                   "Only --profile-dir, --scale and the setting options are taken here.\n", stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quorls %s, hosting %s\n", QUORLS_VERSION, module.name);
        return 0;
    }
    if (const char* option = LinuxOnlyOption(options)) {
        win32::ReportStartFailure(std::string(option) + " is for Linux displays; on Windows only --profile-dir, "
                                  "--scale and the setting options are taken");
        return kBadHostInput;
    }
    std::optional<WindowsCommand> command = ParseWindowsCommand(options.commandLine, error);
    if (!command) {
        win32::ReportStartFailure(error);
        return kBadHostInput;
    }
    bool saver = command->mode == WindowsCommand::Mode::Saver || command->mode == WindowsCommand::Mode::Preview;
    if (!options.settings.empty() && !saver) {
        win32::ReportStartFailure("setting options change a saver run (/s) only; the settings dialog stores the settings");
        return kBadHostInput;
    }
    if (!options.profileDir.empty()) SetProfileDirectory(options.profileDir);

    Win32Options win;
    win.scale = options.scale;
    if (command->mode == WindowsCommand::Mode::Preview) {
        win.previewParent = static_cast<win32::NativeWindow>(command->window);
        // A preview only shows the colony: it has no password, and nothing the user does closes it.
        if (module.lockKey != nullptr && module.lockFile != nullptr && module.settingsFile != nullptr &&
            std::string(module.lockFile) == module.settingsFile && std::string(module.lockSection) == module.settingsSection) {
            options.settings.emplace_back(module.lockKey, "0");
        }
    } else {
        win.owner = static_cast<win32::NativeWindow>(command->window);
    }
    std::unique_ptr<Win32Backend> backend = Win32Backend::Open(win, error);
    if (!backend) {
        win32::ReportStartFailure(error);
        return kBadHostInput;
    }
    Win32Backend* opened = backend.get();
    if (!options.settings.empty() && module.settingsFile != nullptr && module.settingsSection != nullptr) {
        SetProfileOverlay(module.settingsFile, module.settingsSection, options.settings);
    }
    StartDesktop(std::move(backend));
    InstallSystemClasses();
    SetPreviousInstanceRunning(false);

    int status = 0;
    try {
        HINSTANCE instance = RegisterModule(module);
        // The module's entry knows the saver and the settings only: /a opens the settings, whose Set
        // Password button changes the password.
        status = module.entry(instance, 0, saver ? "/s" : "/c", SW_SHOWNORMAL);
    } catch (const RunEnded& ended) {
        // The preview ends when the window it was lent goes: its ordinary end.
        status = opened->PreviewEnded() ? 0 : ended.status;
        if (!opened->PreviewEnded() && !ended.message.empty()) std::fprintf(stderr, "quorls: %s\n", ended.message.c_str());
    }
    std::fflush(stdout);
    SetProfileOverlay("", "", {});
    ResetDesktop();
    return status;
}

}  // namespace platform
