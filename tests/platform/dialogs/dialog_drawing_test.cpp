// What dialogs put on the screen, checked structurally on composed snapshots:
// the dialog covers only its own rectangle, every control draws its area, the
// state a control is in shows, every template of the hosted module can be
// pictured and its texts fit their controls, and everything the platform draws
// for dialogs, message boxes and help is in the 16 standard colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/desktop.h"
#include "platform/core/resources.h"
#include "platform/dialogs/dialog_manager.h"
#include "platform/graphics/painter.h"
#include "tests/platform/dialogs/dialog_test_fixture.h"
#include "tests/support/label_fit.h"

namespace platform {
// Renders dialogs, message boxes and the help window into off-screen pictures, then judges them by
// pixel values and by measured text. Snapshot composes the fixture's form and, while WM_INITDIALOG
// runs, notes the screen rectangles that ControlRect later looks up, so it has to run before
// ControlRect is asked. Message boxes block their caller, so PictureBox pictures them from a hook
// inside their loop and leaves its results in namespace variables for the test to read. OffPalette
// is the shared colour check; it returns text so that a failed comparison prints the offending
// pixels.
HWND HelpWindow();
}

namespace dialogtest {
namespace {

// The first few pixels of a picture that are neither the untouched screen nor one of the 16 colours.
std::vector<std::string> OffPalette(const platform::Surface& picture) {
    // Both loop conditions test the size, so the scan stops as soon as five pixels are listed. An
    // empty list means the picture passes.
    std::vector<std::string> found;
    for (int y = 0; y < picture.Height() && found.size() < 5; ++y) {
        for (int x = 0; x < picture.Width() && found.size() < 5; ++x) {
            ColorRef pixel = picture.Get(x, y);
            // The background colour is let through by its own test, so it need not be one of the
            // 16. A window pixel that happens to have that colour passes too.
            if (pixel == kScreenColour || std::count(std::begin(platform::kStandardPalette),
                                                     std::end(platform::kStandardPalette), pixel) > 0)
                continue;
            // Two 11-character integers, eight hex digits, the punctuation and the terminator come
            // to 38 bytes at worst, so nothing is cut off.
            char text[40];
            std::snprintf(text, sizeof text, "(%d, %d) 0x%06X", x, y, static_cast<unsigned>(pixel));
            found.push_back(text);
        }
    }
    return found;
}

// Paints whatever waits for paint and pictures the screen.
platform::Surface PaintedScreen() {
    // Validating after WM_PAINT takes the window off the waiting list even if its procedure did
    // not do so, which lets the loop reach an end.
    while (HWND dirty = platform::NextWindowToPaint()) {
        SendMessage(dirty, WM_PAINT, 0, 0);
        platform::Validate(dirty);
    }
    platform::Surface picture;
    platform::ComposeScreen(picture);
    return picture;
}

platform::Surface boxPicture;
std::vector<std::string> boxMisfits;
// Makes PictureBox act once per box. The other two variables describe the current box only while
// this is true, so the test resets it before each one.
bool boxPictured = false;

// Pictures a message box from inside its loop, at the first message it is shown, and measures its texts.
LRESULT PictureBox(int16_t code, WPARAM, MSG* message) {
    if (code == MSGF_MESSAGEBOX && !boxPictured) {
        boxPicture = PaintedScreen();
        // The message may be addressed to a button in the box, so the search for labels starts
        // from the top-level window above it.
        boxMisfits = testsupport::LabelsThatDoNotFit(platform::TopLevelOf(message->hwnd)->handle);
        boxPictured = true;
    }
    // Zero passes the message on, so the queued Enter still reaches the box and closes it.
    return 0;
}

// Rectangles are copied during WM_INITDIALOG because the dialog no longer exists once its snapshot
// has been composed.
class DrawingTest : public DialogTest {
protected:
    // A picture of the form after setUp ran in its WM_INITDIALOG; where the dialog and its controls lay.
    platform::Surface Snapshot(std::function<void(HWND)> setUp = [](HWND) {}, WORD id = kForm) {
        // The handler refers to this call's setUp, so it serves only the snapshot composed below;
        // each call installs its own.
        recorder.onInit = [&](HWND dialog) {
            setUp(dialog);
            dialogRect = ScreenRect(dialog);
            client = platform::ClientOriginOnScreen(dialog);
            // Tests may take several snapshots. Without the clear, new rectangles would be
            // appended and index i would no longer match kFormItems[i].
            controls.clear();
            for (HWND child : platform::FindWindow(dialog)->children) controls.push_back(ScreenRect(child));
        };
        platform::Surface picture;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(platform::ComposeDialogSnapshot(instance, MAKEINTRESOURCE(id), 0, RecordingProc, &picture));
        return picture;
    }
    // Lists pixels row by row with right and bottom excluded, so a 3 by 2 rectangle gives 6
    // entries and two areas of equal size compare position by position.
    static std::vector<ColorRef> Area(const platform::Surface& picture, const RECT& r) {
        std::vector<ColorRef> pixels;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) pixels.push_back(picture.Get(x, y));
        }
        return pixels;
    }
    // Pairs kFormItems with the recorded rectangles by index, so a snapshot must come first. An
    // unknown id gives an empty rectangle, whose Area has no pixels.
    RECT ControlRect(int16_t id) const {
        for (std::size_t i = 0; i < std::size(kFormItems); ++i) {
            if (kFormItems[i].id == id) return controls[i];
        }
        return {};
    }

