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
        home_ = fs::temp_directory_path() / ("quorls-xss-" + std::to_string(getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        if (geteuid() == 0) {
            if (!Runnable("/usr/sbin/useradd") || !Runnable("/usr/sbin/runuser") || !Runnable("/usr/sbin/userdel"))
                GTEST_SKIP() << "running as root without useradd, runuser and userdel: no scratch user";
            user_ = "quorlst" + std::to_string(getpid());
            std::string add = "/usr/sbin/useradd -M -N -d '" + home_.string() + "' -s /bin/sh " + user_ + " 2>/dev/null";
            if (std::system(add.c_str()) != 0) {
                user_.clear();
                GTEST_SKIP() << "useradd could not make a scratch user";
            }
        }
        session_ = std::make_unique<XvfbSession>(320, 240);
        ASSERT_TRUE(session_->Ok()) << "Xvfb did not start";
        session_->ShowPatternOnRoot();
        // Its own copy of the program, which the scratch user can run wherever the build tree is.
        fs::copy_file(QUORLS_BINARY, home_ / "quorls");
        std::ofstream(home_ / ".xscreensaver")
            << "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\nfade: False\nunfade: False\n"
               "grabDesktopImages: False\nchooseRandomImages: False\n"
               "programs: " << CommandFromDescription((home_ / "quorls").string()) << " \\n\\\n\n";
        if (!user_.empty()) {
            std::string own = "chown -R " + user_ + " '" + home_.string() + "'";
            ASSERT_EQ(std::system(own.c_str()), 0);
        }
    }

    void TearDown() override {
        if (session_ && session_->Ok()) Run({"xscreensaver-command", "-exit"}, 5000);
        daemon_ = Child();
        session_.reset();
        if (!user_.empty()) {
            // Whatever the daemon left behind dies with the server; the user goes after it.
            for (int tries = 0; tries < 50 && std::system(("/usr/sbin/userdel " + user_ + " 2>/dev/null").c_str()) != 0;
                 ++tries) {
                usleep(100000);
            }
        }
        fs::remove_all(home_);
    }

    // argv as the test's user or the scratch user, on the test's display.
    std::vector<std::string> AsUser(std::vector<std::string> argv) const {
        std::vector<std::string> env{"env", "HOME=" + home_.string(), "DISPLAY=" + session_->Name(), "PATH=/usr/bin:/bin"};
        argv.insert(argv.begin(), env.begin(), env.end());
        if (!user_.empty()) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", user_, "--"});
        return argv;
    }

    std::optional<int> Run(const std::vector<std::string>& argv, int timeoutMs) const {
        Child child(AsUser(argv), session_->Environment(), home_ / "command-stderr");
        return child.WaitForExit(timeoutMs);
    }

    fs::path home_;
    std::string user_;
    std::unique_ptr<XvfbSession> session_;
    Child daemon_;
};

TEST_F(UnderXScreenSaver, TheDescriptionsCommandLineRunsAndEatsThePictureTheUserChose) {
    daemon_ = Child(AsUser({"xscreensaver", "-no-splash"}), session_->Environment(), home_ / "daemon-stderr");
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
