// quorls under the real XScreenSaver daemon, as its settings would run it:
// the command line its description makes when every slider is moved off its
// default and a check box unticked, with "Grab desktop images" and "Choose
// random images" off, so the picture the user chose is colour bars. The
// daemon refuses to run hacks as root, so a root test makes a scratch user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/x11/x11_session.h"
#include "tests/support/scratch_user.h"

namespace x11_test {
namespace {

namespace fs = std::filesystem;

bool Runnable(const char* path) { return access(path, X_OK) == 0; }

// The hack's command line as XScreenSaver's settings compose it from the description: the command's arguments,
// each slider one step above its default, each check box that passes an option when unticked unticked.
std::string CommandFromDescription(const std::string& program) {
    std::ifstream file(std::string(QUORLS_SOURCE_DIR) + "/data/quorls.xml");
    std::ostringstream text;
    text << file.rdbuf();
    std::string xml = text.str();
    std::string command = program;
    std::smatch found;
    if (std::regex_search(xml, found, std::regex("<command arg=\"([^\"]*)\"/>"))) command += " " + found[1].str();
    const std::regex element("<(number|boolean)\\s[^>]*>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
        std::string control = it->str();
        std::smatch arg;
        std::smatch value;
        if ((*it)[1] == "number" && std::regex_search(control, arg, std::regex("\\sarg=\"([^\"]*)%\"")) &&
            std::regex_search(control, value, std::regex("\\sdefault=\"([0-9]+)\""))) {
            command += " " + arg[1].str() + std::to_string(std::stoi(value[1]) + 1);
        } else if (std::regex_search(control, arg, std::regex("\\sarg-unset=\"([^\"]*)\"")) &&
                   control.find("death") != std::string::npos) {
            command += " " + arg[1].str();
        }
    }
    return command;
}

class UnderXScreenSaver : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbSession::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        for (const char* needed : {"/usr/bin/xscreensaver", "/usr/bin/xscreensaver-command",
                                   "/usr/libexec/xscreensaver/xscreensaver-getimage"}) {
            if (!Runnable(needed)) GTEST_SKIP() << needed << " is not installed (Debian package xscreensaver)";
        }
        user_ = std::make_unique<testsupport::ScratchUser>("quorlst");
        if (!user_->Unavailable().empty()) GTEST_SKIP() << user_->Unavailable();
        home_ = user_->Home();
        session_ = std::make_unique<XvfbSession>(320, 240);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        // Its own copy of the program, which the scratch user can run wherever the build tree is.
        fs::path quorls = user_->CopyIn(QUORLS_BINARY, "quorls");
        std::ofstream(home_ / ".xscreensaver")
            << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
               "grabDesktopImages: False\nchooseRandomImages: False\n"
               "programs: " << CommandFromDescription(quorls.string()) << " \\n\\\n\n";
        ASSERT_TRUE(user_->Own(home_ / ".xscreensaver"));
    }

    void TearDown() override {
        if (session_ && session_->Ok()) Run({"xscreensaver-command", "-exit"}, 5000);
        daemon_ = Child();
        // Whatever the daemon left behind dies with the server; the user goes after it.
        session_.reset();
        user_.reset();
    }

    // argv as the scratch user (or the test's own), at home on the test's display.
    Child AsUser(const std::vector<std::string>& argv, const std::string& errName) const {
        return Child(argv, session_->Environment({"HOME=" + home_.string()}), home_ / errName, user_->As());
    }

    std::optional<int> Run(const std::vector<std::string>& argv, int timeoutMs) const {
        return AsUser(argv, "command-stderr").WaitForExit(timeoutMs);
    }

    std::unique_ptr<testsupport::ScratchUser> user_;
    fs::path home_;
    std::unique_ptr<XvfbSession> session_;
    Child daemon_;
};

TEST_F(UnderXScreenSaver, TheDescriptionsCommandLineRunsAndEatsThePictureTheUserChose) {
    daemon_ = AsUser({"xscreensaver", "-no-splash"}, "daemon-stderr");
    bool blanked = session_->WaitFor([&] { return Run({"xscreensaver-command", "-activate"}, 5000) == 0; }, 10000);
    ASSERT_TRUE(blanked) << "the daemon did not take the command; " << daemon_.Stderr();

    const int width = session_->Width();
    const int height = session_->Height();
    int cyan = 0;
    int pattern = 0;
    int births = 0;
    bool eating = session_->WaitFor(
        [&] {
            std::vector<uint32_t> pixels = session_->Read(session_->Root(), width, height);
            cyan = pattern = births = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x];
                    cyan += pixel == 0x00FFFF;
                    pattern += pixel == PatternPixel(x, y);
                    births += pixel == 0x008000;
                }
            }
            return cyan > width * height / 20 && pattern < width * height / 10 && births > 0;
        },
        20000);
    EXPECT_TRUE(eating) << cyan << " cyan pixels of the bars, " << pattern << " of the desktop, " << births
                        << " birth marks; " << daemon_.Stderr();
}

}  // namespace
}  // namespace x11_test
