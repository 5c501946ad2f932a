// The help engine: topics found beside the profile, shown in a window of
// their own, closed by HELP_QUIT or Escape; failures report 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/api.h"
#include "platform/dialogs/help_file.h"
#include "platform/profile/profile.h"
#include "tests/support/headless_desktop.h"

namespace platform {
// Runs WinHelp on a headless desktop against a small help file that the fixture writes into a
// temporary folder and names as the profile directory. HelpWindow supplies the handle whose life
// the tests follow with IsWindow, and it is 0 when no help is open. The screen has to be started
// before a topic opens, and help has to be quit before the folder is removed. The parser test
// needs none of this and hands text straight to ParseHelpFile.
HWND HelpWindow();
}

namespace {

class Help : public testsupport::HeadlessDesktop {
protected:
    void SetUp() override {
        StartScreen(640, 480, 0x00808080);
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("quorls-help-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        platform::SetProfileDirectory(dir.string());
        // The name differs in case from the guide.hlp the tests ask for, so on a case-sensitive
        // file system the lookup must ignore case. The unnamed stream closes at the end of the
        // statement, which puts the text on disk before WinHelp reads it.
        std::ofstream(dir / "Guide.HLP") << "# test topics\n@7 Seven\nFirst line\ncontinues here.\n\nSecond.\n";
    }
    void TearDown() override {
        WinHelp(0, "guide.hlp", HELP_QUIT, 0);
        platform::SetProfileDirectory("");
        std::filesystem::remove_all(dir);
        HeadlessDesktop::TearDown();
    }
    std::filesystem::path dir;
};

TEST_F(Help, ATopicBesideTheProfileOpensInItsOwnWindowAndQuitClosesIt) {
    EXPECT_NE(WinHelp(0, "guide.hlp", HELP_CONTEXT, 7), 0);
    HWND window = platform::HelpWindow();
    ASSERT_NE(window, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    char title[64];
    GetWindowText(window, title, sizeof title);
    EXPECT_STREQ(title, "Help - Seven");
    EXPECT_NE(WinHelp(0, "guide.hlp", HELP_QUIT, 0), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Help, MissingFilesAndTopicsReportFailure) {
    EXPECT_EQ(WinHelp(0, "absent.hlp", HELP_CONTEXT, 7), 0);
    EXPECT_EQ(WinHelp(0, "guide.hlp", HELP_CONTEXT, 8), 0);
    // Topic 7 exists in guide.hlp, so only the folder part of the name can make this call fail.
    EXPECT_EQ(WinHelp(0, "../guide.hlp", HELP_CONTEXT, 7), 0);
    EXPECT_EQ(platform::HelpWindow(), 0);
}

TEST_F(Help, TheShippedFileExplainsThePasswordDialogs) {
    // SetUp writes no control.hlp, so this one must be found outside the temporary folder.
    EXPECT_NE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
}

TEST_F(Help, EscapeClosesTheWindow) {
    ASSERT_NE(WinHelp(0, "guide.hlp", HELP_CONTEXT, 7), 0);
    HWND window = platform::HelpWindow();
    platform::InputEvent escape;
    escape.kind = platform::InputEvent::Kind::KeyDown;
    escape.vk = VK_ESCAPE;
    escape.character = 0x1B;
    escape.time = 5;
    Backend().Schedule(escape);
    MSG msg;
    // The loop stops once Escape has destroyed the window. RunEnded is swallowed so that the check
    // below decides the result.
    try {
        while (IsWindow(window) && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    } catch (const platform::RunEnded&) {
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST(HelpFile, ParagraphsJoinLinesAndErrorsNameTheLine) {
    std::vector<platform::HelpTopic> topics;
    std::string error;
    ASSERT_TRUE(platform::ParseHelpFile("@1 One\na\nb\n\nc\n@2 Two\n", topics, error));
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].title, "One");
    // A line break inside a paragraph becomes one space, and a blank line starts the next
    // paragraph.
    EXPECT_EQ(topics[0].paragraphs, (std::vector<std::string>{"a b", "c"}));
    EXPECT_TRUE(topics[1].paragraphs.empty());
    // Text ahead of the first @ heading belongs to no topic.
    EXPECT_FALSE(platform::ParseHelpFile("stray\n@1 One\n", topics, error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
    EXPECT_FALSE(platform::ParseHelpFile("@x\n", topics, error));
}

}  // namespace
