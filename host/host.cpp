// The host: options, backend choice, the guardian of a saver on its own display,
// the module's run and its snapshot.
#include "host/host.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/builtin_picture.h"
#include "host/chosen_picture.h"
#include "host/display_choice.h"
#include "platform/core/desktop.h"
#include "platform/dialogs/system_classes.h"
#include "platform/guardian/lock_terms.h"
#include "platform/graphics/block_scale.h"
#include "platform/graphics/picture_fit.h"
#include "platform/headless/headless_backend.h"
#include "host/host_options.h"
#include "host/idle_watch.h"
#include "host/input_script.h"
#include "host/instance_lock.h"
#include "host/png_file.h"
#include "host/portal_picture.h"
#include "host/recording.h"
#include "host/run_limit.h"
#include "host/secret_safety.h"
#include "host/webp_animation.h"
#include "platform/profile/profile.h"
#include "platform/wayland/guardian/wayland_guardian.h"
#include "platform/wayland/shared_cover_backend.h"
#include "platform/wayland/wayland_client_backend.h"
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

// One line on standard error for each thing the user should know of a stand-in: a fault, and the picture shown.
void TellStandIn(StandInPicture& standIn, const std::string& why) {
    std::string fault = standIn.Fault();
    if (!fault.empty()) std::fprintf(stderr, "quorls: %s\n", fault.c_str());
    std::fprintf(stderr, "quorls: %s%sthe saver starts on %s\n", why.c_str(), why.empty() ? "" : ": ",
                 standIn.Name().c_str());
}

std::unique_ptr<Backend> MakeHeadlessBackend(const HostOptions& options, bool saver) {
    Surface picture;
    std::string error;
    // The in-memory screen shows --screen's picture; without one, the user's picture, else the built-in one.
    if (!options.screenFile.empty()) {
        if (!ReadPng(options.screenFile, picture, error, {kSmallestScreenSide, kLargestScreenSide})) {
            throw StartFailure{error};
        }
    }
    ChosenPicture chosen(options.picture);
    if (options.screenFile.empty() && !chosen.Named() && chosen.Fault().empty() &&
        options.capture != CaptureChoice::None) {
        picture = BuiltinPicture(options.screenWidth, options.screenHeight);
    } else if (options.screenFile.empty() || options.capture == CaptureChoice::None) {
        if (picture.Width() == 0) picture = Surface::Unset(options.screenWidth, options.screenHeight);
        chosen.DrawInto(picture);
        if (saver) TellStandIn(chosen, options.capture == CaptureChoice::None ? "--capture none" : "");
    }
    // Without a desktop to ask, auto is 1, so a run gives the same pixels everywhere.
    int scale = std::max(options.scale, 1);
    int width = picture.Width() / scale;
    int height = picture.Height() / scale;
    if (width < kSmallestScreenSide || height < kSmallestScreenSide) {
        throw StartFailure{"--scale " + std::to_string(scale) + " leaves a screen of " + std::to_string(width) + "x" +
                           std::to_string(height) + ", smaller than " + std::to_string(kSmallestScreenSide) + "x" +
                           std::to_string(kSmallestScreenSide)};
    }
    std::unique_ptr<InputScript> script;
    if (!options.inputFile.empty()) {
        script = ReadInputScript(options.inputFile, options.clock, width, height, error);
        if (!script) throw StartFailure{error};
    }
    auto backend = std::make_unique<HeadlessBackend>(std::move(picture), options.clock, options.runFor,
                                                     std::vector<InputEvent>(), scale);
    if (script) backend->Play(std::move(script));
    return backend;
}

bool Embedding(const HostOptions& options) { return !options.headless && (options.root || options.windowId); }

// A saver on a display of its own is guarded; under another program (XScreenSaver), that program is the lock.
bool NeedsAGuardian(const HostOptions& options) {
    const char* lent = std::getenv("XSCREENSAVER_WINDOW");
    return !options.headless && !Embedding(options) && (lent == nullptr || *lent == '\0') &&
           IsSaverCommandLine(options.commandLine);
}

// The module's lock flag, read when it matters, as the module itself reads it.
bool ModuleIsALock(const ModuleDefinition& module) {
    if (module.lockFile == nullptr || module.lockSection == nullptr || module.lockKey == nullptr) return false;
    return GetPrivateProfileInt(module.lockSection, module.lockKey, 0, module.lockFile) != 0;
}

