// The host: options, backend choice, the guardian of a saver on its own display,
// the module's run and its snapshot.
#include "host/host.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/builtin_picture.h"
#include "platform/core/desktop.h"
#include "platform/dialogs/system_classes.h"
#include "platform/headless/headless_backend.h"
#include "host/host_options.h"
#include "host/input_script.h"
#include "host/instance_lock.h"
#include "host/png_file.h"
#include "platform/profile/profile.h"
#include "platform/x11/guardian/x11_guardian.h"
#include "platform/x11/x11_backend.h"

#ifndef QUORLS_VERSION
#define QUORLS_VERSION "unknown"
#endif

namespace platform {
namespace {

constexpr int kBadHostInput = 2;

struct StartFailure {
    std::string what;
};

std::unique_ptr<Backend> MakeHeadlessBackend(const HostOptions& options) {
    Surface picture;
    std::string error;
    if (options.screenFile.empty()) {
        picture = BuiltinPicture(options.screenWidth, options.screenHeight);
    } else {
        if (!ReadPng(options.screenFile, picture, error)) throw StartFailure{error};
        if (picture.Width() < kSmallestScreenSide || picture.Height() < kSmallestScreenSide ||
            picture.Width() > kLargestScreenSide || picture.Height() > kLargestScreenSide) {
            throw StartFailure{options.screenFile + ": a screen of " + std::to_string(picture.Width()) + "x" +
                               std::to_string(picture.Height()) + " is outside " +
                               std::to_string(kSmallestScreenSide) + " to " + std::to_string(kLargestScreenSide) +
                               " pixels a side"};
        }
    }
    std::vector<InputEvent> events;
    if (!options.inputFile.empty() &&
        !ReadInputScript(options.inputFile, options.clock, picture.Width(), picture.Height(), events, error)) {
        throw StartFailure{error};
    }
    return std::make_unique<HeadlessBackend>(std::move(picture), options.clock, options.runFor, std::move(events));
}

bool Embedding(const HostOptions& options) { return !options.headless && (options.root || options.windowId); }

// The platform's desktop starts a saver with one of these; the module makes the same choice.
bool StartsASaver(const std::string& commandLine) {
    return strcasecmp(commandLine.c_str(), "/s") == 0 || strcasecmp(commandLine.c_str(), "-s") == 0 ||
           strcasecmp(commandLine.c_str(), "s") == 0;
}

// A saver on a display of its own is guarded; under another program (XScreenSaver), that program is the lock.
bool NeedsAGuardian(const HostOptions& options) {
    const char* lent = std::getenv("XSCREENSAVER_WINDOW");
    return !options.headless && !Embedding(options) && (lent == nullptr || *lent == '\0') &&
           StartsASaver(options.commandLine);
}

// The module's lock flag, read when it matters, as the module itself reads it.
bool ModuleIsALock(const ModuleDefinition& module) {
    if (module.lockFile == nullptr || module.lockSection == nullptr || module.lockKey == nullptr) return false;
    return GetPrivateProfileInt(module.lockSection, module.lockKey, 0, module.lockFile) != 0;
}

void CheckDisplayGiven(const HostOptions& options) {
    const char* display = std::getenv("DISPLAY");
    if (options.display.empty() && (display == nullptr || *display == '\0')) {
        throw StartFailure{"no display: set DISPLAY, give --display NAME or use --headless"};
    }
}

// The one place that picks the display the module runs on. A copy on a display of its own
// takes the instance lock; an embedded one belongs to the program that lent the window.
std::unique_ptr<Backend> ChooseBackend(const HostOptions& options, const ModuleDefinition& module,
                                       const std::optional<CoverLink>& cover, std::optional<InstanceLock>& instanceLock) {
    if (options.headless) return MakeHeadlessBackend(options);
    CheckDisplayGiven(options);
    X11Options x11;
    x11.display = options.display;
    x11.embed = Embedding(options);
    x11.windowId = options.windowId;
    x11.icon = module.iconCount > 0 ? &module.icons[0] : nullptr;
    x11.inputMustStayWithSaver = [&module] { return ModuleIsALock(module); };
    x11.cover = cover;
    std::string error;
    std::unique_ptr<X11Backend> backend = X11Backend::Open(x11, error);
    if (!backend) throw StartFailure{error};
    // Inside a cover the guardian holds the instance lock.
    if (!backend->Embedded() && !cover) instanceLock.emplace(InstanceLock::PathFor(backend->DisplayName()));
    return backend;
}

// Runs the saver under a guardian; nullopt when another copy already runs on the display, which
// the module then sees as usual.
std::optional<int> RunGuarded(const HostOptions& options, const std::vector<std::string>& arguments) {
    CheckDisplayGiven(options);
    std::string error;
    std::unique_ptr<X11Guardian> guardian = X11Guardian::Open(options.display, error);
    if (!guardian) throw StartFailure{error};
    InstanceLock instanceLock(InstanceLock::PathFor(guardian->DisplayName()));
    if (instanceLock.HeldElsewhere()) return std::nullopt;
    std::string message;
    int status = guardian->Run(arguments, message);
    guardian.reset();  // the screen is given back before the instance lock is
    if (!message.empty()) std::fprintf(stderr, "quorls: %s\n", message.c_str());
    return status;
}

// The snapshot's directory must take a new file, so a run does not end with nothing written.
void CheckSnapshotTarget(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        throw StartFailure{path + ": the directory " + directory + " cannot take a new file"};
    }
}

}  // namespace

