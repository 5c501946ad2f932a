// Settings given on the quorls command line: a run with them is the run whose
// profile holds them, the profile is left as it was, and bad values or a
// configuration run with them are refused. Also the length of a headless
// saver run that names none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_quorls.h"

namespace platform {
namespace {

using e2e::RunResult;

class SettingOptions : public e2e::QuorlsRun {
protected:
    // A saver run of a small screen, with the profile directory holding controlIni.
    platform::Surface SaverRun(const std::string& name, const std::string& controlIni,
                               const std::vector<std::string>& options, const std::string& runFor = "4000") {
        std::string dir = WriteProfile(name, controlIni);
        std::vector<std::string> args{"--headless", "--screen-size", "200x150", "--snapshot", Out(name + ".png")};
        if (!runFor.empty()) args.insert(args.end(), {"--run-for", runFor});
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("/s");
        RunResult result = Run(dir, args);
        EXPECT_EQ(result.status, 124) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(e2e::Slurp(dir + "/control.ini"), controlIni) << "the profile was changed";
        return ReadSnapshot(Out(name + ".png"));
    }
};

constexpr const char* kSection = "[Screen Saver.Quorls]\n";

TEST_F(SettingOptions, ARunWithThemIsTheRunWhoseProfileHoldsThem) {
    struct Case {
        const char* name;
        std::string stored;                // the profile of the run with options
        std::vector<std::string> options;
        std::string equivalent;            // the profile of the run without
    };
    const std::vector<Case> cases = {
        {"weights", "", {"--red", "0", "--green=10", "--blue", "4"}, "Red=0\nGreen=10\nBlue=4\n"},
        {"colony", "", {"--max-quorls", "40", "--sustenance", "90", "--baby-level", "3000"},
         "MaxQuorls=40\nSustenance=90\nBabyLevel=3000\n"},
        {"marks", "", {"--no-birth-color", "--no-death-color"}, "BirthColor=0\nDeathColor=0\n"},
        {"over stored values", "Red=7\nBirthColor=0\nMaxQuorls=3000\n", {"--red", "2", "--birth-color"},
         "Red=2\nBirthColor=1\nMaxQuorls=3000\n"},
    };
    platform::Surface plain = SaverRun("plain", "", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Surface given = SaverRun("given", std::string(kSection) + c.stored, c.options);
        platform::Surface stored = SaverRun("stored", std::string(kSection) + c.equivalent, {});
        EXPECT_EQ(given.Pixels(), stored.Pixels());
        EXPECT_NE(given.Pixels(), plain.Pixels()) << "the options made no difference";
    }
}

TEST_F(SettingOptions, BadValuesAndConfigurationRunsAreRefusedWithOneLine) {
    std::string dir = WriteProfile("profile", std::string(kSection) + "Red=5\n");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--red", "11", "/s"}, "quorls: --red: \"11\" is outside 0 to 10\n"},
        {{"--headless", "--max-quorls", "3001", "/s"}, "quorls: --max-quorls: \"3001\" is outside 0 to 3000\n"},
        {{"--headless", "--baby-level", "lots", "/s"}, "quorls: --baby-level: \"lots\" is not a whole number\n"},
        {{"--headless", "--death-color=0", "/s"}, "quorls: --death-color takes no value\n"},
        // The protection flag is the profile's alone.
        {{"--headless", "--pw-protected", "/s"}, "quorls: unknown option \"--pw-protected\" (see --help)\n"},
        {{"--headless", "--red", "3", "/c"},
         "quorls: setting options change a saver run (/s) only; the configuration stores the settings\n"},
        {{"--headless", "--no-birth-color"},
         "quorls: setting options change a saver run (/s) only; the configuration stores the settings\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RunResult result = Run(dir, c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(e2e::Slurp(dir + "/control.ini"), std::string(kSection) + "Red=5\n");
}

TEST_F(SettingOptions, AHeadlessSaverWithoutRunForRunsOneSimulatedMinute) {
    platform::Surface minute = SaverRun("minute", "", {}, "60000");
    platform::Surface unnamed = SaverRun("unnamed", "", {}, "");
    EXPECT_EQ(unnamed.Pixels(), minute.Pixels());
    EXPECT_NE(unnamed.Pixels(), SaverRun("shorter", "", {}, "59000").Pixels());
}

}  // namespace
}  // namespace platform
