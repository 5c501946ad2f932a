// The host options that choose and embed the display: XScreenSaver's
// one-dash spellings, window ids in both bases, and the one-line errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_options.h"

namespace platform {
namespace {

using Args = std::vector<std::string>;

// A row is parsed into fresh options and compared on the root flag, the window id and the leftover
// command line, so it also shows what stays unset: without an id option, windowId is nullopt
// rather than 0.
TEST(DisplayOptions, EmbeddingAsXScreenSaverAndItsKinSpellIt) {
    struct Case {
        Args args;
        bool root;
        std::optional<unsigned long> windowId;
        std::string commandLine;
    };
    // 0x2a00007 and 44040199 are the same id, and 0X1F is 31. In the last row /s ends the host
    // options, so the -root after it joins the command line and root stays false.
    const std::vector<Case> cases = {
        {{"-root"}, true, std::nullopt, ""},
        {{"--root"}, true, std::nullopt, ""},
        {{"-window-id", "0x2a00007"}, false, 0x2a00007ul, ""},
        {{"--window-id=44040199"}, false, 44040199ul, ""},
        {{"-window-id", "0X1F", "-root"}, true, 0x1Ful, ""},
        {{"--display", ":3", "/s"}, false, std::nullopt, "/s"},
        {{"/s", "-root"}, false, std::nullopt, "/s -root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.root, c.root);
        EXPECT_EQ(options.windowId, c.windowId);
        EXPECT_EQ(options.commandLine, c.commandLine);
    }
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"--display=remote:1.0"}, options, error));
    EXPECT_EQ(options.display, "remote:1.0");
}

TEST(DisplayOptions, BadWindowIdsEmptyDisplaysAndBothDisplaysAtOnceAreRefusedWithOneLine) {
    // 0xfffffffff is 36 bits wide and is refused even where unsigned long has 64 bits; 12ab has
    // hex digits but no 0x. The display pairs come in both orders because the clash has to be
    // found whichever option is read last.
    const std::vector<Args> refused = {
        {"--window-id", "0"},          {"--window-id", "0x"},  {"--window-id", "12ab"},
        {"--window-id", "0xfffffffff"}, {"--window-id", "-5"}, {"-window-id"},
        {"--display="},                {"--wayland", "--x11"}, {"--x11", "--wayland"},
        {"--wayland", "--display", ":0"}, {"--display=:1", "--wayland"},
    };
    for (const Args& args : refused) {
        SCOPED_TRACE(::testing::PrintToString(args));
        HostOptions options;
        std::string error;
        EXPECT_FALSE(ParseHostOptions(args, options, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace platform