int RunHost(int argc, char** argv, const ModuleDefinition& module) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    HostOptions options;
    std::string error;
    // A guardian starts its module process with its cover's link first; nobody else has a reason to.
    std::optional<CoverLink> cover;
    if (arguments.size() >= 2 && arguments[0] == kInsideCoverOption) {
        CoverLink link;
        if (!ParseCoverLink(arguments[1], link)) {
            std::fprintf(stderr, "quorls: %s \"%s\" is not a guardian's cover\n", kInsideCoverOption,
                         arguments[1].c_str());
            return kBadHostInput;
        }
        cover = link;
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (!ParseHostOptions(arguments, options, error)) {
        std::fprintf(stderr, "quorls: %s\n", error.c_str());
        return kBadHostInput;
    }
    if (options.help) {
        std::fputs(HostUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quorls %s, hosting %s\n", QUORLS_VERSION, module.name);
        return 0;
    }

    std::unique_ptr<Backend> backend;
    X11Backend* x11 = nullptr;
    std::optional<InstanceLock> instanceLock;
    bool anotherCopyRuns = false;
    try {
        if (cover && (options.headless || Embedding(options))) {
            throw StartFailure{std::string(kInsideCoverOption) + " is for a saver on its own display"};
        }
        if (!options.snapshotFile.empty()) CheckSnapshotTarget(options.snapshotFile);
        if (!cover && NeedsAGuardian(options)) {
            std::optional<int> status = RunGuarded(options, arguments);
            if (status) return *status;
            anotherCopyRuns = true;  // and stays the one: the module only sees it and ends
        }
        backend = ChooseBackend(options, module, cover, instanceLock);
        if (cover) x11 = dynamic_cast<X11Backend*>(backend.get());
    } catch (const StartFailure& failure) {
        std::fprintf(stderr, "quorls: %s\n", failure.what.c_str());
        return kBadHostInput;
    }

    if (!options.profileDir.empty()) SetProfileDirectory(options.profileDir);
    StartDesktop(std::move(backend));
    InstallSystemClasses();
    // Each headless run is a desktop of its own; on a display the lock tells.
    SetPreviousInstanceRunning(anotherCopyRuns || (instanceLock && instanceLock->HeldElsewhere()));
    // The embedding program starts a saver, whatever else the command line says.
    std::string commandLine = Embedding(options) ? "/s" : options.commandLine;

    std::optional<Surface> screenAtEnd;
    SetLastWindowClosedHandler([&screenAtEnd] {
        screenAtEnd.emplace();
        ComposeScreen(*screenAtEnd);
    });

    int status = 0;
    std::string endMessage;
    try {
        HINSTANCE instance = RegisterModule(module);
        HINSTANCE previous = PreviousInstanceRunning() ? instance : 0;
        status = module.entry(instance, previous, commandLine.c_str(), SW_SHOWNORMAL);
        // Only an entry that returned has closed the saver; every other end leaves the guardian's lock.
        if (x11 != nullptr) x11->ModuleClosed();
    } catch (const RunEnded& ended) {
        // The run was cut short with the module's windows still up: the screen as it is now.
        screenAtEnd.emplace();
        ComposeScreen(*screenAtEnd);
        status = ended.status;
        endMessage = ended.message;
    }
    SetLastWindowClosedHandler(nullptr);
    if (!endMessage.empty()) std::fprintf(stderr, "quorls: %s\n", endMessage.c_str());

    if (!options.snapshotFile.empty()) {
        if (!screenAtEnd) {
            screenAtEnd.emplace();
            ComposeScreen(*screenAtEnd);
        }
        if (!WritePng(options.snapshotFile, *screenAtEnd, error)) {
            std::fprintf(stderr, "quorls: cannot write the snapshot: %s\n", error.c_str());
            status = kBadHostInput;
        } else {
            std::printf("snapshot: %s\n", options.snapshotFile.c_str());
        }
    }
    std::fflush(stdout);
    ResetDesktop();
    return status;
}

}  // namespace platform
