// A protected saver run by the quorls executable with scripted input: it
// ends only after the right password, keeps running after a wrong one or a
// cancelled prompt, never prints the password, and goes on eating around
// the open prompt without painting over it.
#include <memory>
#include <string>
#include <vector>

#include "host/builtin_picture.h"
#include "platform/core/desktop.h"
#include "platform/dialogs/system_classes.h"
#include "platform/dialogs/dialog_manager.h"
#include "platform/headless/headless_backend.h"
#include "platform/core/resources.h"
#include "tests/e2e/run_quorls.h"
#include "tests/support/stored_password.h"

namespace {

// RunSaver passes no screen size, so these have to match the size the program takes by default:
// the pixel loops below read both snapshots up to these bounds, and PromptRect centres the prompt
// within them.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Besides black, the two colours a changed pixel may have and still count as eaten.
constexpr ColorRef kBirthMark = RGB(0, 128, 0);
constexpr ColorRef kDeathMark = RGB(128, 0, 0);

// Answers FALSE to every message, so the dialog gets default handling; that is enough for a window
// that is only created to be measured.
BOOL Silent(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class PasswordRun : public e2e::QuorlsRun {
protected:
    // Where the prompt stands on a screen of the run's size: its template's size, centred.
    static platform::Rect PromptRect() {
        // This desktop lives in the test's own process, apart from the program under test. It has
        // to be running, with the system classes and the module registered, before the dialog can
        // be created from its template.
        platform::StartDesktop(std::make_unique<platform::HeadlessBackend>(
            platform::Surface(kWidth, kHeight, 0), 0, std::nullopt, std::vector<platform::InputEvent>{}));
        platform::InstallSystemClasses();
        HINSTANCE instance = platform::RegisterModule(platform::HostedModule());
        const platform::DialogTemplate* prompt = platform::FindDialogTemplate(instance, MAKEINTRESOURCE(2001));
        HWND made = prompt ? platform::CreateDialogFromTemplate(instance, *prompt, 0, Silent) : 0;
        RECT r{};
        GetWindowRect(made, &r);
        // The rectangle is already copied into r, so the desktop can go before the arithmetic.
        platform::ResetDesktop();
        int width = r.right - r.left;
        int height = r.bottom - r.top;
        // Each half is rounded down on its own: a prompt 301 wide would start at 320 - 150 = 170,
        // where (640 - 301) / 2 would give 169. One pixel off would count the prompt's edge as
        // outside.
        int left = kWidth / 2 - width / 2;
        int top = kHeight / 2 - height / 2;
        return {left, top, left + width, top + height};
    }

    std::string ProtectedProfile() {
        return WriteProfile("profile", "[Screen Saver.Quorls]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" +
                                           testsupport::StoredPassword("Quorl") + "\r\n");
    }

    // Writes the script to the same input.txt on every call, so a later run replaces the script of
    // an earlier one. The snapshot is a name in the output directory, not a path.
    e2e::RunResult RunSaver(const std::string& profile, const std::string& script, const std::string& runFor,
                            const std::string& snapshot) {
        return Run(profile, {"--headless", "--run-for", runFor, "--input", WriteInput("input.txt", script),
                             "--snapshot", Out(snapshot), "/s"});
    }
};

TEST_F(PasswordRun, OnlyTheRightPasswordEndsTheSaver) {
    struct Case {
        const char* label;
        const char* script;
        // 0 when the saver ended by itself, 124 when it was still running as the run time was up.
        // The last scripted event is at 7000, well before the 10000 each case gets.
        int status;
    };
    const Case cases[] = {
        {"the right password", "1000 key a\n2000 type Quorl\n3000 key Return\n", 0},
        {"in other case", "1000 move 100 100\n1500 move 200 200\n2000 type qUORL\n3000 key Return\n", 0},
        {"a wrong one keeps it running", "1000 key a\n2000 type Quarl\n3000 key Return\n4000 key Return\n", 124},
        {"a wrong one, then the right one",
         "1000 key a\n2000 type Quarl\n3000 key Return\n4000 key Return\n5000 key a\n6000 type Quorl\n7000 key Return\n", 0},
        {"the prompt cancelled", "1000 key a\n2000 type Quorl\n3000 key Escape\n", 124},
        {"the prompt left open", "1000 key a\n", 124},
    };
    std::string profile = ProtectedProfile();
    std::string encoded = testsupport::StoredPassword("Quorl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        e2e::RunResult result = RunSaver(profile, c.script, "10000", "snap.png");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "snapshot: " + Out("snap.png") + "\n");
        EXPECT_EQ(result.err, "");
        // The password as set, in capitals and in its stored form: none may appear in either
        // stream.
        for (const std::string& secret : {std::string("Quorl"), std::string("QUORL"), encoded}) {
            EXPECT_EQ(result.out.find(secret), std::string::npos);
            EXPECT_EQ(result.err.find(secret), std::string::npos);
        }
    }
}

TEST_F(PasswordRun, TheColonyEatsOnAroundTheOpenPromptAndNeverOverIt) {
    std::string profile = ProtectedProfile();
    const char* script = "1000 key a\n";
    // Both runs get the same key at 1000 and differ only in length, so what changes between the
    // snapshots happened between 5 and 20 seconds. Status 124 shows that neither saver had ended.
    ASSERT_EQ(RunSaver(profile, script, "5000", "early.png").status, 124);
    ASSERT_EQ(RunSaver(profile, script, "20000", "late.png").status, 124);
    platform::Surface picture = platform::BuiltinPicture(kWidth, kHeight);
    platform::Surface early = ReadSnapshot(Out("early.png"));
    platform::Surface late = ReadSnapshot(Out("late.png"));
    platform::Rect prompt = PromptRect();
    // Guards against a missing or unmeasured dialog: with an empty rectangle no pixel would be
    // inside, and the check for a changed prompt would pass without testing anything.
    ASSERT_GT(prompt.Width(), 100);

    int eatenEarly = 0;
    int eatenLate = 0;
    int promptChanged = 0;
    int promptShown = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = x >= prompt.left && x < prompt.right && y >= prompt.top && y < prompt.bottom;
            if (inside) {
                // Each comparison adds 0 or 1, so these are pixel counts.
                promptChanged += early.Get(x, y) != late.Get(x, y);
                promptShown += early.Get(x, y) != picture.Get(x, y);
                continue;
            }
            if (x < 2 && y < 2) continue;  // the status mark
            // The colour alone is not enough, as the picture may have such pixels from the start;
            // the counts below also require that the pixel differs from the picture.
            auto eaten = [&](ColorRef c) { return c == 0 || c == kBirthMark || c == kDeathMark; };
            eatenEarly += picture.Get(x, y) != early.Get(x, y) && eaten(early.Get(x, y));
            eatenLate += picture.Get(x, y) != late.Get(x, y) && eaten(late.Get(x, y));
        }
    }
    // Half is enough, since a prompt pixel may happen to have the colour of the picture behind it.
    EXPECT_GT(promptShown, prompt.Width() * prompt.Height() / 2) << "the prompt is on the screen";
    EXPECT_EQ(promptChanged, 0) << "nothing was painted over the prompt while it was open";
    EXPECT_GT(eatenLate, eatenEarly + 100) << "the colony went on eating with the prompt open";
}

}  // namespace
