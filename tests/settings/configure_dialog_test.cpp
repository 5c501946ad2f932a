// The configuration dialog and the About box through scripted input: labels
// and bars from the stored settings, every way of moving a bar, the stepped
// mapping on the way back, check boxes, what OK writes and where, Cancel,
// the password button, a profile that cannot be written, labels that fit
// their controls at their widest values, and About, also on a 640 x 480 screen.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "password/encoding.h"
#include "platform/graphics/painter.h"
#include "platform/profile/profile.h"
#include "settings/configure_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/label_fit.h"

namespace {

using platform::ScrollPart;

// Drives the real dialogs with timed input and compares labels, bars and the profile file with
// what is expected. A test first writes settings, then queues input with Script and checks with
// At, and only then opens the dialog, because the queued steps run while it is up. Steps that need
// a control's place on the screen compute it inside an At callback, once the dialog exists. Each
// sequence has to end by closing the dialog, with Return for a result of 1 or Escape for 0; what
// was saved is checked after that.
constexpr WORD ConfigureTemplate = 2003;
// The tests give the other controls by number. The bars have the odd ids 101 to 111, for Red,
// Green, Blue, MaxQuorls, Sustenance and BabyLevel in that order, and each bar's label has the id
// one below it.
constexpr int16_t BirthBox = 112, DeathBox = 113, ProtectBox = 114, SetPasswordButton = 115, AboutButton = 116;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads in binary so that line endings count in comparisons. A file that cannot be opened gives an
// empty string.
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Drops a trailing carriage return, so lines compare the same with either line ending. Empty lines
// are kept, but a final newline does not add one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Adds to the dialog driver an 800 x 600 desktop and helpers that find the configuration dialog,
// read its controls and work out where to click on them.
class ConfigureDialogTest : public module_test::DialogDriver {
protected:
    void SetUp() override {
        DialogDriver::SetUp();
        StartDesktop(800, 600, RGB(0, 128, 128));
    }

    // Lets one test run many table rows, each from a fixture set up anew, so a row does not
    // inherit the desktop or dialog of the one before.
    void Restart() {
        TearDown();
        SetUp();
    }

    int16_t OpenConfigure() { return Open(ConfigureTemplate, SCREENSAVERCONFIGUREDIALOG); }

    // Finds the dialog by its bar 107 and not by being topmost, so it also works while the About
    // box, the password dialog or a message box lies over it. Returns 0 when it is not shown.
    static HWND Dialog() {
        for (HWND window : Shown()) {
            if (GetDlgItem(window, 107) != 0) return window;
        }
        return 0;
    }
    static int16_t BarPos(int16_t id) { return GetScrollPos(GetDlgItem(Dialog(), id), SB_CTL); }
    static bool Checked(int16_t id) { return SendDlgItemMessage(Dialog(), id, BM_GETCHECK, 0, 0) != 0; }

    // "X Y" on the screen of a piece of a bar as it stands now: an arrow, a page area or the thumb.
    static std::string PointOn(int16_t barId, ScrollPart part) {
        // The layout is computed from the bar's present size, range and position. The point is
        // therefore right only until the bar moves, and the dialog must be open when this is
        // called.
        HWND bar = GetDlgItem(Dialog(), barId);
        int16_t low = 0, high = 0;
        GetScrollRange(bar, SB_CTL, &low, &high);
        platform::ScrollBarGeometry g = platform::HorzScrollBarLayout(platform::FindWindow(bar)->ClientRect(), low,
                                                                      high, GetScrollPos(bar, SB_CTL));
        platform::Rect r;
        switch (part) {
        case ScrollPart::LeftArrow: r = g.leftArrow; break;
        case ScrollPart::RightArrow: r = g.rightArrow; break;
        case ScrollPart::Thumb: r = g.thumb; break;
        // The page areas are what the thumb leaves free of the track on either side.
        case ScrollPart::PageLeft: r = {g.track.left, g.track.top, g.thumb.left, g.track.bottom}; break;
        default: r = {g.thumb.right, g.track.top, g.track.right, g.track.bottom}; break;
        }
        platform::Point origin = platform::ClientOriginOnScreen(bar);
        // The scripted pointer moves in screen coordinates, so the centre of the piece is shifted
        // by the bar's client origin.
        return std::to_string(origin.x + (r.left + r.right) / 2) + " " + std::to_string(origin.y + (r.top + r.bottom) / 2);
    }
    // Takes up times 0 and 5; callers that append further input start later, at 20 in these tests.
    static std::string Click(const std::string& at) { return "0 move " + at + "\n5 click left\n"; }

