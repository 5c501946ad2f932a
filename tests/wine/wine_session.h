// The Windows screen saver under Wine for the tests: one Xvfb with openbox (without a
// window manager Wine takes seconds to close a window), one Wine prefix made fresh
// for the whole test run, and quorls.scr started in it.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/x11/x11_session.h"
#include "tests/support/child_process.h"

namespace wine_test {

using testsupport::Child;

// A window of quorls.scr on the screen, where it shows.
struct ShownWindow {
    Window id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class WineSession {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    // Why the Wine tests cannot run here ("" when they can): no Wine, no Xvfb, no quorls.scr.
    static std::string Missing();
    // The one session of the test run, made on first use; Failure() tells why it could not be.
    static WineSession& Get();

    const std::string& Failure() const { return failure_; }
    x11_test::XvfbSession& X() { return *x_; }
    // The folder the tests keep their files in.
    const std::filesystem::path& Scratch() const { return scratch_; }
    // A Unix path as Windows programs under Wine name it.
    static std::string WindowsPath(const std::filesystem::path& path);
    // %APPDATA% of the prefix's user, as a Unix path.
    std::filesystem::path AppData() const;

    // A Windows program (quorls.scr by default) with these arguments; its errors in Scratch()/name.err,
    // its output in out when given.
    Child Start(const std::string& name, const std::vector<std::string>& arguments, const std::string& program = {},
                const std::filesystem::path& out = {});

    // The viewable windows of quorls.scr, bottom to top.
    std::vector<ShownWindow> SaverWindows() const;
    // The one covering the screen, if any.
    bool Covered() const;
    // Polls until the check holds; false after timeoutMs.
    template <typename Check>
    bool WaitFor(Check check, int timeoutMs = 15000) const {
        return x_->WaitFor(check, timeoutMs);
    }

    ~WineSession();

private:
    WineSession();
    std::vector<std::string> Environment() const;

    std::string failure_;
    std::unique_ptr<x11_test::XvfbSession> x_;
    std::filesystem::path scratch_;
    std::filesystem::path prefix_;
    Child openbox_;
    Child wineserver_;
};

}  // namespace wine_test