// The lock a guardian takes as it starts: protected or not, and the password stored then, which alone ends it.
bool ReadLockTerms(const ModuleDefinition& module, LockTerms& terms) {
    if (!ModuleIsALock(module)) return true;
    char stored[LockTerms::kLongestPassword + 1] = {};
    if (module.passwordFile != nullptr && module.passwordSection != nullptr && module.passwordKey != nullptr) {
        GetPrivateProfileString(module.passwordSection, module.passwordKey, "", stored, sizeof stored,
                                module.passwordFile);
    }
    bool locked = terms.Lock(stored);
    explicit_bzero(stored, sizeof stored);
    return locked;
}

// A module process under a guardian's lock reads the lock's flag and password, never the profile's.
void PinLockTerms(const ModuleDefinition& module, const LockTerms& terms) {
    if (!terms.Locked() || module.lockFile == nullptr || module.lockSection == nullptr || module.lockKey == nullptr) {
        return;
    }
    std::vector<PinnedProfileValue> pins{{module.lockFile, module.lockSection, module.lockKey, "1"}};
    if (module.passwordFile != nullptr && module.passwordSection != nullptr && module.passwordKey != nullptr) {
        pins.push_back({module.passwordFile, module.passwordSection, module.passwordKey, terms.Password()});
    }
    PinProfileValues(std::move(pins));
}

// XScreenSaver's image helper, as its hacks find it: on PATH, else where Debian and Fedora keep it.
std::string FindGetImageHelper(const HostOptions& options) {
    if (options.getImage == "none") return {};
    if (!options.getImage.empty()) return options.getImage;
    auto runnable = [](const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
    };
    const char* path = std::getenv("PATH");
    std::string_view entries = path != nullptr ? path : "";
    while (!entries.empty()) {
        std::size_t colon = entries.find(':');
        std::string_view dir = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        // A relative entry would run whatever the current directory holds under that name.
        if (dir.empty() || dir.front() != '/') continue;
        std::string candidate = std::string(dir) + "/xscreensaver-getimage";
        if (runnable(candidate)) return candidate;
    }
    for (const char* candidate : {"/usr/libexec/xscreensaver/xscreensaver-getimage",
                                  "/usr/lib/xscreensaver/xscreensaver-getimage"}) {
        if (runnable(candidate)) return candidate;
    }
    return {};
}

DisplayKind TheDisplay(const HostOptions& options) {
    std::string error;
    std::optional<DisplayKind> kind = ChooseDisplay(options, std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), error);
    if (!kind) throw StartFailure{error};
    return *kind;
}

// Inside a guardian's cover, the module process's end of the link: on X11 its cover window, on
// Wayland the shared screen.
struct Cover {
    std::optional<CoverLink> x11;
    std::optional<SharedCoverLink> shared;
    explicit operator bool() const { return x11 || shared; }
};

std::unique_ptr<Backend> MakeSharedCoverBackend(const SharedCoverLink& link, const ModuleDefinition& module) {
    SharedCoverOptions shared;
    shared.link = link;
    shared.inputMustStayWithSaver = [&module] { return ModuleIsALock(module); };
    shared.lockFlagChanges = WatchProfileDirectory();
    std::string error;
    std::unique_ptr<SharedCoverBackend> backend = SharedCoverBackend::Open(shared, error);
    if (!backend) throw StartFailure{error};
    return backend;
}

// The configuration and the other dialogs as an ordinary Wayland client.
std::unique_ptr<Backend> OpenWaylandDialogs(const HostOptions& options, std::optional<InstanceLock>& instanceLock) {
    std::string error;
    std::unique_ptr<WaylandClientBackend> backend = WaylandClientBackend::Open("", options.scale, error);
    if (!backend) throw StartFailure{error};
    instanceLock.emplace(InstanceLock::PathFor(backend->DisplayName()));
    return backend;
}