    // A key that is not in the profile reads as "(none)".
    std::string Setting(const char* key) { return ReadProfile("Screen Saver.Quorls", key, "CONTROL.INI"); }
    std::string ProfilePath() const { return profileDir_ + "/control.ini"; }
};

TEST_F(ConfigureDialogTest, BarsLabelsAndWhatOkStores) {
    struct Case {
        const char* label;
        Pairs stored;                                   // settings in the profile before
        // A function and not a string, because the places to click are known only once the dialog
        // is open.
        std::function<std::string()> input;             // made once the dialog is up; times from then
        std::vector<std::pair<int16_t, std::string>> labels;  // after the input
        std::vector<std::pair<int16_t, int16_t>> bars;        // positions after the input
        Pairs saved;                                    // what OK then stores
    };
    auto none = [] { return std::string(); };
    // A label shows the stored number until its bar is moved, while OK stores what the bar's
    // position stands for: 512 sits at position 141 and is saved as 510. Paging left from 300 goes
    // from position 120 to 110, which is 200. In the keys row the bar starts at 141, goes to 142,
    // 152 and back to 151, which is 610.
    const std::vector<Case> cases = {
        {"a stored 512 and defaults: every label shows its value",
         {{"MaxQuorls", "512"}},
         none,
         {{100, "Red: 1"},
          {102, "Green: 1"},
          {104, "Blue: 1"},
          {106, "Max Number of Quorls: 512"},
          {108, "Sustenance Level: 512"},
          {110, "Reproduction Level: 128"}},
         {{101, 1}, {103, 1}, {105, 1}, {107, 141}, {109, 141}, {111, 102}},
         {{"Red", "1"}, {"MaxQuorls", "510"}, {"Sustenance", "510"}, {"BabyLevel", "120"}, {"PWProtected", "0"}}},
        {"50 round-trips; 101 to 109 come back as 100",
         {{"Sustenance", "50"}, {"MaxQuorls", "101"}, {"BabyLevel", "109"}},
         none,
         {{108, "Sustenance Level: 50"}, {106, "Max Number of Quorls: 101"}, {110, "Reproduction Level: 109"}},
         {{109, 50}, {107, 100}, {111, 100}},
         {{"Sustenance", "50"}, {"MaxQuorls", "100"}, {"BabyLevel", "100"}}},
        {"colour weights go straight to their bars",
         {{"Red", "0"}, {"Green", "7"}, {"Blue", "10"}},
         none,
         {{100, "Red: 0"}, {102, "Green: 7"}, {104, "Blue: 10"}},
         {{101, 0}, {103, 7}, {105, 10}},
         {{"Red", "0"}, {"Green", "7"}, {"Blue", "10"}}},
        {"dragging the thumb of bar 109 to the right end",
         {},
         [] {
             std::string at = PointOn(109, ScrollPart::Thumb);
             // Keeping the height of the thumb makes the drag purely horizontal. It goes almost to
             // the edge of the 800 pixel screen, and the bar is expected to stop at its last
             // position, 500, which stands for 4100.
             std::string y = at.substr(at.find(' ') + 1);
             return "0 move " + at + "\n5 press left\n10 move 790 " + y + "\n15 release left\n";
         },
         {{108, "Sustenance Level: 4100"}},
         {{109, 500}},
         {{"Sustenance", "4100"}}},
        {"a page on a colour bar is 2",
         {{"Red", "3"}, {"Green", "6"}},
         [] { return Click(PointOn(101, ScrollPart::PageRight)) + "20 move " + PointOn(103, ScrollPart::PageLeft) +
                     "\n25 click left\n"; },
         {{100, "Red: 5"}, {102, "Green: 4"}},
         {{101, 5}, {103, 4}},
         {{"Red", "5"}, {"Green", "4"}}},
        {"a page on the other bars is 10",
         {{"MaxQuorls", "300"}, {"BabyLevel", "50"}},
         [] { return Click(PointOn(107, ScrollPart::PageLeft)) + "20 move " + PointOn(111, ScrollPart::PageRight) +
                     "\n25 click left\n"; },
         {{106, "Max Number of Quorls: 200"}, {110, "Reproduction Level: 60"}},
         {{107, 110}, {111, 60}},
         {{"MaxQuorls", "200"}, {"BabyLevel", "60"}}},
        {"keys on the first bar: a line and a page",
         {},
         [] { return std::string("0 key Right\n10 key Next\n20 key Left\n"); },
         {{106, "Max Number of Quorls: 610"}},
         {{107, 151}},
         {{"MaxQuorls", "610"}}},
        {"arrows past either end leave the bar there",
         {{"Red", "0"}, {"Blue", "10"}},
         [] { return Click(PointOn(101, ScrollPart::LeftArrow)) + "20 move " + PointOn(105, ScrollPart::RightArrow) +
                     "\n25 click left\n"; },
         {{100, "Red: 0"}, {104, "Blue: 10"}},
         {{101, 0}, {105, 10}},
         {{"Red", "0"}, {"Blue", "10"}}},
        {"check boxes toggle on each click",
         {{"BirthColor", "1"}, {"DeathColor", "0"}, {"PWProtected", "0"}},
         [] {
             // The password box gets three clicks, at 35, 40 and 45, taking it from 0 to 1, 0 and
             // 1 again; the two colour boxes get one each.
             return Click(CentreOf(GetDlgItem(Dialog(), BirthBox))) + "20 move " +
                    CentreOf(GetDlgItem(Dialog(), DeathBox)) + "\n25 click left\n30 move " +
                    CentreOf(GetDlgItem(Dialog(), ProtectBox)) + "\n35 click left\n40 click left\n45 click left\n";
         },
         {},
         {},
         {{"BirthColor", "0"}, {"DeathColor", "1"}, {"PWProtected", "1"}}},
        {"Enable Password clicked twice",
         {{"PWProtected", "1"}},
         [] { return Click(CentreOf(GetDlgItem(Dialog(), ProtectBox))) + "20 click left\n"; },
         {},
         {},
         {{"PWProtected", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        for (const auto& [key, value] : c.stored) WriteSetting(key.c_str(), value.c_str());
        At(5, [&] { Script(c.input()); });
        // Late enough for the longest scripted input to have finished. The checks come before
        // Return, which closes the dialog.
        At(200, [&] {
            HWND d = Dialog();
            ASSERT_NE(d, 0);
            for (const auto& [id, text] : c.labels) EXPECT_EQ(ItemText(d, id), text) << id;
            for (const auto& [id, position] : c.bars) EXPECT_EQ(BarPos(id), position) << id;
            Script("0 key Return\n");
        });
        EXPECT_EQ(OpenConfigure(), 1);
        // Only the keys a row lists are compared; other keys that OK writes are not checked here.
        for (const auto& [key, value] : c.saved) EXPECT_EQ(Setting(key.c_str()), value) << key;
    }
}

TEST_F(ConfigureDialogTest, ALineStepPastAnEndShowsInTheLabelUntilTheButtonIsLetGo) {
    WriteSetting("Red", "0");
    WriteSetting("Green", "10");
    // The button is pressed and not released, so the state in the middle of the step can be
    // examined.
    At(5, [&] { Script("0 move " + PointOn(101, ScrollPart::LeftArrow) + "\n5 press left\n"); });
    At(20, [&] {
        // The label gets the position plus the step, 0 - 1, before the range is applied, while the
        // bar itself stays at its end.
        EXPECT_EQ(ItemText(Dialog(), 100), "Red: -1");
        EXPECT_EQ(BarPos(101), 0);
        Script("0 release left\n");
    });
    At(30, [&] {
        EXPECT_EQ(ItemText(Dialog(), 100), "Red: 0") << "SB_ENDSCROLL rewrote it from the bar";
        Script("0 move " + PointOn(103, ScrollPart::RightArrow) + "\n5 press left\n");
    });
    At(50, [&] {
        // The same at the right end: 10 + 1 in the label, 10 on the bar.
        EXPECT_EQ(ItemText(Dialog(), 102), "Green: 11");
        EXPECT_EQ(BarPos(103), 10);
        Script("0 release left\n");
    });
    At(60, [&] {
        EXPECT_EQ(ItemText(Dialog(), 102), "Green: 10");
        Script("0 key Escape\n");
    });
    EXPECT_EQ(OpenConfigure(), 0);
}

TEST_F(ConfigureDialogTest, OkWritesTheNineKeysInOrderAndKeepsEveryOtherLine) {
    const std::vector<std::string> before = {
        "; the desktop's own settings",
        "[Desktop]",
        "Pattern=(None)",
        "",
        "[Screen Saver.Quorls]",
        "Comment=kept as it is",
        "MaxQuorls=300",
        "",
        "[ScreenSaver]",
        "Password=abc",
    };
    // Binary, so that the "\r\n" below reaches the file exactly as written.
    std::ofstream file(ProfilePath(), std::ios::binary);
    for (const std::string& line : before) file << line << "\r\n";
    // Closing flushes the text, which has to be in the file before the dialog reads its settings.
    file.close();
    Script("10 key Return\n");
    ASSERT_EQ(OpenConfigure(), 1);

    std::vector<std::string> after = Lines(Slurp(ProfilePath()));
    // This is the order in which the keys are written. Keys absent from the file come from the
    // defaults, passed through the bars: 512 is stored as 510 and 128 as 120. MaxQuorls was 300, a
    // whole step, and stays so.
    const std::vector<std::string> written = {"Red=1",        "Green=1",      "Blue=1",       "MaxQuorls=300", "BabyLevel=120",
                                              "Sustenance=510", "BirthColor=1", "DeathColor=1", "PWProtected=0"};
    std::vector<std::string> nine;
    std::vector<std::string> others;
    for (const std::string& line : after) {
        // Compares only the part before "=", so a key with a wrong value still counts as one of
        // the nine and fails further down. A line without "=" is compared whole.
        bool isKey = std::any_of(written.begin(), written.end(), [&](const std::string& w) {
            return line.substr(0, line.find('=')) == w.substr(0, w.find('='));
        });
        (isKey ? nine : others).push_back(line);
    }
    std::vector<std::string> othersBefore = before;
    othersBefore.erase(std::find(othersBefore.begin(), othersBefore.end(), "MaxQuorls=300"));
    // The blank lines and the similarly named section must be untouched as well, and in the same
    // order.
    EXPECT_EQ(others, othersBefore) << "every other line stays, in its place";
    // MaxQuorls keeps its line; the others follow in the order they are written.
    std::vector<std::string> appended(nine.begin(), nine.end());
    appended.erase(std::find(appended.begin(), appended.end(), "MaxQuorls=300"));
    std::vector<std::string> expectedAppended = written;
    // Index 3 is MaxQuorls, which was already in the file and so is not among the appended keys.
    expectedAppended.erase(expectedAppended.begin() + 3);
    EXPECT_EQ(appended, expectedAppended);
    auto section = std::find(after.begin(), after.end(), "[Screen Saver.Quorls]");
    auto next = std::find(after.begin(), after.end(), "[ScreenSaver]");
    for (const std::string& key : written) {
        auto at = std::find(after.begin(), after.end(), key);
        // A key that is missing, or stored with another value, gives after.end(), which is not
        // before the next section, so this catches that too.
        EXPECT_TRUE(at > section && at < next) << key << " lies in this saver's section";
    }
}

TEST_F(ConfigureDialogTest, CancelWritesNothing) {
    WriteSetting("Red", "4");
    std::string before = Slurp(ProfilePath());
    // Right moves the bar that has the focus and the click changes a check box, so there are
    // changes for Escape to discard.
    At(5, [&] { Script("0 key Right\n" + Click(CentreOf(GetDlgItem(Dialog(), ProtectBox))) + "20 key Escape\n"); });
    EXPECT_EQ(OpenConfigure(), 0);
    // The whole file is compared, so even a rewrite that altered only its layout would fail.
    EXPECT_EQ(Slurp(ProfilePath()), before);
}

// The password dialog saves by itself when confirmed, so cancelling the configuration afterwards
// must not undo it.
TEST_F(ConfigureDialogTest, CancelAfterSetPasswordKeepsTheNewPassword) {
    WriteSetting("Red", "4");
    At(5, [&] { Script(Click(CentreOf(GetDlgItem(Dialog(), SetPasswordButton)))); });
    At(30, [&] {
        HWND top = Topmost();
        EXPECT_EQ(Text(top), "Change Password");
        EXPECT_EQ(GetParent(top), Dialog()) << "owned by the configuration dialog";
        // Fills in both fields with the same text and confirms.
        Script("0 type Quorl\n5 key Tab\n10 type Quorl\n15 key Return\n");
    });
    At(60, [&] {
        EXPECT_EQ(Topmost(), Dialog());
        Script("0 key Escape\n");
    });
    EXPECT_EQ(OpenConfigure(), 0);
    char encoded[21] = "Quorl";
    // Encodes in place, which is why the text sits in an array of its own.
    EncodePassword(encoded);
    // The password lives in the shared [ScreenSaver] section, not in the section with this saver's
    // settings.
    EXPECT_EQ(ReadProfile("ScreenSaver", "Password"), encoded);
    EXPECT_EQ(Setting("PWProtected"), "(none)") << "the configuration itself wrote nothing";
    EXPECT_EQ(Setting("Red"), "4");
}

TEST_F(ConfigureDialogTest, AProfileThatCannotBeWrittenKeepsTheDialogAndItsChoices) {
    // A plain file stands where a parent directory would be needed, so the profile cannot be
    // created whatever rights the test runs with.
    std::ofstream(profileDir_ + "/plain") << "not a directory\n";
    // Redirected before the dialog opens, so the settings also come from a profile that does not
    // exist and are the defaults.
    platform::SetProfileDirectory(profileDir_ + "/plain/profile");
    // Right makes a change that can be recognised after the failed save; Return then tries to save
    // it.
    Script("10 key Right\n20 key Return\n");
    At(30, [&] {
        HWND box = Topmost();
        ASSERT_NE(box, Dialog());
        EXPECT_EQ(GetParent(box), Dialog());
        EXPECT_EQ(Text(box), SettingsNotSavedCaption);
        std::vector<std::string> texts = StaticTexts(box);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], SettingsNotSavedText);
        EXPECT_NE(texts[0].find("CONTROL.INI"), std::string::npos) << "the message names the file";
        EXPECT_EQ(IconOf(box), SystemIcon(IDI_HAND));
        // Return goes to the message box here and closes only that.
        Script("0 key Return\n");
    });
    At(50, [&] {
        ASSERT_EQ(Topmost(), Dialog()) << "the dialog stays open";
        // The default 512 sits at 141; one step right is 142, which stands for 520.
        EXPECT_EQ(BarPos(107), 142);
        EXPECT_EQ(ItemText(Dialog(), 106), "Max Number of Quorls: 520");
        Script("0 key Escape\n");
    });
    // The failed OK did not end the dialog, so the result is that of the later Escape.
    EXPECT_EQ(OpenConfigure(), 0);
}

TEST_F(ConfigureDialogTest, HelpOpensTheAboutBoxAndOkClosesIt) {
    At(5, [&] { Script(Click(CentreOf(GetDlgItem(Dialog(), AboutButton)))); });
    At(30, [&] {
        HWND about = Topmost();
        ASSERT_NE(about, Dialog());
        EXPECT_EQ(GetParent(about), Dialog());
        EXPECT_EQ(Text(about), "About Quorls");
        std::vector<std::string> texts = StaticTexts(about);
        // Stops here if there are too few texts, since the lines below index into the list.
        ASSERT_GE(texts.size(), 13u);
        EXPECT_EQ(texts[0], "Quorls");
        EXPECT_EQ(texts[1], "A Windows Screen Saver");
        EXPECT_NE(std::find(texts.begin(), texts.end(), "in order to live.  If the total enery level"), texts.end());
        EXPECT_EQ(texts.back(), "needed before a quorl can reproduce");
        EXPECT_EQ(IconOf(about), LoadIcon(instance_, MAKEINTRESOURCE(100)));
        Script("0 key Return\n");
    });
    At(50, [&] {
        EXPECT_EQ(Topmost(), Dialog()) << "OK closed the About box only";
        Script("0 key Escape\n");
    });
    EXPECT_EQ(OpenConfigure(), 0);
}

TEST_F(ConfigureDialogTest, EveryLabelFitsItsControlAtItsWidestValues) {
    // The labels show stored values as they are, even those outside a bar's range, so width has to
    // be checked beyond what the bars can produce. "-32768" is the longest text a 16-bit value can
    // give.
    const std::vector<std::pair<const char*, Pairs>> cases = {
        {"the defaults", {}},
        {"the largest values the bars store",
         {{"Red", "10"}, {"Green", "10"}, {"Blue", "10"}, {"MaxQuorls", "3000"}, {"Sustenance", "4100"},
          {"BabyLevel", "4100"}}},
        {"a step past the left end", {{"Red", "-1"}, {"Green", "-1"}, {"Blue", "-1"}, {"MaxQuorls", "-1"}}},
        {"hand-written values the bars cannot show",
         {{"MaxQuorls", "-32768"}, {"Sustenance", "-32768"}, {"BabyLevel", "-32768"}, {"Red", "-3000"},
          {"Green", "-32768"}, {"Blue", "-3000"}}},
    };
    for (const auto& [label, stored] : cases) {
        SCOPED_TRACE(label);
        Restart();
        for (const auto& [key, value] : stored) WriteSetting(key.c_str(), value.c_str());
        At(5, [&] {
            ASSERT_NE(Dialog(), 0);
            // Comparing with an empty list makes a failure print the labels that do not fit.
            EXPECT_EQ(testsupport::LabelsThatDoNotFit(Dialog()), std::vector<std::string>{});
            Script("0 key Escape\n");
        });
        EXPECT_EQ(OpenConfigure(), 0);
    }
}

TEST_F(ConfigureDialogTest, OnA640By480ScreenTheAboutBoxMovesUpToShowAllOfItKeepingItsSize) {
    // Takes down the 800 x 600 desktop that SetUp started. The base class's SetUp is called
    // directly, because the fixture's own would start that desktop again.
    TearDown();
    DialogDriver::SetUp();
    StartDesktop(640, 480, RGB(0, 128, 128));
    At(5, [&] { Script(Click(CentreOf(GetDlgItem(Dialog(), AboutButton)))); });
    At(30, [&] {
        HWND about = Topmost();
        ASSERT_NE(about, Dialog());
        // The template gives sizes in dialog units, which depend on the font, so the expected
        // pixels are computed from the box's own font.
        platform::DialogUnits units = platform::DialogUnits::Of(platform::DialogFont(about));
        RECT client;
        GetClientRect(about, &client);
        // A client rectangle starts at 0, 0, so right and bottom are the width and the height.
        EXPECT_EQ(client.right, units.X(180));
        EXPECT_EQ(client.bottom, units.Y(210));
        platform::Point placed = platform::ClientOriginOnScreen(Dialog());
        platform::Point origin = platform::ClientOriginOnScreen(about);
        // The template puts the box at (10, 27) units from the dialog's client area. The x must
        // match that exactly, while y must be smaller.
        EXPECT_EQ(origin.x, placed.x + units.X(10)) << "moved up, not sideways";
        EXPECT_LT(origin.y, placed.y + units.Y(27)) << "the template's place does not leave room below it";
        // The OK button is checked as well as the box, since the user needs it to close the box.
        // Right and bottom are one past the last pixel, so they may equal the screen size.
        for (HWND shown : {about, GetDlgItem(about, IDOK)}) {
            RECT r = ScreenRect(shown);
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.right, 640);
            EXPECT_LE(r.bottom, 480);
        }
        Script("0 key Return\n");
    });
    At(50, [&] { Script("0 key Escape\n"); });
    EXPECT_EQ(OpenConfigure(), 0);
}

}  // namespace