    RECT dialogRect{};
    platform::Point client;
    std::vector<RECT> controls;  // in template order
};

TEST_F(DrawingTest, TheDialogCoversItsRectangleAndNothingElse) {
    platform::Surface picture = Snapshot();
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            bool inside = x >= dialogRect.left && x < dialogRect.right && y >= dialogRect.top && y < dialogRect.bottom;
            bool changed = picture.Get(x, y) != kScreenColour;
            (inside ? changedInside : changedOutside) += changed ? 1 : 0;
        }
    }
    EXPECT_EQ(changedOutside, 0);
    // Equality means that no pixel inside kept the screen colour: a 200 by 100 dialog must change
    // exactly 20000.
    EXPECT_EQ(changedInside, (dialogRect.right - dialogRect.left) * (dialogRect.bottom - dialogRect.top));
    // An active dialog's caption bar is in the caption colour.
    bool captionSeen = false;
    // The rows above the client area hold the frame and caption. One matching pixel in the middle
    // column is enough, since title text may cover others.
    for (int y = dialogRect.top; y < client.y; ++y) {
        captionSeen = captionSeen || picture.Get((dialogRect.left + dialogRect.right) / 2, y) == platform::colors::kActiveCaption;
    }
    EXPECT_TRUE(captionSeen);
}

TEST_F(DrawingTest, EveryControlDrawsSomethingBesidesTheFace) {
    platform::Surface picture = Snapshot();
    // The loop indexes both lists with the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(controls.size(), std::size(kFormItems));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(kFormItems[i].id);
        int drawn = 0;
        for (ColorRef pixel : Area(picture, controls[i])) drawn += pixel != platform::colors::kFace ? 1 : 0;
        EXPECT_GT(drawn, 0);
    }
}

TEST_F(DrawingTest, AControlsStateShowsInItsPixels) {
    struct Case {
        const char* label;
        int16_t id;
        std::function<void(HWND)> change;
    };
    const std::vector<Case> cases = {
        {"a greyed button", kApply, [](HWND d) { EnableWindow(GetDlgItem(d, kApply), FALSE); }},
        {"a greyed label", kNameLabel, [](HWND d) { EnableWindow(GetDlgItem(d, kNameLabel), FALSE); }},
        {"a button that is no longer the default", IDOK, [](HWND d) { SendMessage(d, DM_SETDEFID, kApply, 0); }},
        {"a checked box", kCheck, [](HWND d) { SendDlgItemMessage(d, kCheck, BM_SETCHECK, 1, 0); }},
        {"a moved thumb", kBar, [](HWND d) { SetScrollPos(GetDlgItem(d, kBar), SB_CTL, 60, TRUE); }},
        {"a field with text", kName, [](HWND d) { SetDlgItemText(d, kName, "text"); }},
    };
    // Each case compares one control between an untouched and a changed snapshot. The default
    // button case looks at OK although the message names Apply, because OK is the one that loses
    // the default look.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::Surface plain = Snapshot();
        // Taken before the second Snapshot, which overwrites the recorded rectangles.
        std::vector<ColorRef> before = Area(plain, ControlRect(c.id));
        platform::Surface changed = Snapshot(c.change);
        EXPECT_NE(Area(changed, ControlRect(c.id)), before);
    }
}

TEST_F(DrawingTest, EveryTemplateOfTheHostedModuleCanBePictured) {
    const platform::ModuleDefinition& module = platform::HostedModule();
    HINSTANCE hosted = platform::RegisterModule(module);
    ASSERT_GT(module.dialogCount, 0u);
    for (std::size_t i = 0; i < module.dialogCount; ++i) {
        const DialogTemplate& dialog = module.dialogs[i];
        SCOPED_TRACE(dialog.name != nullptr ? std::string(dialog.name) : std::to_string(dialog.id));
        LPCSTR name = dialog.name != nullptr ? dialog.name : MAKEINTRESOURCE(dialog.id);
        platform::Surface picture;
        // No dialog procedure is passed, so nothing but the template and the platform shapes the
        // picture.
        ASSERT_TRUE(platform::ComposeDialogSnapshot(hosted, name, 0, nullptr, &picture));
        int changed = 0;
        for (ColorRef pixel : picture.Pixels()) changed += pixel != kScreenColour ? 1 : 0;
        // A 40 by 25 rectangle is exactly 1000 pixels and would not be enough.
        EXPECT_GT(changed, 1000);
        EXPECT_TRUE(platform::Windows().zOrder.empty());
    }
}

