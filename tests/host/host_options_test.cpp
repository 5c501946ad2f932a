// Host options: which arguments the host takes, how the rest becomes the
// module's command line, and the one-line errors for bad input.
#include "host/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Args = std::vector<std::string>;

// The host reads options from the front until the first argument that is not one of its own, or
// until "--". What remains is joined with single spaces into commandLine, and an option spelled in
// that remainder has no effect on the host.
TEST(HostOptions, TheRestOfTheArgumentsIsTheCommandLine) {
    struct Case {
        Args args;
        std::string commandLine;
        bool headless;
    };
    // Only the first "--" is swallowed: "--headless -- --" leaves "--" for the module, and "--
    // --help x" leaves help false. "-c" and a lone "-" begin the command line although they start
    // with a dash.
    const std::vector<Case> cases = {
        {{}, "", false},
        {{"/s"}, "/s", false},
        {{"-c"}, "-c", false},
        {{"--", "/s"}, "/s", false},
        {{"--headless", "/s"}, "/s", true},
        {{"/s", "extra", "words"}, "/s extra words", false},
        {{"/s", "--headless"}, "/s --headless", false},
        {{"--headless", "--", "--help", "x"}, "--help x", true},
        {{"--headless", "--", "--"}, "--", true},
        {{"-"}, "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.commandLine, c.commandLine);
        EXPECT_EQ(options.headless, c.headless);
        EXPECT_FALSE(options.help);
    }
}

TEST(HostOptions, ValuesComeAsTheNextArgumentOrAfterAnEqualsSign) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"--headless", "--screen=in.png", "--clock", "4294967295", "--run-for=2147483647",
                                  "--input", "keys.txt", "--snapshot=out.png", "--profile-dir", "/tmp/p", "/s"},
                                 options, error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.screenFile, "in.png");
    EXPECT_EQ(options.clock, 4294967295u);
    EXPECT_EQ(options.runFor, 2147483647u);
    EXPECT_EQ(options.inputFile, "keys.txt");
    EXPECT_EQ(options.snapshotFile, "out.png");
    EXPECT_EQ(options.profileDir, "/tmp/p");
    EXPECT_EQ(options.commandLine, "/s");

    // After an equals sign a value may look like an option; the recording's name ends in .webp in any case.
    ASSERT_TRUE(ParseHostOptions({"--profile-dir=--run-for", "--record", "Run.WebP", "--input", "./--headless"},
                                 options, error))
        << error;
    EXPECT_EQ(options.profileDir, "--run-for");
    EXPECT_EQ(options.recordFile, "Run.WebP");
    EXPECT_EQ(options.inputFile, "./--headless");
}

TEST(HostOptions, DefaultsAndSizes) {
    struct Case {
        Args args;
        int width, height;
        std::optional<DWORD> runFor;
        DWORD clock;
    };
    // 16X8192 takes the smallest width and the largest height at once, and shows that a capital X
    // separates them too. When an option is repeated the last value holds, so --run-for 5 followed
    // by 7 gives 7.
    const std::vector<Case> cases = {
        {{}, 640, 480, std::nullopt, 0},
        {{"--screen-size", "800x600"}, 800, 600, std::nullopt, 0},
        {{"--screen-size=16X8192", "--run-for", "0"}, 16, 8192, 0, 0},
        {{"--clock", "1234", "--run-for", "14000"}, 640, 480, 14000, 1234},
        {{"--run-for", "5", "--run-for", "7"}, 640, 480, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.screenWidth, c.width);
        EXPECT_EQ(options.screenHeight, c.height);
        // The comparison is between optionals, so "--run-for 0" and no --run-for at all are told
        // apart: an empty optional does not equal 0.
        EXPECT_EQ(options.runFor, c.runFor);
        EXPECT_EQ(options.clock, c.clock);
    }
    HostOptions options;
    std::string error;
    // --help does not end the parsing: --version after it is still read, and both flags are set.
    ASSERT_TRUE(ParseHostOptions({"--help", "--version"}, options, error));
    EXPECT_TRUE(options.help);
    EXPECT_TRUE(options.version);
}

