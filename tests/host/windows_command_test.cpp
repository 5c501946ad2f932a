// The command lines Windows gives a screen saver, as quorls.scr reads them.
#include <gtest/gtest.h>

#include "host/windows/windows_command.h"

namespace platform {
namespace {

using Mode = WindowsCommand::Mode;

TEST(WindowsCommand, ReadsEachOfWindowsForms) {
    struct Case {
        const char* line;
        Mode mode;
        uint64_t window;
    };
    const Case cases[] = {
        {"/s", Mode::Saver, 0},
        {"/S", Mode::Saver, 0},
        {"-s", Mode::Saver, 0},
        {"/c", Mode::Settings, 0},
        {"/c:1234", Mode::Settings, 1234},
        {"/C 1234", Mode::Settings, 1234},
        {"/c:junk", Mode::Settings, 0},
        {"/p 65560", Mode::Preview, 65560},
        {"/p:0x1A2b", Mode::Preview, 0x1A2B},
        {"  /P   42 ", Mode::Preview, 42},
        {"/a 99", Mode::ChangePassword, 99},
        {"/a", Mode::ChangePassword, 0},
        // Anything else opens the settings.
        {"", Mode::Settings, 0},
        {"/save", Mode::Settings, 0},
        {"/x", Mode::Settings, 0},
        {"s", Mode::Saver, 0},
        {"hello world", Mode::Settings, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        std::optional<WindowsCommand> command = ParseWindowsCommand(c.line, error);
        ASSERT_TRUE(command.has_value()) << error;
        EXPECT_EQ(command->mode, c.mode);
        EXPECT_EQ(command->window, c.window);
    }
}

TEST(WindowsCommand, APreviewNeedsAWindowToDrawInto) {
    for (const char* line : {"/p", "/p:", "/p 0", "/p junk", "/p -5", "/p 99999999999999999999999"}) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(ParseWindowsCommand(line, error).has_value());
        EXPECT_NE(error.find("/p HWND"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace platform
