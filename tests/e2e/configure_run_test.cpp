// Configuration mode run by the quorls executable: a keyboard-only session
// changes settings and presses Enter, the profile keeps every other line,
// and the next saver run uses what was stored.
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "host/builtin_picture.h"
#include "tests/e2e/run_quorls.h"
#include "tests/support/permissions_bind.h"
#include "tests/support/stored_password.h"

namespace {

// Drives the settings dialog with scripted keys through a profile directory, then inspects the
// profile text and the pictures of later saver runs. The first test compares control.ini line by
// line after Enter and as a whole after Escape. The second must configure before it runs the
// saver, because the stored profile is what links the two runs; a second, unconfigured profile
// serves as the control.
constexpr ColorRef kBirthMark = RGB(0, 128, 0);
constexpr ColorRef kDeathMark = RGB(128, 0, 0);

const std::vector<std::string> kProfileBefore = {
    "; settings of the desktop",
    "[Desktop]",
    "Pattern=(None)",
    "",
    "[Screen Saver.Quorls]",
    "Red=5",
    "Extra=keep me",
    "",
    "[ScreenSaver]",
    "Password=",
};

// Every line, the last included, gets a CRLF ending, so the Escape case can compare the whole file
// byte for byte.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Looks only at the text before the first equals sign and ignores the section. A line without one
// is its own key, so headers, comments and blanks count as other lines, and so does "Password=",
// which is not in the list.
bool IsSettingLine(const std::string& line) {
    static const char* const keys[] = {"Red",       "Green",      "Blue",       "MaxQuorls",  "BabyLevel",
                                       "Sustenance", "BirthColor", "DeathColor", "PWProtected"};
    std::string key = line.substr(0, line.find('='));
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

// Pixels the saver turned into birth or death marks (the status mark's corner left out).
int MarksMade(const platform::Surface& before, const platform::Surface& after) {
    int marks = 0;
    for (int y = 0; y < after.Height(); ++y) {
        for (int x = 0; x < after.Width(); ++x) {
            if (x < 2 && y < 2) continue;
            ColorRef c = after.Get(x, y);
            // A pixel that already had a mark's colour in the picture is not counted, only one
            // that changed to it.
            marks += c != before.Get(x, y) && (c == kBirthMark || c == kDeathMark);
        }
    }
    return marks;
}

class ConfigureRun : public e2e::QuorlsRun {};

TEST_F(ConfigureRun, AKeyboardSessionStoresTheSettingsAndEndsWithStatusOne) {
    struct Case {
        const char* label;
        const char* script;
        // Red=5 comes from the starting profile and no key touches it, while Green and Blue are
        // expected as new lines because the profile had none.
        std::vector<std::string> settings;  // the nine lines afterwards; empty: the file is untouched
    };
    const std::vector<Case> cases = {
        {"bars and boxes changed, then Enter",
         // The first bar has the focus: two lines right, then a page on the next bar, then both marks off.
         "500 key Right\n600 key Right\n700 key Tab\n800 key Next\n900 key Tab\n1000 key Tab\n1100 key space\n"
         "1200 key Tab\n1300 key space\n1400 key Return\n",
         {"Red=5", "Green=1", "Blue=1", "MaxQuorls=530", "BabyLevel=120", "Sustenance=610", "BirthColor=0",
          "DeathColor=0", "PWProtected=0"}},
        {"a change, then Escape", "500 key Right\n600 key Escape\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases use the same profile name, so the starting text is written again before each
        // run.
        std::string profile = WriteProfile("profile", Joined(kProfileBefore));
        std::string script = WriteInput("keys.txt", c.script);
        e2e::RunResult result = Run(profile, {"--headless", "--input", script, "--run-for", "10000"});
        // Status 1 is expected from Enter and Escape alike, so only the profile text tells a
        // stored session from an abandoned one.
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "");
        std::string after = e2e::Slurp(profile + "/control.ini");
        if (c.settings.empty()) {
            EXPECT_EQ(after, Joined(kProfileBefore));
            continue;
        }
        std::vector<std::string> settings;
        std::vector<std::string> others;
        for (const std::string& line : e2e::Lines(after)) (IsSettingLine(line) ? settings : others).push_back(line);
        std::vector<std::string> othersBefore = kProfileBefore;
        // The starting profile must keep a "Red=5" line: without it find returns end(), which
        // erase must not be given.
        othersBefore.erase(std::find(othersBefore.begin(), othersBefore.end(), "Red=5"));
        EXPECT_EQ(others, othersBefore) << "every other line stays";
        // Sorting leaves the order of the setting lines open, but a missing, repeated or extra
        // line still fails.
        std::vector<std::string> sorted = settings;
        std::vector<std::string> expected = c.settings;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << after;
    }
}

TEST_F(ConfigureRun, ASaveIntoAReadOnlyFolderKeepsTheDialogAndSaysWhereAndWhyOnStandardError) {
    std::string profile = WriteProfile("profile", Joined(kProfileBefore));
    e2e::fs::permissions(profile, e2e::fs::perms::owner_read | e2e::fs::perms::owner_exec);
    std::string script = WriteInput("keys.txt", "500 key Right\n600 key Return\n");
    // A stored save would end the run with status 1; the message box keeps it open until the time is up.
    e2e::RunResult result = Run(profile, {"--headless", "--input", script, "--run-for", "3000"}, [&] {
        if (!testsupport::MakePermissionsBind(profile.c_str())) _exit(77);
    });
    e2e::fs::permissions(profile, e2e::fs::perms::owner_all);
    if (result.status == 77) GTEST_SKIP() << "this system does not let root meet a read-only folder";
    EXPECT_EQ(result.status, 124);
    EXPECT_EQ(result.err, "quorls: cannot save " + profile + "/control.ini: Permission denied\n");
    EXPECT_EQ(e2e::Slurp(profile + "/control.ini"), Joined(kProfileBefore));
}

// The README's keys for a machine without a display: they must still reach the same buttons of the dialog.
TEST_F(ConfigureRun, TheReadmesScriptedSessionTurnsTheLockOnAndStoresThePassword) {
    std::string readme = e2e::Slurp(QUORLS_SOURCE_DIR "/README.md");
    std::smatch block;
    ASSERT_TRUE(std::regex_search(readme, block, std::regex("\n    read -rs [^\n]*\n((    [^\n]*\n)+)")))
        << "the README has no scripted password session";
    std::string commands = std::regex_replace(block[1].str(), std::regex("(^|\n)    "), "$1");
    std::string profile = Out("profile");
    commands = std::regex_replace(commands, std::regex("[|] quorls "),
                                  "| '" QUORLS_BINARY "' --profile-dir '" + profile + "' ");
    std::string script = WriteInput("recipe.sh", "p='Quorl 9#'\n" + commands);
    ASSERT_EQ(std::system(("bash '" + script + "' >/dev/null 2>&1").c_str()), 0) << commands;
    std::vector<std::string> lines = e2e::Lines(e2e::Slurp(profile + "/control.ini"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PWProtected=1"), lines.end()) << commands;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Password=" + testsupport::StoredPassword("Quorl 9#")), lines.end())
        << commands;
}

TEST_F(ConfigureRun, TheNextSaverRunUsesTheStoredSettings) {
    std::string profile = WriteProfile("profile", Joined(kProfileBefore));
    std::string script = WriteInput(
        "keys.txt", "500 key Tab\n600 key Tab\n700 key Tab\n800 key space\n900 key Tab\n1000 key space\n1100 key Return\n");
    ASSERT_EQ(Run(profile, {"--headless", "--input", script, "--run-for", "10000"}).status, 1);
    std::string untouched = WriteProfile("untouched", Joined(kProfileBefore));

    platform::Surface picture = platform::BuiltinPicture(640, 480);
    // The control run proves that marks do appear within three seconds at these settings; without
    // it, the zero expected below could just mean that nothing was born or died.
    ASSERT_EQ(Run(untouched, {"--headless", "--run-for", "3000", "--snapshot", Out("marked.png"), "/s"}).status, 124);
    EXPECT_GT(MarksMade(picture, ReadSnapshot(Out("marked.png"))), 0) << "by default births and deaths are marked";
    ASSERT_EQ(Run(profile, {"--headless", "--run-for", "3000", "--snapshot", Out("plain.png"), "/s"}).status, 124);
    platform::Surface plain = ReadSnapshot(Out("plain.png"));
    EXPECT_EQ(MarksMade(picture, plain), 0) << "both marks were switched off";
    int eaten = 0;
    // Starting at row 2 leaves out the status mark, at the cost of the rest of the top two rows.
    for (int y = 2; y < plain.Height(); ++y) {
        for (int x = 0; x < plain.Width(); ++x) eaten += plain.Get(x, y) == 0 && picture.Get(x, y) != 0;
    }
    EXPECT_GT(eaten, 20) << "the colony still ran";
}

}  // namespace
