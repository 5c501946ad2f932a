// Drives the module's dialogs on the module fixture's desktop: input in the
// input-script language with times counted from now, checks run at chosen
// moments while a modal loop waits, and what the top-level windows show.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/controls.h"
#include "platform/dialogs/dialog_manager.h"
#include "host/input_script.h"
#include "platform/core/window_manager.h"
#include "tests/support/module_fixture.h"

namespace module_test {

// What Open gives when the script ran out while a dialog still waited for input.
constexpr int16_t kStuck = -1000;

class DialogDriver : public ModuleFixture {
protected:
    void TearDown() override {
        for (const Check& check : checks_) EXPECT_TRUE(check.ran) << "the check due at " << check.due << " never ran";
        checks_.clear();
        probe_ = 0;
        ModuleFixture::TearDown();
    }

    // Schedules input written as an input script; its times count from the present.
    void Script(const std::string& text) {
        std::vector<platform::InputEvent> events;
        std::string error;
        ASSERT_TRUE(platform::ParseInputScript(text, GetCurrentTime(), GetSystemMetrics(SM_CXSCREEN),
                                               GetSystemMetrics(SM_CYSCREEN), events, error))
            << error;
        for (const platform::InputEvent& event : events) backend_->Schedule(event);
    }

    // Runs check once, ms from the present, inside whatever loop is waiting then.
    void At(DWORD ms, std::function<void()> check) {
        if (probe_ == 0) MakeProbe();
        checks_.push_back({GetCurrentTime() + ms, std::move(check), false});
        SetTimer(probe_, static_cast<UINT>(checks_.size()), ms, nullptr);
    }

    // Shows a template of the module with a procedure; kStuck when it was left waiting for input.
    int16_t Open(LPCSTR templateName, DLGPROC procedure, HWND owner = 0) {
        try {
            return DialogBox(instance_, templateName, owner, procedure);
        } catch (const platform::RunEnded&) {
            return kStuck;
        }
    }
    int16_t Open(WORD templateId, DLGPROC procedure, HWND owner = 0) {
        return Open(MAKEINTRESOURCE(templateId), procedure, owner);
    }

    // ---- what is on the screen ----------------------------------------------------------------

    // The visible top-level windows, bottom to top.
    static std::vector<HWND> Shown() {
        std::vector<HWND> shown;
        for (HWND window : platform::Windows().zOrder) {
            if (IsWindowVisible(window)) shown.push_back(window);
        }
        return shown;
    }
    static HWND Topmost() {
        std::vector<HWND> shown = Shown();
        return shown.empty() ? 0 : shown.back();
    }
    static std::string Text(HWND window) {
        char text[300] = {};
        GetWindowText(window, text, sizeof text);
        return text;
    }
    static std::string ItemText(HWND dialog, int16_t id) { return Text(GetDlgItem(dialog, id)); }
    // The texts of a window's static controls that show one (icons left out), in creation order.
    static std::vector<std::string> StaticTexts(HWND top) {
        std::vector<std::string> texts;
        platform::Window* window = platform::FindWindow(top);
        if (window == nullptr) return texts;
        for (HWND child : window->children) {
            bool icon = (static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)) & platform::kStaticKindMask) == SS_ICON;
            if (platform::IsClass(child, platform::kStaticClass) && !icon && !Text(child).empty())
                texts.push_back(Text(child));
        }
        return texts;
    }
    // The icon the window's first icon control shows, 0 for none.
    static HICON IconOf(HWND top) {
        platform::Window* window = platform::FindWindow(top);
        if (window == nullptr) return 0;
        for (HWND child : window->children) {
            if (!platform::IsClass(child, platform::kStaticClass)) continue;
            if (HICON icon = static_cast<HICON>(SendMessage(child, STM_GETICON, 0, 0))) return icon;
        }
        return 0;
    }
    static HICON SystemIcon(WORD id) { return LoadIcon(0, MAKEINTRESOURCE(id)); }
    static int16_t DefaultId(HWND dialog) {
        DWORD answer = static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0));
        return HIWORD(answer) == platform::DC_HASDEFID ? static_cast<int16_t>(LOWORD(answer)) : 0;
    }
    static bool Enabled(HWND dialog, int16_t id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    static int16_t FocusId() { return GetDlgCtrlID(GetFocus()); }
    static RECT ScreenRect(HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }
    // "X Y" of a window's centre on the screen, for a move line of a script.
    static std::string CentreOf(HWND window) {
        RECT r = ScreenRect(window);
        return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
    }

    std::string ReadProfile(const char* section, const char* key, const char* file = "control.ini") {
        char value[256] = {};
        GetPrivateProfileString(section, key, "(none)", value, sizeof value, file);
        return value;
    }

private:
    struct Check {
        DWORD due;
        std::function<void()> check;
        bool ran;
    };

    static LRESULT ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_TIMER || current_ == nullptr) return DefWindowProc(window, message, wParam, lParam);
        KillTimer(window, static_cast<UINT>(wParam));
        Check& check = current_->checks_.at(wParam - 1);
        check.ran = true;
        std::function<void()> run = check.check;  // a check may add checks, moving the vector
        run();
        return 0;
    }

    // A hidden window whose timers carry the checks.
    void MakeProbe() {
        current_ = this;
        WNDCLASS probeClass = {};
        probeClass.lpfnWndProc = ProbeProc;
        probeClass.hInstance = instance_;
        probeClass.lpszClassName = "DialogDriverProbe";
        RegisterClass(&probeClass);
        probe_ = CreateWindowEx(0, "DialogDriverProbe", "", WS_POPUP, 0, 0, 1, 1, 0, 0, instance_, nullptr);
        ASSERT_NE(probe_, 0);
    }

    inline static DialogDriver* current_ = nullptr;
    std::vector<Check> checks_;
    HWND probe_ = 0;
};

}  // namespace module_test