TEST_F(DrawingTest, DialogsInEveryStateAreDrawnInTheSixteenColours) {
    const std::vector<std::pair<const char*, std::function<void(HWND)>>> states = {
        {"as the template says", [](HWND) {}},
        {"greyed controls", [](HWND d) {
             for (int16_t id : {kNameLabel, kName, kCheck, kBar, kApply}) EnableWindow(GetDlgItem(d, id), FALSE);
         }},
        {"a checked box, a moved thumb, another default",
         [](HWND d) {
             SendDlgItemMessage(d, kCheck, BM_SETCHECK, 1, 0);
             SetScrollPos(GetDlgItem(d, kBar), SB_CTL, 60, TRUE);
             SendMessage(d, DM_SETDEFID, kApply, 0);
         }},
        {"selected text in a field", [](HWND d) {
             SetDlgItemText(d, kName, "Quorls \xC9t\xE9");
             // An edit control normally hides its selection without the focus, so the focus is set
             // first. Positions 2 to 6 then select "orls", the end being excluded.
             SetFocus(GetDlgItem(d, kName));
             SendDlgItemMessage(d, kName, EM_SETSEL, 0, MAKELONG(2, 6));
         }},
    };
    for (const auto& [label, setUp] : states) {
        SCOPED_TRACE(label);
        EXPECT_EQ(OffPalette(Snapshot(setUp)), std::vector<std::string>{});
    }
    const platform::ModuleDefinition& module = platform::HostedModule();
    HINSTANCE hosted = platform::RegisterModule(module);
    for (std::size_t i = 0; i < module.dialogCount; ++i) {
        const DialogTemplate& dialog = module.dialogs[i];
        SCOPED_TRACE(dialog.name != nullptr ? std::string(dialog.name) : std::to_string(dialog.id));
        platform::Surface picture;
        ASSERT_TRUE(platform::ComposeDialogSnapshot(hosted, dialog.name != nullptr ? dialog.name : MAKEINTRESOURCE(dialog.id),
                                                    0, nullptr, &picture));
        EXPECT_EQ(OffPalette(picture), std::vector<std::string>{});
    }
}

TEST_F(DrawingTest, MessageBoxesAndTheHelpWindowAreDrawnInTheSixteenColoursAndBoxTextsFit) {
    SetWindowsHook(WH_MSGFILTER, PictureBox);
    const UINT types[] = {MB_OK, MB_OKCANCEL | MB_ICONQUESTION, MB_ICONHAND, MB_ICONEXCLAMATION, MB_ICONASTERISK};
    for (UINT type : types) {
        SCOPED_TRACE(type);
        boxPictured = false;
        // Input is queued before the call, because MessageBox does not return until the box has
        // been answered.
        Wait(100);
        Enter();
        EXPECT_NE(MessageBox(0, "Not enough memory to start Help.\n\nQuit one or more applications, \xE0 bient\xF4t.",
                             "Caption", type),
                  0);
        // Without this stop, the picture and misfits of the previous type would be checked again.
        ASSERT_TRUE(boxPictured);
        EXPECT_EQ(OffPalette(boxPicture), std::vector<std::string>{});
        EXPECT_EQ(boxMisfits, std::vector<std::string>{});
    }
    UnhookWindowsHook(WH_MSGFILTER, PictureBox);
    ASSERT_NE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
    // An absent help window would leave a bare screen, which the colour check accepts.
    ASSERT_NE(platform::HelpWindow(), 0);
    EXPECT_EQ(OffPalette(PaintedScreen()), std::vector<std::string>{});
    WinHelp(0, "control.hlp", HELP_QUIT, 0);
}

TEST_F(DrawingTest, TheTextsOfEveryTemplateOfTheHostedModuleFitTheirControls) {
    const platform::ModuleDefinition& module = platform::HostedModule();
    HINSTANCE hosted = platform::RegisterModule(module);
    for (std::size_t i = 0; i < module.dialogCount; ++i) {
        const DialogTemplate& dialog = module.dialogs[i];
        SCOPED_TRACE(dialog.name != nullptr ? std::string(dialog.name) : std::to_string(dialog.id));
        // Measuring needs live controls, so this creates real windows instead of a picture and
        // destroys each dialog before the next.
        HWND made = platform::CreateDialogFromTemplate(hosted, dialog, 0, nullptr);
        ASSERT_NE(made, 0);
        EXPECT_EQ(testsupport::LabelsThatDoNotFit(made), std::vector<std::string>{});
        DestroyWindow(made);
    }
}

}  // namespace
}  // namespace dialogtest