TEST(HostOptions, TheScaleIsAWholeNumberFromOneToFourOrAuto) {
    // Scale 0 stands for auto and is also the default. The last row shows that a later auto undoes
    // an earlier 3 instead of leaving it in place.
    const std::pair<Args, int> good[] = {{{}, 0}, {{"--scale", "auto"}, 0}, {{"--scale", "1"}, 1},
                                         {{"--scale=4"}, 4}, {{"--scale", "3", "--scale", "auto"}, 0}};
    for (const auto& [args, scale] : good) {
        SCOPED_TRACE(::testing::PrintToString(args));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(args, options, error)) << error;
        EXPECT_EQ(options.scale, scale);
    }
    // The spelling has to match exactly: "02" and "+2" are refused although their values are in
    // range, unlike setting options, where "+07" is read as 7. "AUTO" fails because case counts.
    for (const char* bad : {"0", "5", "2.0", "02", "-1", "+2", "two", "AUTO", "auto2", " 2"}) {
        SCOPED_TRACE(bad);
        HostOptions options;
        std::string error;
        EXPECT_FALSE(ParseHostOptions({"--scale", bad}, options, error));
        EXPECT_EQ(error, "--scale: \"" + std::string(bad) + "\" is not a scale from 1 to 4 or auto");
    }
    // A missing value has its own message, which shows the form of the value and has no colon
    // after the option's name.
    HostOptions options;
    std::string error;
    EXPECT_FALSE(ParseHostOptions({"--scale"}, options, error));
    EXPECT_EQ(error, "--scale needs a value N|auto");
}