// The one place that picks the display the module runs on. A copy on a display of its own
// takes the instance lock; an embedded one belongs to the program that lent the window.
std::unique_ptr<Backend> ChooseBackend(const HostOptions& options, const ModuleDefinition& module,
                                       const Cover& cover, std::optional<InstanceLock>& instanceLock) {
    if (options.headless) return MakeHeadlessBackend(options, IsSaverCommandLine(options.commandLine));
    // Inside a shared cover the guardian has the display and holds the instance lock.
    if (cover.shared) return MakeSharedCoverBackend(*cover.shared, module);
    if (TheDisplay(options) == DisplayKind::Wayland) {
        // The saver is its guardian's; a saver run that comes here was handed a window Wayland cannot lend.
        if (IsSaverCommandLine(options.commandLine)) {
            throw StartFailure{"on Wayland the saver runs on its own, never in another program's window"};
        }
        return OpenWaylandDialogs(options, instanceLock);
    }
    X11Options x11;
    x11.display = options.display;
    x11.embed = Embedding(options);
    x11.windowId = options.windowId;
    x11.icon = module.iconCount > 0 ? &module.icons[0] : nullptr;
    x11.inputMustStayWithSaver = [&module] { return ModuleIsALock(module); };
    // Only a module process inside a cover keeps its guardian told of the lock flag.
    if (cover) x11.lockFlagChanges = WatchProfileDirectory();
    if (x11.embed) x11.getImageHelper = FindGetImageHelper(options);
    if (x11.embed && options.capture == CaptureChoice::None) {
        auto chosen = std::make_shared<ChosenPicture>(options.picture);
        x11.standIn = [chosen](Surface& into) {
            chosen->DrawInto(into);
            TellStandIn(*chosen, "--capture none");
        };
    }
    x11.cover = cover.x11;
    x11.scale = options.scale;
    std::string error;
    std::unique_ptr<X11Backend> backend = X11Backend::Open(x11, error);
    if (!backend) throw StartFailure{error};
    // Inside a cover the guardian holds the instance lock.
    if (!backend->Embedded() && !cover) instanceLock.emplace(InstanceLock::PathFor(backend->DisplayName()));
    return backend;
}

// Runs the saver under a guardian; nullopt when another copy already runs on the display, which
// the module then sees as usual.
template <typename Guardian>
std::optional<int> RunGuardian(std::unique_ptr<Guardian> guardian, const std::string& error,
                               const std::vector<std::string>& arguments, const ModuleDefinition& module,
                               std::optional<DWORD> runFor) {
    if (!guardian) throw StartFailure{error};
    InstanceLock instanceLock(InstanceLock::PathFor(guardian->DisplayName()));
    if (instanceLock.HeldElsewhere()) return std::nullopt;
    LockTerms terms;
    if (!ReadLockTerms(module, terms)) throw StartFailure{"no memory for the lock's password"};
    std::string message;
    int status = guardian->Run(arguments, terms, message, runFor ? static_cast<int64_t>(*runFor) : -1);
    guardian.reset();  // the screen is given back before the instance lock is
    if (!message.empty()) std::fprintf(stderr, "quorls: %s\n", message.c_str());
    return status;
}

// The desktop portal's screenshot over the whole screen, for compositors that let no client copy an output.
bool DrawPortalPicture(int width, int height, uint32_t* pixels, std::size_t stride, std::string& why) {
    Surface picture;
    if (!PortalPicture(picture, why)) return false;
    FitPicture(picture, width, height, pixels, stride);
    return true;
}

std::optional<int> RunGuarded(const HostOptions& options, const std::vector<std::string>& arguments,
                              const ModuleDefinition& module) {
    std::string error;
    auto chosen = std::make_unique<ChosenPicture>(options.picture);
    if (TheDisplay(options) == DisplayKind::Wayland) {
        WaylandPictureSources sources;
        sources.capture = options.capture;
        sources.portal = DrawPortalPicture;
        sources.standIn = std::move(chosen);
        std::unique_ptr<WaylandGuardian> guardian = WaylandGuardian::Open(options.scale, std::move(sources), error);
        return RunGuardian(std::move(guardian), error, arguments, module, options.runFor);
    }
    // X11 lets every client read the screen: only --capture none puts the stand-in there.
    std::unique_ptr<X11Guardian> guardian =
        X11Guardian::Open(options.display, options.capture == CaptureChoice::None ? std::move(chosen) : nullptr, error);
    return RunGuardian(std::move(guardian), error, arguments, module, options.runFor);
}

// ext, wlr and portal name ways of copying a Wayland display's outputs; elsewhere they mean nothing.
void CheckCaptureFits(const HostOptions& options) {
    const char* name = options.capture == CaptureChoice::Ext      ? "ext"
                       : options.capture == CaptureChoice::Wlr    ? "wlr"
                       : options.capture == CaptureChoice::Portal ? "portal"
                                                                  : nullptr;
    if (name == nullptr) return;
    if (options.headless) throw StartFailure{std::string("--capture ") + name + " is for a Wayland display, not a headless run"};
    if (TheDisplay(options) != DisplayKind::Wayland) {
        throw StartFailure{std::string("--capture ") + name + " is for a Wayland display; on X11 the screen is read as it is"};
    }
}

