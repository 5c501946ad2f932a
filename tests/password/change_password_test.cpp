// The change-password dialog through scripted input: which fields and
// buttons it enables with and without a stored password, the refusals and
// what they empty, what it stores, help opened from the button and from F1
// and closed with the dialog, help that cannot start, and a profile that
// cannot be written.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "password/change_password.h"
#include "password/encoding.h"
#include "platform/core/failure_injection.h"
#include "platform/profile/profile.h"
#include "shell/help_hook.h"
#include "tests/support/dialog_driver.h"

namespace platform {
// Plays keys and clicks into the real change-password dialog and inspects it while it is open.
// Open blocks until the dialog ends, so each test first queues its input with Script and its
// checks with At, then calls OpenChange and looks at the result and the profile. The times
// interleave on purpose: checks fall between two inputs, and a check that finds a message box
// queues the key that answers it. The dialog keeps its state in the global ChangePassword, which
// some tests read after it has closed.
HWND HelpWindow();
}

namespace {

constexpr WORD ChangeTemplate = 2000;
// These numbers have to match the controls of the template, because GetDlgItem finds a control by
// number alone. OldEdit also serves Dialog() as the mark that tells this dialog from other
// windows.
constexpr int16_t OldLabel = 100, NewLabel = 101, RetypeLabel = 102;
constexpr int16_t OldEdit = 104, NewEdit = 105, RetypeEdit = 106, HelpButton = 109;

class ChangePasswordTest : public module_test::DialogDriver {
protected:
    void SetUp() override {
        DialogDriver::SetUp();
        // Wide enough that the help window, centred, leaves the dialog's buttons uncovered.
        StartDesktop(1024, 768, RGB(0, 128, 128));
        Shared.HelpMessage = RegisterWindowMessage(Texts.SectionName);
        // A modal dialog runs its own message loop, and a WH_MSGFILTER hook is how a program sees
        // input there. The F1 cases depend on it being in place before the dialog opens.
        Shared.PreviousHook = SetWindowsHook(WH_MSGFILTER, HELPMESSAGEFILTERHOOKFUNCTION);
    }

    // Table-driven tests call this at the start of each row, so a password stored by one row
    // cannot decide the outcome of the next.
    void Restart() {
        TearDown();
        SetUp();
    }

    static std::string Encoded(const char* text) {
        // Room for 20 characters and a terminator. strncpy writes no terminator when the text
        // fills its limit, so the zeroed last byte is what ends the string; a 25-character text is
        // cut to 20.
        char buffer[21] = {};
        std::strncpy(buffer, text, 20);
        EncodePassword(buffer);
        return buffer;
    }
    // The stored form of a text that is already upper case: scrambled only.
    static std::string Scrambled(const char* upper) {
        char buffer[21] = {};
        std::strncpy(buffer, upper, 20);
        // Leaves out the upper-casing step on purpose: an expected value built from "QUORL" proves
        // that the dialog folded "Quorl" itself, which a value from EncodePassword would not.
        ScramblePassword(buffer);
        return buffer;
    }

    void StorePassword(const char* plain) {
        // A failed ASSERT in a helper returns from the helper, not from the test that called it,
        // so the test would run on without a stored password.
        ASSERT_TRUE(WritePrivateProfileString("ScreenSaver", "Password", Encoded(plain).c_str(), "control.ini"));
    }
    // Reads "(none)" when the entry is absent and an empty string when it exists without a value.
    // The tests rely on the difference: a cancelled first password leaves "(none)", a cleared one
    // leaves "".
    std::string Stored() { return ReadProfile("ScreenSaver", "Password"); }

    // Returns 1 for an accepted change and 0 for a cancelled one. Input and checks must be queued
    // before this call, since it does not return while the dialog is open.
    int16_t OpenChange() { return Open(ChangeTemplate, DLGCHANGEPASSWORD); }

    static HWND Dialog() {
        for (HWND window : Shown()) {
            // Goes by the old-password field, not the caption, because the message boxes carry the
            // caption "Change Password" too.
            if (GetDlgItem(window, OldEdit) != 0) return window;
        }
        return 0;
    }
    // The message box over the dialog, 0 when none is up.
    static HWND Box() {
        HWND top = Topmost();
        HWND dialog = Dialog();
        // The owner check keeps another window that happens to be on top, such as help, from
        // passing for the dialog's message box.
        return top != dialog && GetParent(top) == dialog ? top : 0;
    }

