// A headless desktop with the module registered, a private profile
// directory, and every module state struct reset, for tests that drive the
// module's procedures through the real platform.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colony/colony.h"
#include "colony/lifecycle.h"
#include "colony/random.h"
#include "password/change_password.h"
#include "password/prompt.h"
#include "platform/api.h"
#include "platform/dialogs/system_classes.h"
#include "platform/core/desktop.h"
#include "platform/headless/headless_backend.h"
#include "platform/module.h"
#include "platform/profile/profile.h"
#include "platform/graphics/surface.h"
#include "settings/resource_texts.h"
#include "settings/settings.h"
#include "shell/input_watch.h"
#include "shell/module_values.h"
#include "shell/saver_main.h"

namespace module_test {

inline void ResetModuleState() {
    static const ColonyState emptyColony{};  // too large for a temporary on the stack
    Colony = emptyColony;
    Shared = {};
    Random = {};
    Settings = {};
    Texts = {};
    Lifecycle = {};
    InputWatch = {};
    SaverShell = {};
    Prompt = {};
    ChangePassword = {};
}

// Finds the generator state whose next draw is r, so a test can choose a creature's random choices.
inline void ForceNextRandom(WORD r) {
    uint32_t inverse = 214013u;  // Newton's iteration for the inverse of an odd multiplier mod 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    uint32_t next = static_cast<uint32_t>(r) << 16;
    Random.State = (next - 2531011u) * inverse;
}

// The smallest draw giving these choices: a = r mod 3, b = (r >> 2) mod 3, e = (r >> 4) mod 3, f = (r >> 6) mod 3.
inline WORD DrawFor(int a, int b, int e, int f) {
    for (int r = 0; r < 32768; ++r) {
        if (r % 3 == a && (r >> 2) % 3 == b && (r >> 4) % 3 == e && (r >> 6) % 3 == f) return static_cast<WORD>(r);
    }
    return 0;
}

// The next n draws, leaving the generator where it was.
inline std::vector<WORD> PeekRandom(int n) {
    DWORD saved = Random.State;
    std::vector<WORD> draws;
    for (int i = 0; i < n; ++i) draws.push_back(NextRandom());
    Random.State = saved;
    return draws;
}

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModuleState();
        std::string pattern = (std::filesystem::temp_directory_path() / "quorls-module-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        profileDir_ = pattern;
        platform::SetProfileDirectory(profileDir_);
    }

    void TearDown() override {
        platform::ResetDesktop();
        platform::ResetProfileForTests();
        std::error_code ignored;
        std::filesystem::remove_all(profileDir_, ignored);
        ResetModuleState();
    }

    // A desktop whose screen is one colour; the module's texts are loaded as a saver run would.
    void StartDesktop(int width, int height, ColorRef color, std::vector<platform::InputEvent> events = {},
                      std::optional<DWORD> runFor = std::nullopt, DWORD clockStart = 0) {
        StartDesktopOn(platform::Surface(width, height, color), std::move(events), runFor, clockStart);
    }

    void StartDesktopOn(platform::Surface picture, std::vector<platform::InputEvent> events = {},
                        std::optional<DWORD> runFor = std::nullopt, DWORD clockStart = 0) {
        auto backend = std::make_unique<platform::HeadlessBackend>(std::move(picture), clockStart, runFor,
                                                                  std::move(events));
        backend_ = backend.get();
        platform::StartDesktop(std::move(backend));
        platform::InstallSystemClasses();
        instance_ = platform::RegisterModule(platform::HostedModule());
        Shared.InstanceHandle = instance_;
        LoadResourceTexts();
    }

    // A plain visible pop-up over the screen, owned by the module's instance, that paints nothing itself.
    HWND CreateCanvas(int16_t width, int16_t height, WNDPROC procedure = DefWindowProc) {
        WNDCLASS canvas = {};
        canvas.lpfnWndProc = procedure;
        canvas.hInstance = instance_;
        canvas.lpszClassName = "ModuleTestCanvas";
        RegisterClass(&canvas);
        return CreateWindowEx(0, "ModuleTestCanvas", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0, instance_,
                              nullptr);
    }

    void WriteSetting(const char* key, const char* value) {
        ASSERT_TRUE(WritePrivateProfileString("Screen Saver.Quorls", key, value, "CONTROL.INI"));
    }

    // Posted messages come out first and in order, so a sentinel posted last shows everything posted before it.
    std::vector<MSG> DrainPosted() {
        constexpr UINT sentinel = WM_USER + 0x3FF;
        PostMessage(0, sentinel, 0, 0);
        std::vector<MSG> posted;
        MSG message;
        while (GetMessage(&message, 0, 0, 0) && message.message != sentinel) posted.push_back(message);
        return posted;
    }

    static bool Contains(const std::vector<MSG>& messages, HWND window, UINT number) {
        for (const MSG& m : messages) {
            if (m.hwnd == window && m.message == number) return true;
        }
        return false;
    }

    HINSTANCE instance_ = 0;
    platform::HeadlessBackend* backend_ = nullptr;
    std::string profileDir_;
};

}  // namespace module_test