// An output file's directory must take a new file, so a run does not end with nothing written.
void CheckOutputTarget(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        throw StartFailure{path + ": the directory " + directory + " cannot take a new file"};
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) throw StartFailure{path + ": is a directory"};
    // A device or a pipe under the name would be replaced by the new file, not written to.
    if (!S_ISREG(info.st_mode)) throw StartFailure{path + ": is not a regular file"};
}

// The recording's encoder, made before the run so that a screen it cannot take stops nothing halfway.
std::unique_ptr<Recording> StartRecording(const HostOptions& options, Backend& backend) {
    std::string error;
    std::unique_ptr<WebpAnimation> animation =
        WebpAnimation::Start(backend.ScreenWidth() * backend.Scale(), backend.ScreenHeight() * backend.Scale(), error);
    if (!animation) throw StartFailure{options.recordFile + ": " + error};
    return std::make_unique<Recording>(options.recordFile, options.recordEvery, std::move(animation));
}

}  // namespace

int RunHost(int argc, char** argv, const ModuleDefinition& module) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    HostOptions options;
    std::string error;
    std::span<const SettingOption> settings(module.settingOptions, module.settingOptionCount);
    // A guardian starts its module process with its cover's link first; nobody else has a reason to.
    Cover cover;
    LockTerms terms;
    struct Unpin {
        ~Unpin() { PinProfileValues({}); }  // the pins point into the terms, which go with this call
    } unpin;
    if (arguments.size() >= 2 && (arguments[0] == kInsideCoverOption || arguments[0] == kInsideSharedCoverOption)) {
        CoverLink link;
        SharedCoverLink shared;
        // The lock's terms wait on the socket ahead of everything else the guardian sends.
        if (arguments[0] == kInsideCoverOption && ParseCoverLink(arguments[1], link) && terms.Receive(link.socket)) {
            cover.x11 = link;
        } else if (arguments[0] == kInsideSharedCoverOption && ParseSharedCoverLink(arguments[1], shared) &&
                   terms.Receive(shared.socket)) {
            cover.shared = shared;
        } else {
            std::fprintf(stderr, "quorls: %s \"%s\" is not a guardian's cover\n", arguments[0].c_str(),
                         arguments[1].c_str());
            return kBadHostInput;
        }
        arguments.erase(arguments.begin(), arguments.begin() + 2);
        PinLockTerms(module, terms);
    }
    if (!ParseHostOptions(arguments, options, error, settings)) {
        std::fprintf(stderr, "quorls: %s\n", error.c_str());
        return kBadHostInput;
    }
    if (options.help) {
        std::fputs(HostUsage(settings).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quorls %s, hosting %s\n", QUORLS_VERSION, module.name);
        return 0;
    }

    // The embedding program starts a saver, whatever else the command line says.
    std::string commandLine = Embedding(options) ? "/s" : options.commandLine;
    bool saver = IsSaverCommandLine(commandLine);
    if (!options.settings.empty() && !saver && !options.idle) {
        // The dialog would show them and store them on OK: a setting option is for one run only.
        std::fprintf(stderr, "quorls: setting options change a saver run (/s) only; the configuration stores "
                             "the settings\n");
        return kBadHostInput;
    }
    if (options.headless && saver && !options.runFor) options.runFor = kHeadlessSaverRun;

    if (!options.profileDir.empty()) SetProfileDirectory(options.profileDir);
    if (options.idle && !cover) return RunIdleWatch(options, [&module] { return ModuleIsALock(module); });

    // Declared first: the backend, which the recording watches, goes before it.
    std::unique_ptr<Recording> recording;
    std::unique_ptr<Backend> backend;
    X11Backend* x11 = nullptr;
    HeadlessBackend* headless = nullptr;  // the screen at the end reuses its picture's memory
    SharedCoverBackend* shared = nullptr;
    std::optional<InstanceLock> instanceLock;
    bool anotherCopyRuns = false;
    try {
        if (cover && (options.headless || Embedding(options))) {
            throw StartFailure{std::string(kInsideCoverOption) + " is for a saver on its own display"};
        }
        if (!cover) CheckCaptureFits(options);
        if (!options.snapshotFile.empty()) CheckOutputTarget(options.snapshotFile);
        if (!options.recordFile.empty()) CheckOutputTarget(options.recordFile);
        if (!cover && NeedsAGuardian(options)) {
            std::optional<int> status = RunGuarded(options, arguments, module);
            if (status) return *status;
            // Wayland has no window of the other copy to show: this one just leaves it be.
            if (TheDisplay(options) == DisplayKind::Wayland) return 0;
            anotherCopyRuns = true;  // and stays the one: the module only sees it and ends
        }
        backend = ChooseBackend(options, module, cover, instanceLock);
        if (cover.x11) x11 = dynamic_cast<X11Backend*>(backend.get());
        if (cover.shared) shared = dynamic_cast<SharedCoverBackend*>(backend.get());
        headless = dynamic_cast<HeadlessBackend*>(backend.get());
        // On a display --run-for counts real time; inside a cover the guardian counts it, and ends the lock too.
        if (options.runFor && !options.headless && !cover) backend = LimitRun(std::move(backend), *options.runFor);
        if (!options.recordFile.empty()) {
            recording = StartRecording(options, *backend);
            backend = recording->Watch(std::move(backend));
        }
    } catch (const StartFailure& failure) {
        // Inside a cover the guardian has already opened the display: it says what went wrong, in one line.
        if (cover) return 1;
        std::fprintf(stderr, "quorls: %s\n", failure.what.c_str());
        return kBadHostInput;
    }

    if (!options.settings.empty() && module.settingsFile != nullptr && module.settingsSection != nullptr) {
        SetProfileOverlay(module.settingsFile, module.settingsSection, options.settings);
    }
    LockSecretsInMemory();
    StartDesktop(std::move(backend));
    InstallSystemClasses();
    // Each headless run is a desktop of its own; on a display the lock tells.
    SetPreviousInstanceRunning(anotherCopyRuns || (instanceLock && instanceLock->HeldElsewhere()));

    if (recording) {
        recording->Start();
        // A display that goes away ends the process at once; the recording is finished first.
        SetDisplayLostHandler([&recording] {
            Surface screen;
            ComposeScreen(screen);
            std::string failure;
            if (!recording->Finish(screen, failure)) {
                std::fprintf(stderr, "quorls: cannot write the recording: %s\n", failure.c_str());
            }
        });
    }

    // The screen as the run ends, for the snapshot and the recording only. Headless, it is composed into the
    // memory of the starting picture, which nothing reads any more: at most two screen-sized pictures at once.
    std::optional<Surface> screenAtEnd;
    auto composeScreenAtEnd = [&] {
        if (options.snapshotFile.empty() && !recording) return;
        if (!screenAtEnd) screenAtEnd.emplace(headless != nullptr ? headless->ReleasePicture() : Surface());
        ComposeScreen(*screenAtEnd);
    };
    SetLastWindowClosedHandler(composeScreenAtEnd);

    int status = 0;
    std::string endMessage;
    try {
        HINSTANCE instance = RegisterModule(module);
        HINSTANCE previous = PreviousInstanceRunning() ? instance : 0;
        status = module.entry(instance, previous, commandLine.c_str(), SW_SHOWNORMAL);
        // Only an entry that returned has closed the saver; every other end leaves the guardian's lock.
        if (x11 != nullptr) x11->ModuleClosed();
        if (shared != nullptr) shared->ModuleClosed();
    } catch (const RunEnded& ended) {
        // The run was cut short with the module's windows still up: the screen as it is now.
        composeScreenAtEnd();
        status = ended.status;
        endMessage = ended.message;
    }
    SetLastWindowClosedHandler(nullptr);
    if (!endMessage.empty()) std::fprintf(stderr, "quorls: %s\n", endMessage.c_str());

    SetDisplayLostHandler(nullptr);
    if (!screenAtEnd) composeScreenAtEnd();
    if (!options.snapshotFile.empty()) {
        // The picture as the monitor shows it, each pixel a block.
        // At scale 1 the screen itself is written: the two branches of a conditional would copy it.
        int scale = TheBackend().Scale();
        bool written = scale > 1 ? WritePng(options.snapshotFile, EnlargeBlocks(*screenAtEnd, scale), error)
                                 : WritePng(options.snapshotFile, *screenAtEnd, error);
        if (!written) {
            std::fprintf(stderr, "quorls: cannot write the snapshot: %s\n", error.c_str());
            status = kBadHostInput;
        } else {
            std::printf("snapshot: %s\n", options.snapshotFile.c_str());
        }
    }
    if (recording) {
        // A recording that fails is reported, and the run's own status stands.
        if (!recording->Finish(*screenAtEnd, error)) {
            std::fprintf(stderr, "quorls: cannot write the recording: %s\n", error.c_str());
        } else {
            std::printf("recording: %s\n", options.recordFile.c_str());
        }
    }
    std::fflush(stdout);
    SetProfileOverlay("", "", {});
    ResetDesktop();
    return status;
}

}  // namespace platform