    // Fills the fields as a person would: old (only when a password is stored), Tab, new, Tab, retyped, Return.
    void FillAndConfirm(bool stored, const char* old, const char* fresh, const char* retyped) {
        std::string script;
        int t = 10;
        // Puts each input 10 ms after the last. With a stored password and three texts that gives
        // old at 10, Tab at 20, new at 30, Tab at 40, retyped at 50 and Return at 60; with nothing
        // stored Return comes at 40. The At times in the tests are chosen from these numbers.
        auto line = [&](const std::string& what) {
            script += std::to_string(t) + " " + what + "\n";
            t += 10;
        };
        if (stored && *old) line(std::string("type ") + old);
        // With both new texts empty no Tab is sent, so a clearing change is just the old password
        // at 10 and Return at 20.
        if (*fresh || *retyped) {
            // With nothing stored the focus starts in the new-password field, and a Tab here would
            // put the new text into the retype field.
            if (stored) line("key Tab");
            if (*fresh) line(std::string("type ") + fresh);
            line("key Tab");
            if (*retyped) line(std::string("type ") + retyped);
        }
        line("key Return");
        Script(script);
    }

    // Clicks Cancel with the mouse: the help window has the keyboard once it is open.
    void ClickCancel(DWORD ms) {
        // The button's position is looked up when the callback runs, because no dialog exists yet
        // when the test queues it. Times in a script count from the moment it is handed over, so
        // the click lands at ms + 5.
        At(ms, [this] { Script("0 move " + CentreOf(GetDlgItem(Dialog(), IDCANCEL)) + "\n5 click left\n"); });
    }
};

TEST_F(ChangePasswordTest, WithoutAStoredPasswordOkWaitsForTextInTheNewField) {
    // The checks at 5, 15, 25 and 45 each sit between two of these inputs and see the state the
    // previous one left.
    Script(
        "10 type a\n"
        "20 key BackSpace\n"
        "30 key Tab\n"
        "40 type x\n"
        "50 key Return\n");  // Cancel is the default again
    At(5, [&] {
        HWND d = Dialog();
        EXPECT_FALSE(Enabled(d, OldEdit));
        EXPECT_FALSE(Enabled(d, OldLabel));
        EXPECT_TRUE(Enabled(d, NewEdit));
        EXPECT_TRUE(Enabled(d, NewLabel));
        EXPECT_TRUE(Enabled(d, RetypeEdit));
        EXPECT_TRUE(Enabled(d, RetypeLabel));
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_EQ(DefaultId(d), IDCANCEL);
        EXPECT_EQ(FocusId(), NewEdit);
    });
    At(15, [&] {
        EXPECT_TRUE(Enabled(Dialog(), IDOK));
        EXPECT_EQ(DefaultId(Dialog()), IDOK);
    });
    At(25, [&] {
        EXPECT_FALSE(Enabled(Dialog(), IDOK));
        EXPECT_EQ(DefaultId(Dialog()), IDCANCEL);
    });
    At(45, [&] {
        EXPECT_EQ(FocusId(), RetypeEdit);
        EXPECT_FALSE(Enabled(Dialog(), IDOK)) << "text in the retype field alone does not enable OK";
        EXPECT_EQ(DefaultId(Dialog()), IDCANCEL);
    });
    // The last Return is pressed while Cancel is the default button, so the result is 0 and
    // nothing is stored even though the retype field holds text.
    EXPECT_EQ(OpenChange(), 0);
    EXPECT_EQ(Stored(), "(none)");
}

TEST_F(ChangePasswordTest, WithAStoredPasswordTheNewFieldsWaitForTheOldOne) {
    StorePassword("Quorl");
    // The single "q" is not the password: text of any kind in the old field is enough to open the
    // new fields, and emptying it closes them again. Whether it is right is decided on OK.
    Script("10 type q\n20 key BackSpace\n30 key Escape\n");
    auto newFieldsEnabled = [](bool enabled) {
        HWND d = Dialog();
        for (int16_t id : {NewEdit, NewLabel, RetypeEdit, RetypeLabel}) EXPECT_EQ(Enabled(d, id), enabled) << id;
    };
    At(5, [&] {
        HWND d = Dialog();
        EXPECT_TRUE(Enabled(d, OldEdit));
        EXPECT_TRUE(Enabled(d, IDOK));
        EXPECT_EQ(DefaultId(d), IDOK);
        EXPECT_EQ(FocusId(), OldEdit);
        newFieldsEnabled(false);
    });
    At(15, [&] { newFieldsEnabled(true); });
    At(25, [&] { newFieldsEnabled(false); });
    EXPECT_EQ(OpenChange(), 0);
    EXPECT_EQ(Stored(), Encoded("Quorl"));
}

TEST_F(ChangePasswordTest, ARefusedChangeEmptiesTheOffendingFieldsAndKeepsTheDialog) {
    struct Case {
        const char* label;
        const char* stored;  // null: none stored
        const char* old;
        const char* fresh;
        const char* retyped;
        const char* message;
        // Fields expected to be blank after the refusal; those not listed must still hold what was
        // typed.
        std::vector<int16_t> emptied;
        int16_t focus;
    };
    const std::vector<Case> cases = {
        {"wrong old password", "Quorl", "Quarl", "Fresh", "Fresh", Texts.WrongOldMessage, {NewEdit, RetypeEdit, OldEdit},
         OldEdit},
        {"new and retyped differ", "Quorl", "quorl", "Fresh", "Frosh", Texts.MismatchMessage, {NewEdit, RetypeEdit},
         NewEdit},
        {"differ, nothing stored", nullptr, "", "Fresh", "Fres", Texts.MismatchMessage, {NewEdit, RetypeEdit}, NewEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        if (c.stored) StorePassword(c.stored);
        // Read after the row's password is stored, so the comparison at the end also works for the
        // row where it is "(none)".
        std::string before = Stored();
        FillAndConfirm(c.stored != nullptr, c.old, c.fresh, c.retyped);
        // Falls after the Return of each row, at 60 with a stored password and at 40 without one.
        At(65, [&] {
            HWND box = Box();
            ASSERT_NE(box, 0) << "a message box over the dialog";
            EXPECT_EQ(Text(box), "Change Password");
            EXPECT_EQ(StaticTexts(box), std::vector<std::string>{c.message});
            EXPECT_EQ(IconOf(box), SystemIcon(IDI_HAND));
            // The box is modal and holds the dialog until it is answered. This Return arrives at
            // 70, which leaves the dialog free for the check at 80.
            Script("5 key Return\n");
        });
        At(80, [&] {
            HWND d = Dialog();
            ASSERT_NE(d, 0);
            EXPECT_EQ(Box(), 0);
            for (int16_t id : {OldEdit, NewEdit, RetypeEdit}) {
                bool emptied = std::find(c.emptied.begin(), c.emptied.end(), id) != c.emptied.end();
                // Works out what was typed into each field. In the second row the old field must
                // still read "quorl" as typed, while the two new fields are blank; with nothing
                // stored the old field was disabled and stays empty.
                std::string kept = id == OldEdit ? (c.stored ? c.old : "") : id == NewEdit ? c.fresh : c.retyped;
                EXPECT_EQ(ItemText(d, id), emptied ? "" : kept) << id;
            }
            EXPECT_EQ(FocusId(), c.focus);
            Script("5 key Escape\n");
        });
        EXPECT_EQ(OpenChange(), 0);
        EXPECT_EQ(Stored(), before);
        // Building the string with an explicit length compares the whole array. A plain C string
        // comparison would stop at the first zero and miss leftovers behind it.
        EXPECT_EQ(std::string(ChangePassword.StoredPassword, sizeof ChangePassword.StoredPassword),
                  std::string(sizeof ChangePassword.StoredPassword, '\0'))
            << "the stored form is not kept after the dialog";
    }
}

TEST_F(ChangePasswordTest, AnAcceptedChangeStoresTheEncodedUpperCasedNewText) {
    struct Case {
        const char* label;
        const char* stored;
        const char* old;
        const char* fresh;
        const char* retyped;
        // The empty value in the last row means the entry is present but blank, which is not the
        // "(none)" of a missing entry.
        std::string expected;
    };
    const Case cases[] = {
        {"a first password", nullptr, "", "Quorl", "Quorl", Scrambled("QUORL")},
        {"a retype differing only in case", nullptr, "", "Quorl", "qUORL", Scrambled("QUORL")},
        {"changed with the old one in other case", "Quorl", "QUORL", "Fresh", "fresh", Scrambled("FRESH")},
        {"cleared with the old one and empty new fields", "Quorl", "quorl", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        if (c.stored) StorePassword(c.stored);
        FillAndConfirm(c.stored != nullptr, c.old, c.fresh, c.retyped);
        EXPECT_EQ(OpenChange(), 1);
        EXPECT_EQ(Stored(), c.expected);
        // Checked after OpenChange returns, where a message box left over from a wrongly refused
        // change would show up as well.
        EXPECT_EQ(Shown(), std::vector<HWND>{}) << "the dialog is gone";
        EXPECT_EQ(std::string(ChangePassword.StoredPassword, sizeof ChangePassword.StoredPassword),
                  std::string(sizeof ChangePassword.StoredPassword, '\0'));
    }
}

// Carries one profile through both dialogs: the change dialog writes the blank entry, then the
// saver's prompt has to accept it.
TEST_F(ChangePasswordTest, AClearedPasswordLetsTheProtectedSaverCloseOnAnEmptyEntry) {
    StorePassword("Quorl");
    FillAndConfirm(true, "Quorl", "", "");
    ASSERT_EQ(OpenChange(), 1);
    // Without protection switched on the saver could close with no prompt at all, and the empty
    // entry would not be tested.
    WriteSetting("PWProtected", "1");
    HWND saver = CreateCanvas(1024, 768, DefaultSaverProc);
    Shared.MainWindow = saver;
    // Return alone leaves the entry empty. Empty text encodes to empty text, which equals the
    // blank entry, so the verdict is 1.
    Script("10 key Return\n");
    InputWatch.CloseCheckActive = TRUE;  // as the close attempt does
    EXPECT_EQ(VerifyPasswordBeforeClose(saver), 1);
}

TEST_F(ChangePasswordTest, HelpOpensFromTheButtonOrF1AndCancelClosesIt) {
    struct Case {
        const char* label;
        const char* keys;
    };
    const Case cases[] = {
        {"the Help button's mnemonic", "10 key alt+h\n"},
        {"F1 in the new-password field", "10 key F1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        Script(c.keys);
        HWND help = 0;
        At(20, [&] {
            // The handle is kept in the outer variable so that IsWindow can later tell whether
            // this very window was destroyed.
            help = platform::HelpWindow();
            ASSERT_NE(help, 0);
            EXPECT_TRUE(IsWindowVisible(help));
            // rfind with position 0 can match only at the start, which makes this a prefix test;
            // the rest of the title is left open.
            EXPECT_EQ(Text(help).rfind("Help - ", 0), 0u) << Text(help);
            EXPECT_NE(Dialog(), 0) << "the dialog stays open beside help";
            EXPECT_TRUE(ChangePassword.HelpStarted);
        });
        ClickCancel(30);
        EXPECT_EQ(OpenChange(), 0);
        EXPECT_FALSE(IsWindow(help)) << "Cancel closed help too";
        EXPECT_EQ(platform::HelpWindow(), 0);
    }
}

TEST_F(ChangePasswordTest, HelpThatCannotStartShowsItsMessageAndTheDialogStays) {
    // Arms a failure for the next WinHelp call, which is the one the dialog makes when the
    // mnemonic is pressed at 10.
    platform::FailNext(platform::Operation::WinHelp);
    Script("10 key alt+h\n");
    At(20, [&] {
        HWND box = Box();
        ASSERT_NE(box, 0);
        EXPECT_EQ(Text(box), "") << "the caption is the empty display name";
        EXPECT_EQ(StaticTexts(box), std::vector<std::string>{Texts.HelpFailedMessage});
        EXPECT_EQ(IconOf(box), 0) << "a plain OK box";
        EXPECT_EQ(platform::HelpWindow(), 0);
        Script("5 key Return\n");
    });
    // The box was answered at 25, so by now the dialog should be alone again, with the failed
    // start recorded as false.
    At(40, [&] {
        EXPECT_EQ(Box(), 0);
        EXPECT_NE(Dialog(), 0);
        EXPECT_FALSE(ChangePassword.HelpStarted);
        Script("5 key Escape\n");
    });
    EXPECT_EQ(OpenChange(), 0);
}

// The three openings share one ChangePassword state, so there is no Restart between them; a fresh
// start would wipe what is being tested.
TEST_F(ChangePasswordTest, WhetherHelpStartedCarriesOverToTheNextOpening) {
    // First opening: help starts, and Cancel closes it.
    Script("10 key F1\n");
    ClickCancel(30);
    ASSERT_EQ(OpenChange(), 0);
    ASSERT_TRUE(ChangePassword.HelpStarted);

    // Second opening: nothing asks for help, yet Cancel still closes a help window that is open.
    ASSERT_NE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
    HWND help = platform::HelpWindow();
    At(5, [&] { EXPECT_TRUE(ChangePassword.HelpStarted) << "not reset when the dialog opens"; });
    ClickCancel(10);
    ASSERT_EQ(OpenChange(), 0);
    EXPECT_FALSE(IsWindow(help));

    // Third opening: a failed request clears it, and Cancel leaves other help alone.
    ASSERT_NE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
    // The earlier help window is gone, so the handle is fetched again for the final check.
    help = platform::HelpWindow();
    At(5, [&] {
        // Armed inside the callback, because the test's own WinHelp call just above would
        // otherwise use up the failure. The click then comes at 10, the Return that answers the
        // failure box at 20, and Cancel at 45.
        platform::FailNext(platform::Operation::WinHelp);
        Script("0 move " + CentreOf(GetDlgItem(Dialog(), HelpButton)) + "\n5 click left\n15 key Return\n");
    });
    ClickCancel(40);
    ASSERT_EQ(OpenChange(), 0);
    EXPECT_FALSE(ChangePassword.HelpStarted);
    EXPECT_TRUE(IsWindow(help));
    // The third Cancel leaves this window open, so the test closes it itself.
    WinHelp(0, "control.hlp", HELP_QUIT, 0);
}

TEST_F(ChangePasswordTest, AProfileThatCannotBeWrittenKeepsTheDialogAndTheFields) {
    // A directory under a regular file can never be made, whoever runs the test.
    std::ofstream(profileDir_ + "/plain") << "not a directory\n";
    // Redirected before the dialog opens, so the profile write on OK is the step that fails.
    platform::SetProfileDirectory(profileDir_ + "/plain/profile");
    FillAndConfirm(false, "", "Fresh", "Fresh");
    // Nothing is stored, so Return was pressed at 40 and the failure box is up by now.
    At(50, [&] {
        HWND box = Box();
        ASSERT_NE(box, 0);
        EXPECT_EQ(Text(box), "Change Password");
        EXPECT_EQ(StaticTexts(box), std::vector<std::string>{PasswordNotSavedText});
        EXPECT_EQ(IconOf(box), SystemIcon(IDI_HAND));
        Script("5 key Return\n");
    });
    At(70, [&] {
        HWND d = Dialog();
        ASSERT_NE(d, 0) << "the dialog stays open";
        // Unlike the refusals above, a failed write leaves both texts in place, so the user can
        // try again without retyping.
        EXPECT_EQ(ItemText(d, NewEdit), "Fresh");
        EXPECT_EQ(ItemText(d, RetypeEdit), "Fresh");
        Script("5 key Escape\n");
    });
    EXPECT_EQ(OpenChange(), 0);
    // Back to the original directory first: Stored() would otherwise look in the unusable one and
    // prove nothing about a stray write here.
    platform::SetProfileDirectory(profileDir_);
    EXPECT_EQ(Stored(), "(none)");
    EXPECT_FALSE(std::filesystem::exists(profileDir_ + "/control.ini"));
}

}  // namespace
