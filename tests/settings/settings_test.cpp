// The module's texts and the nine settings read from the profile file.
#include <cstring>
#include <vector>

#include "tests/support/module_fixture.h"

namespace {

class SettingsTest : public module_test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        StartDesktop(32, 32, 0);
    }
};

TEST_F(SettingsTest, TextsLoadIntoTheirBuffers) {
    struct Case {
        const char* buffer;
        // The size has to be taken where the member is still named as an array; the const char*
        // beside it no longer carries it.
        std::size_t size;
        const char* text;
    };
    const Case cases[] = {
        {Texts.ProtectedKey, sizeof Texts.ProtectedKey, "PWProtected"},
        {Texts.PasswordFile, sizeof Texts.PasswordFile, "control.ini"},
        {Texts.PasswordSection, sizeof Texts.PasswordSection, "ScreenSaver"},
        {Texts.PasswordKey, sizeof Texts.PasswordKey, "Password"},
        {Texts.MismatchMessage, sizeof Texts.MismatchMessage,
         "The values for the New and Old Passwords do not match.\n\nTry again."},
        {Texts.ChangeCaption, sizeof Texts.ChangeCaption, "Change Password"},
        {Texts.WrongOldMessage, sizeof Texts.WrongOldMessage,
         "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try again."},
        {Texts.SectionName, sizeof Texts.SectionName, "Screen Saver.Quorls"},
        {Texts.HelpFailedMessage, sizeof Texts.HelpFailedMessage,
         "Not enough memory to start Help.\n\nQuit one or more applications to increase available memory, and then "
         "try again."},
        {Texts.HelpFile, sizeof Texts.HelpFile, "control.hlp"},
    };
    // Sizes pair with cases by index and the loop runs over cases, so a row added there needs its
    // size at the same place here, or the loop reads past the end. They are capacities, not text
    // lengths: "PWProtected" takes 12 bytes with its terminator, in a buffer of 22.
    const std::size_t sizes[] = {22, 13, 22, 16, 255, 30, 255, 40, 255, 13};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_STREQ(cases[i].buffer, cases[i].text);
        EXPECT_EQ(cases[i].size, sizes[i]) << cases[i].text;
    }
    EXPECT_EQ(sizeof Texts.DisplayName, 40u);
    EXPECT_STREQ(Texts.DisplayName, "");
}

TEST_F(SettingsTest, EmptySectionGivesTheDefaults) {
    // This key belongs to none of the nine settings, so each expectation below shows what an
    // absent key yields.
    WriteSetting("Unrelated", "5");
    LoadSettings();
    EXPECT_EQ(Settings.Red, 1);
    EXPECT_EQ(Settings.Green, 1);
    EXPECT_EQ(Settings.Blue, 1);
    EXPECT_EQ(Settings.MaxQuorls, 512);
    EXPECT_EQ(Settings.Sustenance, 512);
    EXPECT_EQ(Settings.BabyLevel, 128);
    EXPECT_EQ(Settings.BirthColor, 1);
    EXPECT_EQ(Settings.DeathColor, 1);
    EXPECT_EQ(Settings.PWProtected, 0);
}

// Stored values are loaded as they are, unclamped. Files written for the 16-bit platform rely on its
// reading: a present value without digits is 0, not the key's default (every default is non-zero).
TEST_F(SettingsTest, StoredValuesAreLoadedAsThePlatformReadsThem) {
    struct Case {
        const char* key;
        const char* stored;
        // Points at the live field: the table is built before LoadSettings runs, and the loaded
        // value is read through it afterwards.
        const int16_t* field;
        int16_t expected;
    };
    // The first profile holds plain numbers, including zeros and a negative. The second holds text
    // of which only a leading number counts: "300 per tick" gives 300, "+64" gives 64, and "-"
    // alone gives 0.
    const std::vector<std::vector<Case>> profiles = {
        {
            {"Red", "0", &Settings.Red, 0},
            {"Green", "10", &Settings.Green, 10},
            {"Blue", "-3", &Settings.Blue, -3},
            {"MaxQuorls", "5000", &Settings.MaxQuorls, 5000},
            {"Sustenance", "4100", &Settings.Sustenance, 4100},
            {"BabyLevel", "7", &Settings.BabyLevel, 7},
            {"BirthColor", "0", &Settings.BirthColor, 0},
            {"DeathColor", "2", &Settings.DeathColor, 2},
            {"PWProtected", "1", &Settings.PWProtected, 1},
        },
        {
            {"Red", "", &Settings.Red, 0},
            {"Green", "lots", &Settings.Green, 0},
            {"Blue", "-", &Settings.Blue, 0},
            {"MaxQuorls", "abc", &Settings.MaxQuorls, 0},
            {"Sustenance", "300 per tick", &Settings.Sustenance, 300},
            {"BabyLevel", "+64", &Settings.BabyLevel, 64},
            {"BirthColor", "yes", &Settings.BirthColor, 0},
            {"DeathColor", "", &Settings.DeathColor, 0},
            {"PWProtected", "0", &Settings.PWProtected, 0},
        },
    };
    for (const std::vector<Case>& cases : profiles) {
        // Both profiles name the same nine keys, so the second round overwrites the first one's
        // values, and its load must replace what the fields hold: PWProtected goes from 1 back to
        // 0.
        for (const Case& c : cases) WriteSetting(c.key, c.stored);
        LoadSettings();
        for (const Case& c : cases) EXPECT_EQ(*c.field, c.expected) << c.key << "=" << c.stored;
    }
}

TEST_F(SettingsTest, SettingsAndPasswordCodeNameOneFile) {
    // The two writes differ in the letter case of section and file, yet one load must find both.
    // The values 77 and 1 differ from the defaults 512 and 0, so a missed lookup would show.
    ASSERT_TRUE(WritePrivateProfileString("screen saver.quorls", "maxquorls", "77", "control.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Screen Saver.Quorls", "pwprotected", "1", "Control.Ini"));
    LoadSettings();
    EXPECT_EQ(Settings.MaxQuorls, 77);
    EXPECT_EQ(Settings.PWProtected, 1);
}

}  // namespace