TEST(HostOptions, BadInputIsRefusedWithOneLine) {
    struct Case {
        Args args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate", "/s"}, "unknown option \"--frobnicate\" (see --help)"},
        {{"--frob=1"}, "unknown option \"--frob\" (see --help)"},
        {{"--headless", "--screen"}, "--screen needs a value FILE.png"},
        {{"--run-for"}, "--run-for needs a value MS"},
        {{"--run-for", "abc"}, "--run-for: \"abc\" is not a number of milliseconds"},
        {{"--run-for", "-5"}, "--run-for: \"-5\" is not a number of milliseconds"},
        {{"--run-for", "2147483648"}, "--run-for: \"2147483648\" is larger than 2147483647"},
        {{"--clock", "4294967296"}, "--clock: \"4294967296\" is larger than 4294967295"},
        {{"--clock="}, "--clock: is empty"},
        {{"--screen-size", "640"}, "--screen-size: \"640\" is not a size like 640x480"},
        {{"--screen-size", "x480"}, "--screen-size: \"x480\" is not a size like 640x480"},
        {{"--screen-size", "640x480x2"}, "--screen-size: \"640x480x2\" is not a size like 640x480"},
        {{"--screen-size", "15x480"}, "--screen-size: \"15x480\" is outside 16x16 to 8192x8192"},
        {{"--screen-size", "640x8193"}, "--screen-size: \"640x8193\" is outside 16x16 to 8192x8192"},
        {{"--screen-size", "99999999999x1"}, "--screen-size: \"99999999999x1\" is outside 16x16 to 8192x8192"},
        {{"--screen-size", "1000000x1"}, "--screen-size: \"1000000x1\" is outside 16x16 to 8192x8192"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--snapshot="}, "--snapshot: needs a file name"},
        {{"--screen", "a.png", "--screen-size", "100x100"},
         "--screen and --screen-size cannot be used together: the picture sets the size"},
        {{"--getimage", "bin/helper"}, "--getimage: \"bin/helper\" is not an absolute path"},
        {{"--getimage="}, "--getimage: needs a program or none"},
        {{"--capture", "screen"}, "--capture: \"screen\" is not auto, ext, wlr, portal or none"},
        {{"--capture", "EXT"}, "--capture: \"EXT\" is not auto, ext, wlr, portal or none"},
        {{"--picture="}, "--picture: needs a file name"},
        {{"--idle", "/s"}, "--idle runs the saver (/s) itself and takes no command line"},
        {{"--idle=0"}, "--idle: \"0\" is not a number of seconds from 1 to 32767"},
        {{"--idle", "32768"}, "--idle: \"32768\" is not a number of seconds from 1 to 32767"},
        {{"--idle="}, "--idle: is empty"},
        {{"--idle=5s"}, "--idle: \"5s\" is not a number of seconds from 1 to 32767"},
        {{"--idle", "--headless"}, "--idle watches a display of its own; --headless has none"},
        {{"--root", "--idle", "5"}, "--idle watches a display of its own; a lent window is another program's to start"},
        // A value left out: the next option is not taken for it.
        {{"--headless", "--profile-dir", "--run-for", "10", "/s"},
         "--profile-dir needs a value DIR, not the option \"--run-for\""},
        {{"--snapshot", "--record=r.webp", "/s"}, "--snapshot needs a value FILE.png, not the option \"--record=r.webp\""},
        {{"--record", "--snapshot", "a.png"}, "--record needs a value FILE.webp, not the option \"--snapshot\""},
        {{"--display", "-root"}, "--display needs a value NAME, not the option \"-root\""},
        {{"--screen", "-h"}, "--screen needs a value FILE.png, not the option \"-h\""},
        {{"--input", "--", "/s"}, "--input needs a value FILE, not the option \"--\""},
        {{"--run-for", "--clock", "5"}, "--run-for needs a value MS, not the option \"--clock\""},
        {{"--record", "run.gif"}, "--record: \"run.gif\" does not end in .webp: the recording is an animated WebP"},
        {{"--record=run.webp.png"},
         "--record: \"run.webp.png\" does not end in .webp: the recording is an animated WebP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        options.commandLine = "untouched";
        std::string error;
        EXPECT_FALSE(ParseHostOptions(c.args, options, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(options.commandLine, "untouched");
    }
}

// The watch runs the saver with every host option but its own, which takes a number only where one follows.
TEST(HostOptions, IdleTakesSecondsOnlyWhereANumberFollowsAndTheSaverGetsTheOtherOptions) {
    struct Case {
        Args args;
        std::optional<int> seconds;
        Args saverArguments;
    };
    const std::vector<Case> cases = {
        {{"--idle"}, std::nullopt, {}},
        {{"--idle", "300"}, 300, {}},
        {{"--idle=2", "--x11"}, 2, {"--x11"}},
        {{"--profile-dir", "/tmp/p", "--idle", "--scale", "2"}, std::nullopt, {"--profile-dir", "/tmp/p", "--scale", "2"}},
        {{"-display", ":3", "--idle", "32767"}, 32767, {"-display", ":3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(c.args, options, error)) << error;
        EXPECT_TRUE(options.idle);
        EXPECT_EQ(options.idleSeconds, c.seconds);
        EXPECT_EQ(options.saverArguments, c.saverArguments);
        EXPECT_EQ(options.commandLine, "");
    }
}

using Kind = SettingOption::Kind;

// A row gives the option, the profile key it sets, its kind, the lowest and highest value, the
// default and the help text. A flag uses the range 0 to 1, and its --no- form stores 0.
const SettingOption kSettings[] = {
    {"--level", "Level", Kind::Number, 0, 4100, 128, "a level"},
    {"--weight", "Weight", Kind::Number, 0, 10, 1, "a weight"},
    {"--marks", "Marks", Kind::Flag, 0, 1, 1, "marks"},
};

TEST(HostOptions, SettingOptionsBecomeProfileValuesInRange) {
    struct Case {
        Args args;
        std::vector<std::pair<std::string, std::string>> settings;
        std::string commandLine;
    };
    // Values are stored as normalised text, so "+07" becomes "7". A repeated setting is replaced
    // where it first stood: weight 3, level 5, weight 4 gives Weight=4 and then Level=5, with one
    // entry per key. The same rule lets the later of --marks and --no-marks win.
    const std::vector<Case> cases = {
        {{"/s"}, {}, "/s"},
        {{"--level", "4100", "--weight=0", "/s"}, {{"Level", "4100"}, {"Weight", "0"}}, "/s"},
        {{"--level", "+07", "/s"}, {{"Level", "7"}}, "/s"},
        {{"--marks", "--no-marks"}, {{"Marks", "0"}}, ""},
        {{"--no-marks", "--marks"}, {{"Marks", "1"}}, ""},
        {{"--weight", "3", "--level", "5", "--weight", "4", "/s"}, {{"Weight", "4"}, {"Level", "5"}}, "/s"},
        // A setting's name after the host options is the module's.
        {{"/s", "--level", "5"}, {}, "/s --level 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(c.args, options, error, kSettings)) << error;
        EXPECT_EQ(options.settings, c.settings);
        EXPECT_EQ(options.commandLine, c.commandLine);
    }
}

TEST(HostOptions, BadSettingValuesAreRefusedWithOneLine) {
    struct Case {
        Args args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--weight", "11"}, "--weight: \"11\" is outside 0 to 10"},
        {{"--weight", "-1"}, "--weight: \"-1\" is outside 0 to 10"},
        {{"--level", "99999999999999999999"}, "--level: \"99999999999999999999\" is outside 0 to 4100"},
        {{"--level", "1.5"}, "--level: \"1.5\" is not a whole number"},
        {{"--level", "-"}, "--level: \"-\" is not a whole number"},
        {{"--level="}, "--level: needs a whole number from 0 to 4100"},
        {{"--level"}, "--level needs a value N"},
        {{"--marks=1"}, "--marks takes no value"},
        {{"--no-weight", "/s"}, "unknown option \"--no-weight\" (see --help)"},
        {{"--level", "--marks", "/s"}, "--level needs a value N, not the option \"--marks\""},
        {{"--profile-dir", "--no-marks"}, "--profile-dir needs a value DIR, not the option \"--no-marks\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        HostOptions options;
        std::string error;
        EXPECT_FALSE(ParseHostOptions(c.args, options, error, kSettings));
        EXPECT_EQ(error, c.error);
    }
    // Without the module's table they are unknown.
    HostOptions options;
    std::string error;
    EXPECT_FALSE(ParseHostOptions({"--weight", "3"}, options, error));
}

TEST(HostOptions, OnlyTheDesktopsSaverCommandLinesAreSaverRuns) {
    // The whole line has to be the single letter s in either case, bare or after a slash or dash;
    // "/s 1" and "/ss" therefore do not count.
    for (const char* line : {"/s", "-s", "s", "/S", "S"}) EXPECT_TRUE(IsSaverCommandLine(line)) << line;
    for (const char* line : {"", "/c", "c", "/s 1", "/ss", "x"}) EXPECT_FALSE(IsSaverCommandLine(line)) << line;
}

TEST(HostOptions, UsageListsTheSettingOptionsWithRangesAndNegations) {
    std::string usage = HostUsage(kSettings);
    EXPECT_NE(usage.find("--weight N"), std::string::npos);
    EXPECT_NE(usage.find("0 to 10 (default 1)"), std::string::npos);
    EXPECT_NE(usage.find("--marks, --no-marks"), std::string::npos);
    EXPECT_NE(usage.find("(a headless /s: 60000)"), std::string::npos);
    // With no table passed, the help leaves out the heading of the setting options as well as
    // their rows.
    EXPECT_EQ(HostUsage().find("setting options"), std::string::npos);
}

TEST(HostOptions, UsageFitsEightyColumnsWithEachTextInItsColumn) {
    // The flag's two spellings take 43 characters with the indent, past the text column at 26, so
    // its text must move to the next line. The short --n has room beside it, but its text is long
    // enough to wrap.
    const SettingOption longest[] = {
        {"--a-long-flag-name", "Flag", Kind::Flag, 0, 1, 1, "a flag"},
        {"--n", "N", Kind::Number, 0, 10, 1,
         "a number whose text runs on well past the end of one line of the help, so that it wraps at a word"}};
    std::string usage = HostUsage(longest);
    std::size_t lines = 0;
    // Stepping to end + 1 relies on the usage text ending in a newline, which brings start exactly
    // to usage.size() after the last line.
    for (std::size_t start = 0, end; start < usage.size(); start = end + 1) {
        end = usage.find('\n', start);
        std::string line = usage.substr(start, end - start);
        ++lines;
        EXPECT_LT(line.size(), 80u) << line;
        // An option's text, or its wrapped rest, starts in the column.
        if (line.rfind("  ", 0) == 0 && line.size() > 26) {
            // Index 26 is the first character of the text column, so a space there would mean text
            // that starts too far right. Lines of 26 characters or fewer have no text there to
            // check.
            EXPECT_NE(line[26], ' ') << line;
        }
    }
    // Guards the loop above, whose checks would all pass on an empty or cut-off usage text.
    EXPECT_GT(lines, 30u);
    EXPECT_NE(usage.find("  --a-long-flag-name, --no-a-long-flag-name\n"
                         "                          a flag (default on)\n"),
              std::string::npos)
        << usage;
}

}  // namespace
}  // namespace platform
