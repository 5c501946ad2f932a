// What dialogs put on the screen, checked structurally on composed snapshots:
// the dialog covers only its own rectangle, every control draws its area, the
// state a control is in shows, and every template of the hosted module can
// be pictured.
#include <gtest/gtest.h>

#include <string>

#include "platform/dialogs/dialog_manager.h"
#include "platform/graphics/painter.h"
#include "tests/platform/dialogs/dialog_test_fixture.h"

namespace dialogtest {
namespace {

class DrawingTest : public DialogTest {
protected:
    // A picture of the form after setUp ran in its WM_INITDIALOG; where the dialog and its controls lay.
    platform::Surface Snapshot(std::function<void(HWND)> setUp = [](HWND) {}, WORD id = kForm) {
        recorder.onInit = [&](HWND dialog) {
            setUp(dialog);
            dialogRect = ScreenRect(dialog);
            client = platform::ClientOriginOnScreen(dialog);
            controls.clear();
            for (HWND child : platform::FindWindow(dialog)->children) controls.push_back(ScreenRect(child));
        };
        platform::Surface picture;
        EXPECT_TRUE(platform::ComposeDialogSnapshot(instance, MAKEINTRESOURCE(id), 0, RecordingProc, &picture));
        return picture;
    }
    static std::vector<ColorRef> Area(const platform::Surface& picture, const RECT& r) {
        std::vector<ColorRef> pixels;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) pixels.push_back(picture.Get(x, y));
        }
        return pixels;
    }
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
    EXPECT_EQ(changedInside, (dialogRect.right - dialogRect.left) * (dialogRect.bottom - dialogRect.top));
    // An active dialog's caption bar is in the caption colour.
    bool captionSeen = false;
    for (int y = dialogRect.top; y < client.y; ++y) {
        captionSeen = captionSeen || picture.Get((dialogRect.left + dialogRect.right) / 2, y) == platform::colors::kActiveCaption;
    }
    EXPECT_TRUE(captionSeen);
}

TEST_F(DrawingTest, EveryControlDrawsSomethingBesidesTheFace) {
    platform::Surface picture = Snapshot();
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        platform::Surface plain = Snapshot();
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
        ASSERT_TRUE(platform::ComposeDialogSnapshot(hosted, name, 0, nullptr, &picture));
        int changed = 0;
        for (ColorRef pixel : picture.Pixels()) changed += pixel != kScreenColour ? 1 : 0;
        EXPECT_GT(changed, 1000);
        EXPECT_TRUE(platform::Windows().zOrder.empty());
    }
}

}  // namespace
}  // namespace dialogtest
